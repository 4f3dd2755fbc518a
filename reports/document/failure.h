#pragma once

#include <QString>

namespace sklad::document {

// The message of a file that could not be written: names the file and the
// reason and says what to check.
QString cannotWrite(const QString& path, const QString& reason);

}  // namespace sklad::document
