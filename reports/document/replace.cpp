#include "replace.h"

#include "failure.h"

#include "data/errors.h"
#include "data/services.h"
#include "data/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace sklad::document {

namespace {

// The file a path stands for: a link followed to its end, a file not yet
// there named inside its folder's real path.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    if (info.isSymLink()) {  // a link to a file not yet there
        const QFileInfo target(info.symLinkTarget());
        const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();
        return (folder.isEmpty() ? target.absolutePath() : folder) + u'/' + target.fileName();
    }
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}

[[noreturn]] void fail(const QString& path, int error)
{
    throw Error(cannotWrite(path, reasonOf(error)));
}

}  // namespace

QString reasonOf(int error)
{
    // A few reasons worded for a file being saved; the rest as everywhere.
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("папки нет");
    case EFBIG:
        return QStringLiteral("файл слишком велик для этого диска");
    default:
        return systemErrorText(error);
    }
}

void refuseDataTable(const QString& path)
{
    const QString target = resolved(path);
    const QFileInfo info(target);
    if (info.suffix().compare(u"dbf", Qt::CaseInsensitive) != 0)
        return;
    const QString dataFolder = QFileInfo(services().programFolder()).canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (dataFolder.isEmpty() || folder != dataFolder)
        return;
    throw Error(QStringLiteral("Файл «%1» — таблица папки данных «%2»: отчёт в неё не сохраняется, чтобы не "
                               "испортить таблицу. Выберите другое имя или другую папку")
                    .arg(QFileInfo(path).absoluteFilePath(), QDir::toNativeSeparators(dataFolder)));
}

void replaceFile(const QString& path, const QByteArray& bytes)
{
    const QString target = resolved(path);
    struct stat old {};
    const bool existed = ::stat(QFile::encodeName(target).constData(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode))
        fail(path, EISDIR);
    // A device or a pipe is never replaced by a file of the same name.
    if (existed && !S_ISREG(old.st_mode))
        throw Error(cannotWrite(path, QStringLiteral("это не обычный файл")));

    WholeFile file(target);
    if (!file.isOpen())
        fail(path, file.error());
    if (existed)
        file.setMode(old.st_mode & 07777);  // the old file's rights, as far as they can be given
    if (!file.write(bytes.constData(), bytes.size()) || !file.commit())
        fail(path, file.error());
}

}  // namespace sklad::document
