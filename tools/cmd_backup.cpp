// `backup`: a copy of the program's own tables on demand (a scheduled job),
// each read under its read lock, so a save in progress never tears it.
#include "command.h"

#include "app/core/data_folder.h"
#include "data/backup.h"
#include "data/services.h"

#include <QDateTime>
#include <QDir>

#include <cstdio>

namespace sklad::cli {

namespace {

int runBackup(const QStringList& args)
{
    QString folder = QDir::currentPath();
    QString target;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--data") {
            folder = optionValue(args, i, QStringLiteral("после --data нужна папка"));
        } else if (a == u"-o") {
            const QString missing = QStringLiteral("после -o нужна папка для копии");
            target = optionValue(args, i, missing);
            if (target.isEmpty())
                throw UsageError{missing};
        } else {
            throw UsageError{QStringLiteral("лишний аргумент: %1").arg(a)};
        }
    }
    useDataFolder(folder);
    const QString data = QDir(folder).absolutePath();
    // Without -o: a folder of its own beside the daily copies, named by the
    // day and the time, so a copy never replaces the day's first one.
    if (target.isEmpty()) {
        dbf::backup::setFolderSetting(datafolder::backupFolder());
        const QString time = QDateTime::currentDateTime().toString(QStringLiteral("HHmmss"));
        target = dbf::backup::folderFor(data) + u'/' + dbf::backup::dayName(services().today()) + u'-' + time;
    }
    for (const QString& copy : dbf::backup::copyOwnTables(data, QDir(target).absolutePath()))
        std::printf("%s\n", QDir::toNativeSeparators(copy).toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

CommandRegistration
    backupCommand("backup",
                  "backup [--data DIR] [-o ПАПКА] — копия таблиц OSGP.DBF и Prin.dbf (с файлами .cpg) в ПАПКУ; "
                  "без -o в папку backup/ГГГГ-ММ-ДД-ЧЧММСС папки данных",
                  &runBackup);

}  // namespace

}  // namespace sklad::cli
