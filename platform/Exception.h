#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Every failure of the system travels as an Exception carrying the text that
// the user is shown. Subclasses only tell the kinds apart.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);

    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The silent exception: the default handling shows nothing for it.
class EAbort : public Exception
{
public:
    using Exception::Exception;
};

// The message of any exception: an Exception's own text, else what() decoded.
QString messageOf(const std::exception &e);
