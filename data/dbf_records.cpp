// Records of a table file: reading them in pieces, appending, rewriting and
// deleting them, each under the table's lock, and the low-level reads and
// writes underneath.
#include "dbf_file.h"

#include "backup.h"
#include "dbf_lock.h"
#include "errors.h"
#include "services.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sklad::dbf {

namespace {

constexpr qint64 kChunkBytes = 1 << 20;  // sequential reads go in 1 MiB pieces

// The record count in the header (bytes 4 to 7); empty when it cannot be read.
std::optional<quint32> headerCount(int fd)
{
    unsigned char bytes[4];
    if (readAt(fd, reinterpret_cast<char*>(bytes), 4, 4) != 4)
        return std::nullopt;
    return readLe32(bytes);
}

// "Файл …: ошибка чтения таблицы (reason)".
[[noreturn]] void readFailed(const QString& path)
{
    throw EngineError(fileMessage(path, QStringLiteral("ошибка чтения таблицы (%1)").arg(systemError())));
}

}  // namespace

File::Impl::~Impl()
{
    // Through the lock's account: a close must not drop a lock this process
    // holds on the file through another descriptor.
    Lock::closeDescriptor(fd);
}

quint32 readLe32(const unsigned char* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

void writeLe32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

void writeLe16(char* p, quint16 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

qint64 readAt(int fd, char* buf, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buf + done, size_t(size - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

bool writeAt(int fd, const char* buf, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, buf + done, size_t(size - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

quint32 wholeRecords(quint32 headerCount, qint64 fileSize, int headerLength, int recordLength)
{
    const qint64 whole = std::max<qint64>(0, (fileSize - headerLength) / recordLength);
    return quint32(std::min<qint64>(headerCount, whole));
}

void checkCountAgrees(int fd, const QString& path, quint32 headerCount, qint64 fileSize, int headerLength,
                      int recordLength)
{
    const qint64 bytes = std::max<qint64>(0, fileSize - headerLength);
    const qint64 whole = bytes / recordLength;
    const qint64 tail = bytes % recordLength;
    if (qint64(headerCount) == whole)
        return;
    if (qint64(headerCount) == whole + 1 && tail > 0) {
        // The last record cut short, unless the tail is only the end-of-file byte.
        char first = 0;
        if (readAt(fd, &first, 1, headerLength + whole * recordLength) == 1 && first != 0x1A)
            return;
    }
    if (qint64(headerCount) < whole) {
        // Records beyond the count that are all marked deleted are an append
        // stopped before its count was written (see appendRecords): no reader
        // shows them and the next append writes over them.
        bool unfinished = true;
        for (qint64 r = headerCount; unfinished && r < whole; ++r) {
            char flag = 0;
            unfinished = readAt(fd, &flag, 1, headerLength + r * recordLength) == 1 && flag == '*';
        }
        if (unfinished)
            return;
    }
    throw EngineError(
        fileMessage(path, QStringLiteral("таблица повреждена: в заголовке %1 записей, в файле %2; "
                                         "запись в таблицу не выполнена. Восстановите таблицу из резервной копии "
                                         "(папка backup в папке данных) или исправьте число записей в её заголовке")
                              .arg(headerCount)
                              .arg(whole)));
}

QString systemError()
{
    return systemErrorText(errno);
}

QString damaged(const QString& path, const QString& reason)
{
    return fileMessage(path, QStringLiteral("таблица повреждена (%1)").arg(reason));
}

void writeFailed(const QString& path, const QString& reason)
{
    throw EngineError(fileMessage(path, QStringLiteral("ошибка записи в таблицу (%1)").arg(reason)));
}

void File::refresh()
{
    Impl& d = *m_impl;
    Lock lock(d.fd, Lock::Shared, m_path);
    const std::optional<quint32> count = headerCount(d.fd);
    if (!count)
        throw EngineError(damaged(m_path, QStringLiteral("не удаётся прочитать заголовок")));
    struct stat st {};
    if (::fstat(d.fd, &st) != 0)
        throw EngineError(damaged(m_path, systemError()));
    lock.release();
    m_recordCount = wholeRecords(*count, st.st_size, d.headerLength, m_recordLength);
    d.chunkCount = 0;
}

File::WriteLock::WriteLock(File& file)
{
    file.checkWritable();
    m_fd = ::fcntl(file.m_impl->fd, F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0)
        throw EngineError(
            fileMessage(file.path(), QStringLiteral("не удаётся открыть таблицу (%1)").arg(systemError())));
    try {
        m_lock = std::make_unique<Lock>(m_fd, Lock::Exclusive, file.path());
        file.refresh();
        file.beforeWrite();
    } catch (...) {
        m_lock.reset();
        Lock::closeDescriptor(m_fd);
        throw;
    }
}

File::WriteLock::~WriteLock()
{
    m_lock.reset();
    Lock::closeDescriptor(m_fd);
}

void File::beforeWrite()
{
    Impl& d = *m_impl;
    unsigned char count[4];
    struct stat st {};
    if (readAt(d.fd, reinterpret_cast<char*>(count), 4, 4) != 4 || ::fstat(d.fd, &st) != 0)
        throw EngineError(damaged(m_path, QStringLiteral("не удаётся прочитать заголовок")));
    checkCountAgrees(d.fd, m_path, readLe32(count), st.st_size, d.headerLength, m_recordLength);
    backup::beforeFirstWriteOfDay(d.fd, m_path);
}

void File::checkIndex(quint32 index) const
{
    if (index >= m_recordCount)
        throw EngineError(fileMessage(m_path, QStringLiteral("нет записи %1").arg(index + 1)));
}

const char* File::record(quint32 index)
{
    Impl& d = *m_impl;
    checkIndex(index);
    if (index >= d.chunkFirst && index - d.chunkFirst < d.chunkCount)
        return d.chunk.constData() + qint64(index - d.chunkFirst) * m_recordLength;

    // The next piece of records from `index` on, read under a shared lock for
    // the moment of the read, so a record that another program is writing is
    // read either before or after its write, whole.
    const qint64 perChunk = std::max<qint64>(1, kChunkBytes / m_recordLength);
    const qint64 wanted = std::min<qint64>(perChunk, m_recordCount - index);
    const qint64 bytes = wanted * m_recordLength;
    if (d.chunk.size() < bytes)
        d.chunk.resize(bytes);
    d.chunkCount = 0;
    Lock lock(d.fd, Lock::Shared, m_path);
    const qint64 got = readAt(d.fd, d.chunk.data(), bytes, d.headerLength + qint64(index) * m_recordLength);
    lock.release();
    if (got < 0)
        readFailed(m_path);
    if (got < m_recordLength)
        throw EngineError(damaged(m_path, QStringLiteral("файл стал короче, чем записей в таблице")));
    d.chunkCount = quint32(got / m_recordLength);
    d.chunkFirst = index;
    return d.chunk.constData();
}

bool File::writeHeaderAfterWrite(quint32 count)
{
    Impl& d = *m_impl;
    const QDate today = services().today();
    char bytes[7];
    bytes[0] = char(std::clamp(today.year() - 1900, 0, 255));
    bytes[1] = char(today.month());
    bytes[2] = char(today.day());
    writeLe32(bytes + 3, count);
    return writeAt(d.fd, bytes, sizeof bytes, 1);
}

void File::checkWritable() const
{
    if (!m_impl->writable)
        throw EngineError(fileMessage(m_path, QStringLiteral("таблица открыта только для чтения")));
}

void File::checkWritable(const QByteArray& records, bool several) const
{
    checkWritable();
    const qsizetype size = records.size();
    if (several ? size == 0 || size % m_recordLength != 0 : size != m_recordLength)
        throw EngineError(fileMessage(m_path, QStringLiteral("неверная длина записи %1").arg(size)));
}

quint32 File::append(const QByteArray& record)
{
    checkWritable(record);
    return appendRecords(record);
}

quint32 File::appendRecords(const QByteArray& records)
{
    checkWritable(records, true);
    const quint32 added = quint32(records.size() / m_recordLength);
    Impl& d = *m_impl;
    Lock lock(d.fd, Lock::Exclusive, m_path);
    beforeWrite();
    // Another program may have appended since we read the header. Its date
    // and count (bytes 1 to 7) are kept to be put back should a write fail.
    char oldHeader[7];
    struct stat st {};
    if (readAt(d.fd, oldHeader, sizeof oldHeader, 1) != qint64(sizeof oldHeader) || ::fstat(d.fd, &st) != 0)
        throw EngineError(damaged(m_path, QStringLiteral("не удаётся прочитать заголовок")));
    const quint32 count = readLe32(reinterpret_cast<const unsigned char*>(oldHeader + 3));
    const quint32 index = wholeRecords(count, st.st_size, d.headerLength, m_recordLength);
    if (quint64(index) + added > 0xFFFFFFFFu)
        throw EngineError(fileMessage(m_path, QStringLiteral("таблица переполнена")));

    // The records go in marked deleted, then the count that covers them, then
    // their own deletion flags. A program killed after the first write leaves
    // at most records marked deleted beyond the count, which no reader shows
    // (not even one that reads to the end of the file instead of by the
    // count) and the next append writes over; killed after the second, it
    // leaves counted records marked deleted. A write that fails (a full disk)
    // puts the file back exactly as it was: its size, the bytes written over
    // (the end-of-file byte), the header's date and count.
    const qint64 at = d.headerLength + qint64(index) * m_recordLength;
    QByteArray bytes = records;
    for (quint32 i = 0; i < added; ++i)
        bytes[qsizetype(i) * m_recordLength] = '*';
    bytes.append(char(0x1A));
    QByteArray oldTail(std::clamp<qint64>(st.st_size - at, 0, bytes.size()), Qt::Uninitialized);
    if (readAt(d.fd, oldTail.data(), oldTail.size(), at) != oldTail.size())
        readFailed(m_path);
    auto undo = [&](bool header) {
        // The write's error is the one reported.
        const QString error = systemError();
        if (header)
            writeAt(d.fd, oldHeader, sizeof oldHeader, 1);
        [[maybe_unused]] const int undone = ::ftruncate(d.fd, st.st_size);
        writeAt(d.fd, oldTail.constData(), oldTail.size(), at);
        d.chunkCount = 0;
        writeFailed(m_path, error);
    };
    if (!writeAt(d.fd, bytes.constData(), bytes.size(), at))
        undo(false);
    if (!writeHeaderAfterWrite(index + added))
        undo(true);
    const bool flagsOnly = added == 1;
    if (!writeAt(d.fd, records.constData(), flagsOnly ? 1 : records.size(), at))
        undo(true);
    m_recordCount = index + added;
    // Bytes another program left after the records (beyond our end-of-file
    // byte) go, so the count and the file agree again.
    if (st.st_size > at + bytes.size()) {
        [[maybe_unused]] const int cut = ::ftruncate(d.fd, at + bytes.size());
    }
    d.chunkCount = 0;
    return index;
}

void File::rewrite(quint32 index, const QByteArray& record)
{
    checkWritable(record);
    checkIndex(index);
    writeInPlace(index, record);
}

void File::markDeleted(quint32 index)
{
    checkWritable();
    checkIndex(index);
    writeInPlace(index, QByteArray(1, '*'));
}

void File::writeInPlace(quint32 index, const QByteArray& bytes)
{
    Impl& d = *m_impl;
    Lock lock(d.fd, Lock::Exclusive, m_path);
    beforeWrite();
    // What is written over, so that a write that fails leaves the file as it was.
    const qint64 at = d.headerLength + qint64(index) * m_recordLength;
    QByteArray old(bytes.size(), Qt::Uninitialized);
    char oldHeader[7];  // the date of the last update and the record count
    if (readAt(d.fd, old.data(), old.size(), at) != old.size()
        || readAt(d.fd, oldHeader, sizeof oldHeader, 1) != qint64(sizeof oldHeader))
        readFailed(m_path);
    d.chunkCount = 0;
    const quint32 count = readLe32(reinterpret_cast<const unsigned char*>(oldHeader + 3));
    if (!writeAt(d.fd, bytes.constData(), bytes.size(), at) || !writeHeaderAfterWrite(count)) {
        const QString error = systemError();
        writeAt(d.fd, old.constData(), old.size(), at);
        writeAt(d.fd, oldHeader, sizeof oldHeader, 1);
        writeFailed(m_path, error);
    }
}

}  // namespace sklad::dbf
