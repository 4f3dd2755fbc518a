#pragma once

#include <QString>

namespace sklad {

// Capitals by the Windows Cyrillic rules of the card-file search: Latin a-z
// and Cyrillic а-я and ё become capitals, every other character stays.
QString windowsCapitals(const QString& text);

}  // namespace sklad
