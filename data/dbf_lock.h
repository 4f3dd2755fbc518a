#pragma once

#include <QString>

namespace sklad::dbf {

// An advisory lock (POSIX fcntl) on a whole table file, held for the moment of
// one read of the header or one write. Waits up to about three seconds for
// another program's lock to go; then throws an EngineError naming the table.
// Where the file system does not support locks, the work goes on unlocked.
class Lock {
public:
    enum Mode { Shared, Exclusive };
    Lock(int fd, Mode mode, const QString& path);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void release();

    // How long to wait for another program's lock (tests shorten it).
    static void setTimeoutMs(int ms);

private:
    int m_fd;
    bool m_held = false;
};

} // namespace sklad::dbf
