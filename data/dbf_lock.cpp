#include "dbf_lock.h"

#include "errors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>

#include <fcntl.h>

namespace sklad::dbf {

namespace {

int g_timeoutMs = 3000;

bool setLock(int fd, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // the whole file
    return ::fcntl(fd, F_SETLK, &fl) == 0;
}

} // namespace

void Lock::setTimeoutMs(int ms)
{
    g_timeoutMs = ms;
}

Lock::Lock(int fd, Mode mode, const QString& path) : m_fd(fd)
{
    QElapsedTimer timer;
    timer.start();
    const short type = mode == Shared ? F_RDLCK : F_WRLCK;
    while (true) {
        if (setLock(fd, type)) {
            m_held = true;
            return;
        }
        if (errno != EACCES && errno != EAGAIN && errno != EINTR)
            return;  // locks not supported here: go on without
        if (timer.elapsed() >= g_timeoutMs)
            break;
        QThread::msleep(20);
    }
    throw EngineError(mode == Shared
            ? QStringLiteral("Файл %1: таблица занята другой программой, прочитать её не удалось")
                  .arg(QDir::toNativeSeparators(path))
            : QStringLiteral("Файл %1: таблица занята другой программой, запись не выполнена")
                  .arg(QDir::toNativeSeparators(path)));
}

Lock::~Lock()
{
    release();
}

void Lock::release()
{
    if (m_held) {
        setLock(m_fd, F_UNLCK);
        m_held = false;
    }
}

} // namespace sklad::dbf
