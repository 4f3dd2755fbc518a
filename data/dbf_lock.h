#pragma once

#include <QString>

#include <sys/types.h>

namespace sklad::dbf {

// Locks on a table file that live in peace with the xBase programs (Clipper,
// Harbour and their kin) that write the same files on a shared folder.
//
// Their convention, which we follow: every lock lies beyond the data, from
// byte 1,000,000,000 (Base) on, so a lock never stands in the way of reading
// or writing the bytes themselves (on a Windows server byte locks are
// mandatory and would).
//   - record n (1-based) is locked as the byte Base + n while it is written
//     (and often while a user edits it on the screen, for minutes);
//   - an append locks the header byte, Base itself, while it counts the new
//     record in;
//   - a lock of the whole file takes the bytes from Base + 1 on, 1,000,000,000
//     of them, up to and including Base + 1,000,000,000.
// Those programs read without any lock.
//
// Our scheme:
//   - a write (append, rewrite, delete, and a read-modify-write held by
//     File::WriteLock) takes a write lock on every byte of the convention,
//     Base up to and including Base + 1,000,000,000: it waits for their
//     record, append and file locks and keeps them out while it lasts, and
//     keeps out our own writers and readers;
//   - a read (the header, a piece of records) takes read locks on two bytes
//     only: the header byte Base, and the last byte of the file-lock range,
//     Base + 1,000,000,000, which no record lock ever takes (no table holds a
//     thousand million records). So a read waits for our writes and for
//     another program's append or file lock, but never for a record lock,
//     however long another program keeps one.
// A lock is held for the moment of one read or one write (or one
// read-modify-write), never while a result merely stays open. A lock held by
// another program is waited for up to about three seconds; then the
// operation stops with an EngineError naming the table. Where the file system
// does not support locks (fcntl answers ENOLCK, EOPNOTSUPP or EINVAL), a read
// goes on unlocked, but a write lock is refused with an EngineError that says
// so and what to do: a write without it could lose another workplace's records.
//
// POSIX record locks belong to the process and the file, not to a
// descriptor, and closing any descriptor of the file drops all of them. So
// the process keeps one account of the locks it holds on each file: a lock
// taken while a stronger or equal one is held costs nothing and releasing it
// leaves the other in place, and a descriptor of a locked file closed through
// closeDescriptor() stays open until the file's last lock goes.
class Lock {
public:
    enum Mode { Shared, Exclusive };

    // Byte offsets of the convention.
    static constexpr off_t Base = 1000000000;
    static constexpr off_t FileLockLength = 1000000000;

    Lock(int fd, Mode mode, const QString& path);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void release();

    // How long to wait for another program's lock (tests shorten it).
    static void setTimeoutMs(int ms);

    // Closes a descriptor of a table file; while this process holds a lock on
    // the file the close waits for the last lock to go.
    static void closeDescriptor(int fd);

private:
    Mode m_mode;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_held = false;
};

}  // namespace sklad::dbf
