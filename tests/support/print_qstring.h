#pragma once

// Readable texts in the tests' failure messages: GoogleTest prints a QString
// as its UTF-8 text in quotes.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
