#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <exception>

namespace sklad {

// Every error the program reports to the user carries its text as a QString.
// what() gives the same text in UTF-8 for the command-line tool and the tests.
class Error : public std::exception {
public:
    explicit Error(QString message);
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A table that cannot be found, opened or read, a statement that is refused,
// a field the table lacks: the message is Russian and names the table or field.
class EngineError : public Error {
public:
    using Error::Error;
};

// A text that does not spell a whole number, a real number or a date, or a blank
// field read as a value: "'%s' is not a valid integer value" and its two siblings.
class ConversionError : public Error {
public:
    using Error::Error;
    // The three texts, naming the text that was read.
    static ConversionError integer(const QString& text);
    static ConversionError real(const QString& text);
    static ConversionError date(const QString& text);
};

// A value that a field cannot take (a text that is no number into an N field, a
// number too wide for its field, a text that is no date into a D field).
// The message is Russian and names the field.
class InvalidValueError : public Error {
public:
    using Error::Error;
};

// "Файл <path>: <what>", the path with the system's separators: how every
// message about one table file begins.
QString fileMessage(const QString& path, const QString& what);

// The system's reason for a failed file operation, in our Russian words: an
// errno value by its meaning («на диске нет места», «нет доступа»); one we
// have no words for is named by its number («системная ошибка № 125»).
// Every system reason that reaches a message goes through it, so no English
// text of the system stands in a Russian sentence.
QString systemErrorText(int error);

// Why a file (QFile, QSaveFile) could not be opened, written or put in
// place, in Russian: Qt's text of it is the system's reason for an errno
// value, which systemErrorText words; a failure of Qt's own is worded by its
// kind.
QString fileErrorText(const QFileDevice& file);

}  // namespace sklad
