#pragma once

#include <QString>
#include <QStringList>

// An ordered list of texts.
class TStringList
{
public:
    int Count() const { return int(m_strings.size()); }
    void Add(const QString &s) { m_strings.append(s); }
    void Clear() { m_strings.clear(); }

private:
    QStringList m_strings;
};
