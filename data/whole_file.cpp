/*
 * Writes a file beside its target and swaps it in with one rename. The constructor opens an
 * unnamed file or, failing that, a hidden named one; write() fills it and commit() finishes the
 * job. The first error is kept in m_error and makes later writes and the commit fail, so a partly
 * written file cannot replace the target.
 */
#include "whole_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sklad {

WholeFile::WholeFile(const QString& target)
    : m_target(QFile::encodeName(target)),
      m_folder(QFile::encodeName(QFileInfo(target).absolutePath())),
      m_hidden(m_folder + "/." + QFile::encodeName(QFileInfo(target).fileName()) + '.')
{
    m_fd = ::open(m_folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd >= 0)
        return;
    // These errors mean that unnamed files are not supported here, so a named one is tried;
    // others, such as a missing folder, would stop that one too.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        m_error = errno;
        return;
    }
    QByteArray named = m_hidden + "XXXXXX";
    // mkostemp puts the chosen letters into the buffer itself, so the name is kept only after it
    // succeeds. It makes the file with mode 0600, unlike the 0666 less the umask above.
    m_fd = ::mkostemp(named.data(), O_CLOEXEC);
    if (m_fd < 0)
        m_error = errno;
    else
        m_named = named;
}

WholeFile::~WholeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // A name is still set here only when the file was not renamed into place, so the target is
    // never removed.
    if (!m_named.isEmpty())
        ::unlink(m_named.constData());
}

bool WholeFile::fail(int error)
{
    m_error = error;
    return false;
}

void WholeFile::setMode(mode_t mode)
{
    if (m_fd >= 0)
        ::fchmod(m_fd, mode);
}

bool WholeFile::write(const char* data, qint64 size)
{
    if (m_fd < 0 || m_error)
        return fail(m_error ? m_error : EBADF);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        // Without this a write that accepts nothing would loop forever.
        if (n == 0)
            return fail(ENOSPC);
        data += n;
        size -= n;
    }
    return true;
}

bool WholeFile::commit()
{
    if (m_fd < 0 || m_error)
        return fail(m_error ? m_error : EBADF);
    // A file system that cannot flush a file (EINVAL) or is read-only has
    // nothing of it to lose.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return fail(errno);
    if (m_named.isEmpty()) {
        // Named with a free hidden name, then renamed over the target.
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(m_fd);
        // linkat cannot replace an existing file, so the target's own name will not do. The
        // process number and the attempt make a name unlikely to be taken; one that is taken leads
        // to the next number.
        const QByteArray base = m_hidden + QByteArray::number(::getpid()) + '.';
        for (int attempt = 0;; ++attempt) {
            const QByteArray name = base + QByteArray::number(attempt);
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                m_named = name;
                break;
            }
            if (errno != EEXIST || attempt > 100)
                return fail(errno);
        }
    }
    const int fd = m_fd;
    // Cleared before closing, so the destructor cannot close the same number again, even when
    // close reports an error.
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(m_named.constData(), m_target.constData()) != 0)
        return fail(errno);
    // The hidden name is gone after the rename, so the destructor has nothing to remove.
    m_named.clear();
    // The new name itself reaches the disk with its folder.
    const int dir = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced, so a folder that cannot be opened or flushed does not turn
    // the commit into a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace sklad
