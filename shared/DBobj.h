#pragma once

#include "platform/db/WaitCursor.h"
#include "platform/text/StringList.h"

#include <QString>

#include <cstdint>

// The description of one database connection and two objects for database
// work, held for the whole process. The objects are created before main()
// runs and live until the process ends; the record's texts are emptied when
// the process ends. Tolvane itself reads and writes none of this.
namespace DBobj {

// The kind of database access; one byte.
enum TDBAccess : std::uint8_t {
    BDAdo,
    BDSqlConn,
    BDFireDac,
    BDParadox,
    BDBDE,
    BDInterbase,
    BDUnDefined,
};

// The parameters of a database connection.
struct TDBParameters
{
    QString Alias;
    QString Username;
    QString Password;
    TDBAccess Tipo = BDAdo;
    QString Server;
    QString Path;
    bool UniDirectional = false;
};

// The query log: an empty list from start-up on, never freed.
extern TStringList *LogsQuerys;
// Empty texts, BDAdo and false until someone sets them.
extern TDBParameters DBParameters;
// A wait cursor with no owner from start-up on, never freed.
extern TFDGUIxWaitCursor *FDBWaitCursor;

// Start-up: creates FDBWaitCursor, then LogsQuerys, when no earlier start-up
// call is still unmatched by a shut-down call; otherwise does nothing. Runs by
// itself before main(); a failed creation throws and the process does not start.
void initialization();

// Shut-down: empties the five texts of DBParameters on the call that matches
// the first start-up call, once every later start-up call has been matched
// too; every other call does nothing, and so does a call with no start-up
// before it. Tipo, UniDirectional and both objects stay as they are. Runs by
// itself when main() returns or exit() is called.
void finalization();

} // namespace DBobj
