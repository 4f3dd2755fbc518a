// Preloaded (LD_PRELOAD) into a program by the reliability tests to make it
// fail at a chosen place:
//   SKLAD_KILL_BEFORE_WRITE=N   kill it with SIGKILL when the N-th pwrite is called
//   SKLAD_KILL_AFTER_WRITE=N    kill it when the N-th pwrite has returned
//   SKLAD_FULL_AT_WRITE=N       the disk fills up at the N-th pwrite: it writes
//                               one byte only and the call after it fails with
//                               ENOSPC (a write of one byte fails at once);
//                               later writes succeed again
//   SKLAD_CUT_AT_READ=OFFSET    another program cuts the file to
//   SKLAD_CUT_TO=SIZE           SIZE bytes just before the SKLAD_CUT_HIT-th
//   SKLAD_CUT_HIT=K             (default 1) pread at OFFSET or beyond
//   SKLAD_LOCKS_REFUSED=ERROR   the file system refuses byte-range locks, as
//                               NFS without its lock manager or an SMB mount
//                               with nobrl do: every fcntl that sets a lock
//                               fails with ERROR (ENOLCK, EOPNOTSUPP, EINVAL)
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using PreadFn = ssize_t (*)(int, void*, size_t, off_t);

long envNumber(const char* name, long fallback = 0)
{
    const char* text = ::getenv(name);
    return text ? ::strtol(text, nullptr, 10) : fallback;
}

long g_writes = 0;
long g_fullAt = -1;  // the write after which the next one fails
long g_readHits = 0;

ssize_t faultyWrite(const char* symbol, int fd, const void* buf, size_t n, off_t offset)
{
    static const long before = envNumber("SKLAD_KILL_BEFORE_WRITE");
    static const long after = envNumber("SKLAD_KILL_AFTER_WRITE");
    static const long full = envNumber("SKLAD_FULL_AT_WRITE");
    const auto real = reinterpret_cast<PwriteFn>(::dlsym(RTLD_NEXT, symbol));
    ++g_writes;
    if (g_writes == before)
        ::raise(SIGKILL);
    if (g_fullAt >= 0 && g_writes == g_fullAt + 1) {
        errno = ENOSPC;
        return -1;
    }
    if (g_writes == full) {
        if (n <= 1) {
            errno = ENOSPC;
            return -1;
        }
        g_fullAt = g_writes;
        n = 1;
    }
    const ssize_t done = real(fd, buf, n, offset);
    if (g_writes == after)
        ::raise(SIGKILL);
    return done;
}

void cutIfDue(int fd, off_t offset)
{
    static const long at = envNumber("SKLAD_CUT_AT_READ", -1);
    static const long to = envNumber("SKLAD_CUT_TO", 0);
    static const long hit = envNumber("SKLAD_CUT_HIT", 1);
    if (at < 0 || offset < at || ++g_readHits != hit)
        return;
    char link[64];
    char path[4096];
    ::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t len = ::readlink(link, path, sizeof path - 1);
    if (len <= 0)
        return;
    path[len] = '\0';
    [[maybe_unused]] const int cut = ::truncate(path, to);
}

ssize_t cuttingRead(const char* symbol, int fd, void* buf, size_t n, off_t offset)
{
    const auto real = reinterpret_cast<PreadFn>(::dlsym(RTLD_NEXT, symbol));
    cutIfDue(fd, offset);
    return real(fd, buf, n, offset);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset)
{
    return faultyWrite("pwrite", fd, buf, n, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset)
{
    return faultyWrite("pwrite64", fd, buf, n, offset);
}

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t offset)
{
    return cuttingRead("pread", fd, buf, n, offset);
}

extern "C" ssize_t pread64(int fd, void* buf, size_t n, off_t offset)
{
    return cuttingRead("pread64", fd, buf, n, offset);
}

namespace {

using FcntlFn = int (*)(int, int, ...);

// The error SKLAD_LOCKS_REFUSED names, or 0.
int refusedLocks()
{
    static const int error = [] {
        const char* name = ::getenv("SKLAD_LOCKS_REFUSED");
        if (!name)
            return 0;
        if (::strcmp(name, "EOPNOTSUPP") == 0)
            return EOPNOTSUPP;
        if (::strcmp(name, "EINVAL") == 0)
            return EINVAL;
        return ENOLCK;
    }();
    return error;
}

int lockingFcntl(const char* symbol, int fd, int cmd, void* arg)
{
    const auto real = reinterpret_cast<FcntlFn>(::dlsym(RTLD_NEXT, symbol));
    const bool setsLock = cmd == F_SETLK || cmd == F_SETLKW || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW;
    if (setsLock && refusedLocks() != 0) {
        errno = refusedLocks();
        return -1;
    }
    return real(fd, cmd, arg);
}

}  // namespace

extern "C" int fcntl(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return lockingFcntl("fcntl", fd, cmd, arg);
}

extern "C" int fcntl64(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return lockingFcntl("fcntl64", fd, cmd, arg);
}
