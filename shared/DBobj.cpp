#include "shared/DBobj.h"

namespace DBobj {

TStringList *LogsQuerys = nullptr;
TDBParameters DBParameters;
TFDGUIxWaitCursor *FDBWaitCursor = nullptr;

namespace {

// Counts start-up calls down and shut-down calls up, so that only the first
// start-up and the shut-down that balances it do any work.
std::int32_t startupCounter = 0;

} // namespace

void initialization()
{
    if (startupCounter-- != 0)
        return;
    FDBWaitCursor = new TFDGUIxWaitCursor(nullptr);
    LogsQuerys = new TStringList;
}

void finalization()
{
    if (++startupCounter != 0)
        return;
    DBParameters.Alias.clear();
    DBParameters.Username.clear();
    DBParameters.Password.clear();
    DBParameters.Server.clear();
    DBParameters.Path.clear();
}

} // namespace DBobj

namespace {

// Ties the two sections to the process: constructed before main() runs and
// destroyed after it returns or at exit(). Defined after the globals, so they
// are initialised before it and destroyed after it.
struct ModuleLifetime
{
    ModuleLifetime() { DBobj::initialization(); }
    ~ModuleLifetime() { DBobj::finalization(); }
    ModuleLifetime(const ModuleLifetime &) = delete;
    ModuleLifetime &operator=(const ModuleLifetime &) = delete;
};

const ModuleLifetime moduleLifetime;

} // namespace
