#pragma once

// Copies of the program's own tables (OSGP.DBF and Prin.dbf, each with its
// .cpg file when there is one), a folder a day:
//
//     <backup folder>/2027-01-04/OSGP.DBF
//     <backup folder>/2027-01-04/Prin.dbf
//
// The backup folder is "backup" inside the data folder unless the settings
// name another (a relative name is taken inside the data folder). Before the
// first write of a day to one of the two tables, under that table's write
// lock, the table is copied as it is into the day's folder, unless a copy of
// it is already there (another workplace made it): so there is one copy a
// day, whatever the number of workplaces, and it holds the table as it was
// before that day's first write. A copy is written under a temporary name and
// renamed, so a half copy never counts as made. A copy that cannot be made
// stops the write with an EngineError (nothing is written to the table).
// Folders of days more than 60 days back are removed when a new day's copy is
// made.
//
// To restore: close the program at every workplace, copy the two files (and
// their .cpg files) of the chosen day back into the data folder.

#include <QDate>
#include <QString>
#include <QStringList>

namespace sklad::dbf::backup {

// How many days the copies are kept: a day's folder older than that goes.
inline constexpr int keptDays = 60;

// The backup folder of the settings (empty: "backup" in the data folder).
void setFolderSetting(const QString& folder);
// The backup folder for the tables of `dataFolder`.
QString folderFor(const QString& dataFolder);
// The name of a day's folder: 2027-01-04.
QString dayName(QDate day);

// Whether `path` is one of the program's own tables, by its file name in any
// letter case.
bool isOwnTable(const QString& path);

// The day's copy of the table at `path` before it is written; `fd` is a
// descriptor of it on which this process holds the write lock. Does nothing
// when the table is no own table or today's copy is there.
void beforeFirstWriteOfDay(int fd, const QString& path);

// Copies the program's own tables of `dataFolder` that exist into `target`
// (made when missing), each read under its read lock, so a copy is never torn
// by a save; a copy of the same name there is replaced. Returns the copies'
// paths. An EngineError when neither table exists or a copy cannot be made.
QStringList copyOwnTables(const QString& dataFolder, const QString& target);

// Removes the day folders of `root` more than keptDays days before `today`.
void removeOldCopies(const QString& root, QDate today);

}  // namespace sklad::dbf::backup
