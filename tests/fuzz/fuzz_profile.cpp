// Drives the settings-file text with arbitrary bytes and names: reading never
// fails and returns at most the allowed length; a write that is accepted reads
// back as given, leaves every other value as it was, and is stable when
// repeated; a write is refused exactly when a name or the value would change
// the file's structure.
#include "platform/profile/ProfileText.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimmed(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QString folded(const QString &text)
{
    QString out = trimmed(text);
    for (QChar &c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return out;
}

// A stored value reads back as it was given, cut to the allowed length.
QString readsAs(const QString &value)
{
    return value.left(profile::MaxValueLength);
}

bool storable(const QString &section, const QString &key, const QString &value)
{
    const auto breaks = [](const QString &t) {
        return t.contains(u'\n') || t.contains(u'\r');
    };
    if (breaks(section) || breaks(key) || breaks(value) || section.contains(u']'))
        return false;
    const QString name = trimmed(key);
    return !name.contains(u'=') && !name.startsWith(u'[') && !name.startsWith(u';')
           && !name.startsWith(u'#');
}

QString text(FuzzedDataProvider &data, size_t maxLength)
{
    return QString::fromStdString(data.ConsumeRandomLengthString(maxLength));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const QString section = text(data, 24);
    const QString key = text(data, 24);
    const QString value = text(data, 64);
    const QString otherSection = text(data, 24);
    const QString otherKey = text(data, 24);
    const std::string rest = data.ConsumeRemainingBytesAsString();
    const QByteArray content(rest.data(), qsizetype(rest.size()));

    const std::optional<QString> before = profile::readValue(content, otherSection, otherKey);
    check(!before || before->size() <= profile::MaxValueLength, "read longer than allowed");

    const std::optional<QByteArray> written = profile::writeValue(content, section, key, value);
    check(written.has_value() == storable(section, key, value), "refusal does not match the rules");
    if (!written)
        return 0;

    check(profile::readValue(*written, section, key) == std::optional<QString>(readsAs(value)),
          "written value does not read back");
    if (folded(otherSection) != folded(section) || folded(otherKey) != folded(key))
        check(profile::readValue(*written, otherSection, otherKey) == before,
              "another value changed");
    check(profile::writeValue(*written, section, key, value) == written,
          "writing the same value again changed the file");
    return 0;
}
