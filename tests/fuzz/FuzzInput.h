#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// Stops the run at once, so libFuzzer keeps the input, when an invariant
// does not hold.
#define FUZZ_CHECK(condition)        \
    do {                             \
        if (!(condition))            \
            __builtin_trap();        \
    } while (0)

// The fuzzer's bytes read as UTF-16 code units, low byte first. The first
// units steer the call (flags, separators, numbers); the rest is the text.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_data(data)
        , m_units(size / 2)
    {
    }

    // The next code unit, 0 once the input is used up.
    char16_t takeUnit()
    {
        if (m_next >= m_units)
            return 0;
        const size_t at = 2 * m_next++;
        return static_cast<char16_t>(m_data[at] | (m_data[at + 1] << 8));
    }

    // The next count units (fewer when the input ends) as a text.
    QString takeText(size_t count)
    {
        QString text;
        while (count-- > 0 && m_next < m_units)
            text += QChar(takeUnit());
        return text;
    }

    QString rest() { return takeText(m_units); }

private:
    const uint8_t *m_data;
    size_t m_units;
    size_t m_next = 0;
};
