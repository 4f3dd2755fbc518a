#pragma once

#include "value.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <memory>
#include <optional>
#include <vector>

namespace sklad::dbf {

class Lock;

// One field descriptor of a table.
struct FieldDesc {
    QString name;      // upper-case as stored, at most 10 characters
    char type = 'C';   // 'C', 'N', 'F', 'D' or any other letter (carried as raw text)
    int length = 0;    // width in bytes
    int decimals = 0;  // digits after the point (N and F)
    int offset = 0;    // position in the record, the deletion flag being byte 0
};

// Whether a field of this type letter holds a number: N and F alike.
inline bool isNumeric(char type)
{
    return type == 'N' || type == 'F';
}

// The descriptor of a field to create: `name` in ASCII (a name of
// tables::field, say), the offset left to the table.
inline FieldDesc field(QLatin1StringView name, char type, int length, int decimals = 0)
{
    return FieldDesc{QString(name), type, length, decimals, 0};
}
inline FieldDesc field(const char* name, char type, int length, int decimals = 0)
{
    return field(QLatin1StringView(name), type, length, decimals);
}

// A dBASE table file (.DBF). Reading is buffered and never reads beyond the
// file; every write goes to the file at once, the record bytes first and the
// header's record count after, so a crash never leaves a count that covers
// bytes that were not written.
class File {
public:
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The existing file for `path`, its file name matched without regard to
    // letter case (an exact match wins). Empty when there is none.
    static QString resolve(const QString& path);

    // Opens an existing table. Throws EngineError ("таблица не найдена",
    // "таблица повреждена", with the file's name) on a missing or damaged file.
    static std::unique_ptr<File> open(const QString& path, bool writable = false);

    // Creates a new empty table exactly at `path` (version 0x03, today's date,
    // code page Windows-1251 marked 0xC9, the descriptors, 0x0D, 0x1A).
    // Types: 'C' (length), 'N' (length, decimals), 'D' (length 8).
    static void create(const QString& path, const std::vector<FieldDesc>& fields);

    const QString& path() const { return m_path; }
    const std::vector<FieldDesc>& fields() const { return m_fields; }
    // Index of the field named `name` (letter case ignored), or -1.
    int fieldIndex(QStringView name) const;
    // "Поле не найдено: NAME (таблица FILE)": what a reader reports for a
    // field the table lacks.
    QString fieldNotFoundMessage(const QString& name) const;
    int recordLength() const { return m_recordLength; }

    // Number of whole records in the file, deleted ones included: the header's
    // count, or fewer when the file holds fewer whole records.
    quint32 recordCount() const { return m_recordCount; }
    // Reads the header's count again (another writer may have appended).
    void refresh();

    // The bytes of record `index` (0-based), recordLength() of them; the
    // pointer stays valid until the next call on this object.
    const char* record(quint32 index);
    static bool isDeleted(const char* record) { return record[0] == '*'; }

    // Field access on a record's bytes.
    bool isBlank(const char* record, int field) const;
    // The stored value: Null for a blank field, Text for C (and other types, as
    // their raw text), Number for N and F, Date for D. A stored text that does
    // not spell a number or a date is a ConversionError.
    Value value(const char* record, int field) const;
    // The text of a field without its padding (trailing spaces and NULs),
    // decoded; the raw text for numbers and dates.
    QString text(const char* record, int field) const;
    // The raw stored bytes of a field, padding included.
    QByteArrayView raw(const char* record, int field) const;

    // A text in the table's code page; empty when the code page lacks one of
    // its characters (nothing stored can then equal it).
    std::optional<QByteArray> encode(QStringView text) const;
    QString decode(QByteArrayView bytes) const;
    // One byte per character (not UTF-8): texts compare byte for byte.
    bool isSingleByte() const;
    // The code page's name as shown to people ("Windows-1251", "DOS 866").
    QString codePageName() const;
    // The converter name of the code page ("windows-1251", "IBM866", "UTF-8"):
    // two tables decode alike exactly when their names are equal.
    const QString& converterName() const;

    // A record of blanks, not deleted.
    QByteArray blankRecord() const;
    // Stores `value` into field `field` of the record bytes by the value forms
    // (texts cut to the width, numbers rounded to the decimals, halves to even).
    // Null leaves the field blank. Throws InvalidValueError naming the field,
    // for a text with a character the table's code page lacks too.
    void store(QByteArray& record, int field, const Value& value) const;

    // Appends a record (returns its index), rewrites one in place, marks one deleted.
    quint32 append(const QByteArray& record);
    // Appends several records at once (`records` holds whole records one after
    // another); returns the index of the first. For bulk loads.
    quint32 appendRecords(const QByteArray& records);
    void rewrite(quint32 index, const QByteArray& record);
    void markDeleted(quint32 index);

    class WriteLock;

private:
    File() = default;
    // Throws unless the file is open for writing; with `records`, unless
    // they are one record (a whole number of them, at least one, when
    // `several`).
    void checkWritable() const;
    void checkWritable(const QByteArray& records, bool several = false) const;
    void checkIndex(quint32 index) const;
    // The date of the last update and the record count, after a record write;
    // false when the write failed.
    bool writeHeaderAfterWrite(quint32 count);
    // Under the write lock, before anything is written: refuses a table whose
    // header and file disagree (checkCountAgrees) and makes the day's copy
    // of an own table (backup.h).
    void beforeWrite();
    // Writes `bytes` over the start of record `index` under the write lock.
    void writeInPlace(quint32 index, const QByteArray& bytes);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_path;
    std::vector<FieldDesc> m_fields;
    int m_recordLength = 0;
    quint32 m_recordCount = 0;
};

// The table's write lock held for one read-modify-write: find a record,
// compute, rewrite or append. Taking it waits for the other writers (ours
// and other programs', see dbf_lock.h) up to about three seconds, then
// throws an EngineError "таблица занята другой программой, запись не
// выполнена" naming the table. It is refused as well, before anything is
// written, where the file system refuses locks, where the header counts
// other records than the file holds, and where the day's copy of an own
// table cannot be made (File::beforeWrite). Once held, the file's record count is read
// again and no record read before is served from memory: a record another
// writer deleted meanwhile reads as deleted, one appended meanwhile is
// counted. append(), rewrite() and markDeleted() inside it do not take the
// lock again, and no other writer can come between the read and the write.
// Hold it for the moment of one row's work, never while waiting for the user.
//
//     {
//         const dbf::File::WriteLock held(*file);
//         const quint32 i = findCard(*file);       // reads file->record(...)
//         ... file->rewrite(i, record) or file->append(record) ...
//     }
//
// The file must be open for writing. The lock does not depend on the File
// object: any File object of the process on the same file reads and writes
// under it, and the lock stays until the WriteLock goes, even when those
// objects are closed meanwhile.
class File::WriteLock {
public:
    explicit WriteLock(File& file);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int m_fd = -1;  // a descriptor of its own for the lock
    std::unique_ptr<Lock> m_lock;
};

}  // namespace sklad::dbf
