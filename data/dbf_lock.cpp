#include "dbf_lock.h"

#include "errors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sklad::dbf {

namespace {

int g_timeoutMs = 3000;

constexpr off_t kHeaderByte = Lock::Base;
constexpr off_t kLastByte = Lock::Base + Lock::FileLockLength;  // the end of the file-lock range
constexpr off_t kWholeLength = Lock::FileLockLength + 1;        // Base .. kLastByte

// What this process holds on one file.
struct Held {
    int fd = -1;     // the descriptor the locks were taken through
    int shared = 0;  // Lock objects of each mode alive
    int exclusive = 0;
    bool unlocked = false;  // the file system has no locks: nothing was taken
    std::vector<int> closeLater;
};

using Key = std::pair<dev_t, ino_t>;

std::map<Key, Held>& heldLocks()
{
    static std::map<Key, Held> map;
    return map;
}

bool setRange(int fd, short type, off_t start, off_t length)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    while (true) {
        if (::fcntl(fd, F_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// The read locks of the scheme: the header byte and the last byte.
bool takeShared(int fd)
{
    if (!setRange(fd, F_RDLCK, kHeaderByte, 1))
        return false;
    if (setRange(fd, F_RDLCK, kLastByte, 1))
        return true;
    const int error = errno;
    setRange(fd, F_UNLCK, kHeaderByte, 1);
    errno = error;
    return false;
}

// The write lock of the scheme (turns read locks of ours on those bytes into it).
bool takeExclusive(int fd)
{
    return setRange(fd, F_WRLCK, kHeaderByte, kWholeLength);
}

// From the write lock back to the read locks, without letting go in between.
void downgrade(int fd)
{
    setRange(fd, F_RDLCK, kHeaderByte, kWholeLength);
    setRange(fd, F_UNLCK, kHeaderByte + 1, kLastByte - kHeaderByte - 1);
}

void releaseAll(Held& held)
{
    if (!held.unlocked)
        setRange(held.fd, F_UNLCK, kHeaderByte, kWholeLength);
    for (const int fd : held.closeLater)
        ::close(fd);
    held.closeLater.clear();
}

// A lock another program holds makes F_SETLK fail with EACCES or EAGAIN;
// anything else (ENOLCK, EOPNOTSUPP, EINVAL) means the file system does not lock.
bool heldByAnother()
{
    return errno == EACCES || errno == EAGAIN;
}

// The refusal of a write on a file system that refuses byte-range locks
// (NFS without its lock manager or mounted with nolock, SMB mounted with
// nobrl): what happened and what to do.
QString noLocksMessage(const QString& path, int error)
{
    QString reason;
    switch (error) {
    case ENOLCK:
        reason = QStringLiteral("ENOLCK");
        break;
    case EOPNOTSUPP:
        reason = QStringLiteral("EOPNOTSUPP");
        break;
    case EINVAL:
        reason = QStringLiteral("EINVAL");
        break;
    default:
        reason = systemErrorText(error);
        break;
    }
    return QStringLiteral("Папка данных не поддерживает блокировки записей (файл %1, %2): сохранение отменено, "
                          "чтобы не потерять данные другого рабочего места. Подключите папку данных с "
                          "блокировками: для NFS запустите на сервере и на этом компьютере службу блокировок "
                          "(rpc.statd, lockd) и не указывайте параметр nolock, для SMB (CIFS) подключайте папку "
                          "без параметра nobrl; затем повторите сохранение")
        .arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace

void Lock::setTimeoutMs(int ms)
{
    g_timeoutMs = ms;
}

Lock::Lock(int fd, Mode mode, const QString& path) : m_mode(mode)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;  // not a file we can lock: go on without
    m_device = st.st_dev;
    m_inode = st.st_ino;
    auto& map = heldLocks();
    const Key key{m_device, m_inode};
    auto found = map.find(key);
    const bool fresh = found == map.end();
    Held& held = fresh ? map[key] : found->second;
    if (fresh)
        held.fd = fd;

    // A read goes on without a lock where the file system has none; a write
    // never does: two workplaces writing one table unlocked lose each other's
    // records, so every write asks for its lock again and is refused.
    const bool needed = mode == Shared ? held.shared + held.exclusive == 0 && !held.unlocked : held.exclusive == 0;
    if (needed) {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            if (mode == Shared ? takeShared(held.fd) : takeExclusive(held.fd)) {
                held.unlocked = false;
                break;
            }
            if (!heldByAnother()) {
                if (mode == Shared) {
                    held.unlocked = true;  // locks not supported here: the read goes on without
                    break;
                }
                const int error = errno;
                if (fresh)
                    map.erase(key);
                throw EngineError(noLocksMessage(path, error));
            }
            if (timer.elapsed() >= g_timeoutMs) {
                if (fresh)
                    map.erase(key);
                throw EngineError(
                    fileMessage(path, QStringLiteral("таблица занята другой программой, %1; "
                                                     "повторите, когда та программа закончит работу с таблицей")
                                          .arg(mode == Shared ? QStringLiteral("прочитать её не удалось")
                                                              : QStringLiteral("запись не выполнена"))));
            }
            QThread::msleep(20);
        }
    }
    ++(mode == Shared ? held.shared : held.exclusive);
    m_held = true;
}

Lock::~Lock()
{
    release();
}

void Lock::release()
{
    if (!m_held)
        return;
    m_held = false;
    auto& map = heldLocks();
    const auto found = map.find(Key{m_device, m_inode});
    if (found == map.end())
        return;
    Held& held = found->second;
    --(m_mode == Shared ? held.shared : held.exclusive);
    if (held.shared + held.exclusive == 0) {
        releaseAll(held);
        map.erase(found);
    } else if (m_mode == Exclusive && held.exclusive == 0 && !held.unlocked) {
        downgrade(held.fd);
    }
}

void Lock::closeDescriptor(int fd)
{
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        auto& map = heldLocks();
        const auto found = map.find(Key{st.st_dev, st.st_ino});
        if (found != map.end()) {
            found->second.closeLater.push_back(fd);
            return;
        }
    }
    if (fd >= 0)
        ::close(fd);
}

}  // namespace sklad::dbf
