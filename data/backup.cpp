// The daily copies of the program's own tables and the copies on demand.
#include "backup.h"

#include "dbf.h"
#include "dbf_file.h"
#include "dbf_lock.h"
#include "errors.h"
#include "services.h"
#include "tables.h"
#include "whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace sklad::dbf::backup {

namespace {

QString g_folderSetting;

// The tables whose copy of the day this process has seen made: "path|day".
std::set<QString>& copiedToday()
{
    static std::set<QString> done;
    return done;
}

// "Не удаётся сделать резервную копию …": what failed and what to do.
[[noreturn]] void copyFailed(const QString& table, const QString& folder, const QString& reason)
{
    throw EngineError(fileMessage(
        table, QStringLiteral("не удаётся сделать резервную копию таблицы в папке %1 (%2), "
                              "сохранение отменено, в таблицу ничего не записано. Освободите место на диске "
                              "или дайте право записи в эту папку либо укажите другую папку для копий "
                              "(параметр backupFolder в файле настроек sklad.conf)")
                   .arg(QDir::toNativeSeparators(folder), reason)));
}

// Copies everything `from` holds into the file `name` of `folder`, whole or
// not at all (WholeFile). Returns the copy's path; throws on a failure,
// leaving nothing behind.
QString copyDescriptor(int from, const QString& table, const QString& folder, const QString& name)
{
    if (!QDir().mkpath(folder))
        copyFailed(table, folder, QStringLiteral("папку не удаётся создать"));
    const QString target = folder + u'/' + name;
    WholeFile copy(target);
    const auto failed = [&] { copyFailed(table, folder, systemErrorText(copy.error())); };
    if (!copy.isOpen())
        failed();
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 at = 0;;) {
        const qint64 got = readAt(from, buffer.data(), buffer.size(), at);
        if (got < 0)
            copyFailed(table, folder, systemError());
        if (got == 0)
            break;
        if (!copy.write(buffer.constData(), got))
            failed();
        at += got;
    }
    if (!copy.commit())
        failed();
    return target;
}

// The .cpg file beside a table, when there is one: copied first, so that a
// copy of the table that counts as made has its .cpg beside it.
void copyCodePageFile(const QString& table, const QString& folder)
{
    const QFileInfo info(table);
    const QString cpg = File::resolve(info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".cpg"));
    if (cpg.isEmpty())
        return;
    const int fd = ::open(QFile::encodeName(cpg).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        copyFailed(table, folder, systemError());
    try {
        copyDescriptor(fd, table, folder, QFileInfo(cpg).fileName());
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

}  // namespace

void setFolderSetting(const QString& folder)
{
    g_folderSetting = folder;
}

QString folderFor(const QString& dataFolder)
{
    const QString setting = g_folderSetting.trimmed();
    if (setting.isEmpty())
        return QDir::cleanPath(dataFolder + QStringLiteral("/backup"));
    return QDir::cleanPath(QDir(dataFolder).absoluteFilePath(setting));
}

QString dayName(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

bool isOwnTable(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.compare(tables::balancesFile, Qt::CaseInsensitive) == 0
           || name.compare(tables::receiptsFile, Qt::CaseInsensitive) == 0;
}

void beforeFirstWriteOfDay(int fd, const QString& path)
{
    if (!isOwnTable(path))
        return;
    const QDate today = services().today();
    const QFileInfo info(path);
    const QString key = info.absoluteFilePath() + u'|' + dayName(today);
    if (copiedToday().count(key))
        return;
    const QString root = folderFor(info.absolutePath());
    const QString day = root + u'/' + dayName(today);
    // Under the table's write lock: another workplace that made the copy
    // first has renamed it into place already.
    if (!QFileInfo::exists(day + u'/' + info.fileName())) {
        copyCodePageFile(path, day);
        copyDescriptor(fd, path, day, info.fileName());
        removeOldCopies(root, today);
    }
    copiedToday().insert(key);
}

QStringList copyOwnTables(const QString& dataFolder, const QString& target)
{
    QStringList copies;
    for (const QLatin1StringView name : {tables::balancesFile, tables::receiptsFile}) {
        const QString table = File::resolve(QDir(dataFolder).filePath(name));
        if (table.isEmpty())
            continue;
        const int fd = ::open(QFile::encodeName(table).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw EngineError(fileMessage(table, QStringLiteral("не удаётся открыть таблицу (%1)").arg(systemError())));
        try {
            // The read lock waits for a save in progress and keeps the next
            // one out until the copy is whole.
            const Lock lock(fd, Lock::Shared, table);
            copyCodePageFile(table, target);
            copies << copyDescriptor(fd, table, target, QFileInfo(table).fileName());
        } catch (...) {
            Lock::closeDescriptor(fd);
            throw;
        }
        Lock::closeDescriptor(fd);
    }
    if (copies.isEmpty())
        throw EngineError(QStringLiteral("В папке данных %1 нет таблиц %2 и %3: копировать нечего")
                              .arg(tables::shownFolder(dataFolder), tables::balancesFile, tables::receiptsFile));
    return copies;
}

void removeOldCopies(const QString& root, QDate today)
{
    static const QRegularExpression dated(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(-.*)?$"));
    const QDate oldestKept = today.addDays(-keptDays);
    const QDir dir(root);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = dated.match(name);
        if (!match.hasMatch())
            continue;
        const QDate day = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
        // A folder that cannot be removed stays; the save goes on.
        if (day.isValid() && day < oldestKept)
            QDir(dir.filePath(name)).removeRecursively();
    }
}

}  // namespace sklad::dbf::backup
