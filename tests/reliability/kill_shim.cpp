// Preloaded (LD_PRELOAD) into table_writer by the crash tests: kills the
// process with SIGKILL at a chosen pwrite call, just before it or just after
// it, so a test can stop a save between any two of its writes.
//   SKLAD_KILL_BEFORE_WRITE=N   kill when the N-th pwrite is called
//   SKLAD_KILL_AFTER_WRITE=N    kill when the N-th pwrite has returned
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);

long envNumber(const char* name)
{
    const char* text = ::getenv(name);
    return text ? ::strtol(text, nullptr, 10) : 0;
}

long g_calls = 0;

ssize_t killingWrite(const char* symbol, int fd, const void* buf, size_t n, off_t offset)
{
    static const long before = envNumber("SKLAD_KILL_BEFORE_WRITE");
    static const long after = envNumber("SKLAD_KILL_AFTER_WRITE");
    const auto real = reinterpret_cast<PwriteFn>(::dlsym(RTLD_NEXT, symbol));
    ++g_calls;
    if (g_calls == before)
        ::raise(SIGKILL);
    const ssize_t done = real(fd, buf, n, offset);
    if (g_calls == after)
        ::raise(SIGKILL);
    return done;
}

} // namespace

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset)
{
    return killingWrite("pwrite", fd, buf, n, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset)
{
    return killingWrite("pwrite64", fd, buf, n, offset);
}
