#pragma once

// What the parts of dbf::File share inside the data library: the open file's
// state and the few low-level reads, writes and messages. Not for use
// outside data/.

#include "dbf.h"
#include "dbf_codepage.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace sklad::dbf {

struct File::Impl {
    int fd = -1;
    bool writable = false;
    unsigned char version = 0x03;
    int headerLength = 0;
    std::shared_ptr<const CodePage> codePage;
    // The records read last: chunkCount records from chunkFirst on.
    QByteArray chunk;
    quint32 chunkFirst = 0;
    quint32 chunkCount = 0;

    ~Impl();
};

constexpr int kHeaderFixed = 32;
constexpr int kDescriptorSize = 32;

quint32 readLe32(const unsigned char* p);
void writeLe32(char* p, quint32 v);
void writeLe16(char* p, quint16 v);

// Reads up to `size` bytes at `offset`; returns how many were read (fewer at
// the end of the file), or -1 on an error.
qint64 readAt(int fd, char* buf, qint64 size, qint64 offset);
// Writes all `size` bytes at `offset`; false on an error (errno tells which).
bool writeAt(int fd, const char* buf, qint64 size, qint64 offset);

// The whole records a file of `fileSize` bytes holds, at most `headerCount`.
quint32 wholeRecords(quint32 headerCount, qint64 fileSize, int headerLength, int recordLength);

// Throws EngineError "таблица повреждена: в заголовке N записей, в файле M"
// naming the file unless the header's count `headerCount` agrees with the
// whole records of a file of `fileSize` bytes. Differences other writers
// leave are allowed: bytes after the counted records that make no whole
// record (the end-of-file byte 0x1A, a record cut short before it was
// counted), a last counted record cut short, and whole records beyond the
// count that are all marked deleted (an append stopped before it counted
// them, which no reader shows). Anything else (a header
// counting whole records fewer or more than the file holds) would make a
// write overwrite or cut off records that other readers show.
void checkCountAgrees(int fd, const QString& path, quint32 headerCount, qint64 fileSize, int headerLength,
                      int recordLength);

// The text of errno.
QString systemError();
// "Файл …: таблица повреждена (reason)".
QString damaged(const QString& path, const QString& reason);
// "Файл …: ошибка записи в таблицу (reason)".
[[noreturn]] void writeFailed(const QString& path, const QString& reason);

}  // namespace sklad::dbf
