/*
 * Picks the folder a start works on and keeps the last one used in the user's settings. The choice
 * tries its sources in a fixed order and stops at the first that fits; failing all, it returns a
 * starting point for a dialog. It neither asks nor saves: the caller does both.
 */
#include "app/core/data_folder.h"

#include "data/dbf.h"
#include "data/tables.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace sklad::datafolder {

namespace {

const QString folderKey = QStringLiteral("dataFolder");

QSettings settings()
{
    // QSettings cannot be copied or moved; this works because the returned object is built
    // directly in the caller.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("sklad"), QStringLiteral("sklad"));
}

// The remembered folder itself, or the nearest folder above it that exists,
// or the home folder: where a question for a new folder starts.
QString nearestExisting(const QString& folder)
{
    if (folder.isEmpty())
        return QDir::homePath();
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    // With only /a present, /a/b/c is tried, then /a/b, then /a. The root is its own parent, which
    // ends the climb.
    while (!QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).path();
        if (up == path)
            return QDir::homePath();
        path = up;
    }
    return path;
}

} // namespace

Choice choose(const QString& argument, const QString& programFolder)
{
    // Taken unchecked: startUp has already refused a name that is not a folder.
    if (!argument.isEmpty())
        return {Source::Argument, argument, {}};
    if (holdsCatalog(programFolder))
        return {Source::ProgramFolder, programFolder, {}};
    const QString last = remembered();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return {Source::Remembered, last, {}};
    return {Source::Ask, nearestExisting(last), last};
}

bool holdsCatalog(const QString& folder)
{
    // An empty name would make QDir look in the current directory.
    return !folder.isEmpty() && !dbf::File::resolve(QDir(folder).filePath(tables::catalogFile)).isEmpty();
}

QString remembered() { return settings().value(folderKey).toString(); }

bool remember(const QString& folder)
{
    QSettings s = settings();
    s.setValue(folderKey, QDir(folder).absolutePath());
    // Writes now, so that the status below covers the write itself.
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace sklad::datafolder
