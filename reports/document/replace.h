#pragma once

#include <QByteArray>
#include <QString>

namespace sklad::document {

// Puts `bytes` in place of the file at `path` (a link: of the file it points
// to) as one step: they are written into a file of the target's folder that
// has no name yet, every write checked and flushed to the disk, and only then
// named and renamed over the target. A failed write throws sklad::Error with
// a Russian message naming the file and the reason; the old file then stays
// as it was and nothing else is left in the folder, even when the program is
// killed while writing.
void replaceFile(const QString& path, const QByteArray& bytes);

// Refuses (throws sklad::Error) a target that is one of the data folder's
// tables: a .dbf file in the data folder, in any letter case, also when
// `path` is a link to it. Nothing is written before this check.
void refuseDataTable(const QString& path);

// The reason of a failed file operation, by its errno, in Russian.
QString reasonOf(int error);

}  // namespace sklad::document
