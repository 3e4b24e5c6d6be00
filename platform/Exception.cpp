/*
 * Keeps an exception's text along with a UTF-8 copy, so what() can return a pointer that stays
 * valid.
 */
#include "platform/Exception.h"

#include <utility>

Exception::Exception(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

QString messageOf(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromLocal8Bit(e.what());
}
