#include "replace.h"

#include "failure.h"

#include "data/errors.h"
#include "data/services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Closes a descriptor and, unless released, removes the named file it wrote.
class Pending {
public:
    explicit Pending(int fd) : m_fd(fd) {}
    ~Pending()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    int fd() const { return m_fd; }
    void setName(QByteArray name) { m_name = std::move(name); }
    const QByteArray& name() const { return m_name; }
    void release() { m_name.clear(); }
    int close()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
    QByteArray m_name;
};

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
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    struct stat old {};
    const bool existed = ::stat(targetName.constData(), &old) == 0;
    if (existed && S_ISDIR(old.st_mode))
        fail(path, EISDIR);
    // A device or a pipe is never replaced by a file of the same name.
    if (existed && !S_ISREG(old.st_mode))
        throw Error(cannotWrite(path, QStringLiteral("это не обычный файл")));

    // A file of the folder without a name: nothing is left if the program dies.
    // A file system that has no such files gets a hidden named one instead.
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    QByteArray named;
    if (fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(path, errno);
        named = folder + "/." + QFile::encodeName(QFileInfo(target).fileName()) + ".XXXXXX";
        fd = ::mkostemp(named.data(), O_CLOEXEC);
        if (fd < 0)
            fail(path, errno);
    }
    Pending file(fd);
    file.setName(named);
    if (existed)
        ::fchmod(file.fd(), old.st_mode & 07777);  // the old file's rights, as far as they can be given

    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(file.fd(), data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(path, errno);
        }
        if (n == 0)
            fail(path, ENOSPC);
        data += n;
        left -= n;
    }
    if (::fsync(file.fd()) != 0 && errno != EINVAL && errno != EROFS)
        fail(path, errno);

    if (file.name().isEmpty()) {
        // Named with a free hidden name, then renamed over the target.
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(file.fd());
        for (int attempt = 0;; ++attempt) {
            QByteArray name = folder + "/." + QFile::encodeName(QFileInfo(target).fileName()) + '.'
                              + QByteArray::number(::getpid()) + '.' + QByteArray::number(attempt);
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                file.setName(name);
                break;
            }
            if (errno != EEXIST || attempt > 100)
                fail(path, errno);
        }
    }
    if (file.close() != 0)
        fail(path, errno);
    if (::rename(file.name().constData(), targetName.constData()) != 0)
        fail(path, errno);
    file.release();
    // The new name itself reaches the disk with its folder.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace sklad::document
