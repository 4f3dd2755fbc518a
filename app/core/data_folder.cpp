#include "app/core/data_folder.h"

#include "data/dbf.h"
#include "data/errors.h"
#include "data/tables.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace sklad::datafolder {

namespace {

const QString folderKey = QStringLiteral("dataFolder");
const QString backupKey = QStringLiteral("backupFolder");

// The folder Qt keeps the user's settings in (QSettings::setPath may have
// moved it), learnt from a settings object of a name nothing uses, which
// reads no file of ours.
QString settingsFolder()
{
    const QSettings probe(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral(".sklad-settings-folder"));
    return QFileInfo(probe.fileName()).absolutePath();
}

// Why the settings file cannot be read, or an empty text when it can (or is
// not there yet). Checked before Qt opens it: a FIFO there would block the
// start for good, a device would be read without end.
QString unusable(const QString& path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0)
        return errno == ENOENT ? QString() : systemErrorText(errno);
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("это папка, а не файл");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("это не обычный файл");
    if (::access(name.constData(), R_OK) != 0)
        return QStringLiteral("нет права на чтение");
    return QString();
}

// The user's settings, or nothing when their file is no regular file.
std::unique_ptr<QSettings> settings()
{
    const QString path = settingsPath();
    if (!unusable(path).isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(path, QSettings::NativeFormat);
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

}  // namespace

Choice choose(const QString& argument, const QString& programFolder)
{
    if (!argument.isEmpty())
        return {Source::Argument, argument, {}, {}};
    if (holdsCatalog(programFolder))
        return {Source::ProgramFolder, programFolder, {}, {}};
    const QString last = remembered();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return {Source::Remembered, last, {}, {}};
    return {Source::Ask, nearestExisting(last), last, settingsProblem()};
}

bool holdsCatalog(const QString& folder)
{
    // An empty name would make QDir look in the current directory.
    return !folder.isEmpty() && !dbf::File::resolve(QDir(folder).filePath(tables::catalogFile)).isEmpty();
}

QString settingsPath()
{
    return settingsFolder() + QStringLiteral("/sklad/sklad.conf");
}

QString settingsProblem()
{
    const QString path = settingsPath();
    const QString reason = unusable(path);
    if (reason.isEmpty())
        return QString();
    return QStringLiteral("Файл настроек %1 не прочитан (%2): программа работает без него и не запоминает "
                          "папку данных. Удалите или переименуйте его, и при следующем запуске программа "
                          "создаст новый.")
        .arg(QDir::toNativeSeparators(path), reason);
}

QString remembered()
{
    auto s = settings();
    return s ? s->value(folderKey).toString() : QString();
}

QString backupFolder()
{
    auto s = settings();
    return s ? s->value(backupKey).toString() : QString();
}

bool remember(const QString& folder)
{
    auto s = settings();
    if (!s)
        return false;
    s->setValue(folderKey, QDir(folder).absolutePath());
    s->sync();
    return s->status() == QSettings::NoError;
}

}  // namespace sklad::datafolder
