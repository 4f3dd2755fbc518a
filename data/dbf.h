#pragma once

#include "value.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <exception>
#include <memory>
#include <vector>

namespace sklad::dbf {

// One field descriptor of a table.
struct FieldDesc {
    QString name;      // upper-case as stored, at most 10 characters
    char type = 'C';   // 'C', 'N', 'F', 'D' or any other letter (carried as raw text)
    int length = 0;    // width in bytes
    int decimals = 0;  // digits after the point (N and F)
    int offset = 0;    // position in the record, the deletion flag being byte 0
};

// The descriptor of a field to create: `name` in ASCII, the offset left to the
// table.
inline FieldDesc field(const char* name, char type, int length, int decimals = 0)
{
    return FieldDesc{QString::fromLatin1(name), type, length, decimals, 0};
}

// Where a field's text lies in a RowText.
struct TextSpan {
    int start = 0;
    int length = -1;  // -1: blank
};

// The texts of every field of one record, read at once by File::readRow
// the way TextScan reads many (TextScan is the fast way to read a whole
// table). One object is reused from record to record; its texts stay valid
// until the next read.
class RowText {
public:
    // The text of field `k` by the value forms, as asText gives it; a null
    // view for a blank field.
    QStringView field(int k) const
    {
        const TextSpan& s = m_spans[size_t(k)];
        return s.length < 0 ? QStringView() : QStringView(m_text.data() + s.start, s.length);
    }
    bool isBlank(int k) const { return m_spans[size_t(k)].length < 0; }
    int fieldCount() const { return int(m_spans.size()); }

private:
    friend class File;
    std::vector<char16_t> m_text;
    std::vector<TextSpan> m_spans;
};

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
    // The text of a C field without its padding (trailing spaces and NULs).
    QString text(const char* record, int field) const;
    // The field read as text by the value forms: C without its padding, N in
    // the shortest general form, D in the user's short date form, other types
    // as their raw text. A null QString for a blank field; a stored text that
    // does not spell a number or a date is a ConversionError. Faster than
    // value() followed by a conversion (no double round trip for plain numbers).
    QString asText(const char* record, int field) const;
    // The same appended to `out`; false (nothing appended) for a blank field.
    // Reusing one `out` for many fields avoids an allocation per field: the
    // fast way to read a whole table as text.
    bool appendText(const char* record, int field, QString& out) const;
    // The fastest form: the text written to `out`, which has room for
    // textCapacity(field) code units; returns its length, or -1 for a blank field.
    int textInto(const char* record, int field, char16_t* out) const;
    int textCapacity(int field) const;
    // Every field of the record as text into `row` (the texts asText gives,
    // field after field). A field that cannot be read throws its
    // ConversionError, as asText would, the fields before it being read.
    void readRow(const char* record, RowText& row) const;
    // The raw stored bytes of a field, padding included.
    QByteArrayView raw(const char* record, int field) const;

    // Texts in the table's code page; characters it lacks become '?'.
    QByteArray encode(QStringView text) const;
    QString decode(QByteArrayView bytes) const;

    // A record of blanks, not deleted.
    QByteArray blankRecord() const;
    // Stores `value` into field `field` of the record bytes by the value forms
    // (texts cut to the width, numbers rounded to the decimals, halves to even).
    // Null leaves the field blank. Throws InvalidValueError naming the field.
    void store(QByteArray& record, int field, const Value& value) const;

    // Appends a record (returns its index), rewrites one in place, marks one deleted.
    quint32 append(const QByteArray& record);
    // Appends several records at once (`records` holds whole records one after
    // another); returns the index of the first. For bulk loads.
    quint32 appendRecords(const QByteArray& records);
    void rewrite(quint32 index, const QByteArray& record);
    void markDeleted(quint32 index);

private:
    friend class TextScan;
    File() = default;
    void checkWritable(const QByteArray& record) const;
    void planRows();
    // The texts of `rows` records, field after field over all the rows, into
    // `text` (grown as needed) and `spans` (rows × fields). Returns the rows
    // read: all of them, or those before the first record that cannot be
    // read, its refusal (the first failing field's) then in `error`.
    int textsOfRows(const char* const* records, int rows, std::vector<char16_t>& text, TextSpan* spans,
                    std::exception_ptr& error) const;
    // The live records among `count` records (their bytes one after another,
    // the first being record `first`) read as texts, field after field over
    // all the rows: `index` gets their record numbers, `spans` rows × fields
    // spans into `text`. Returns the rows read: all of them, or those before
    // the first record that cannot be read, its refusal then in `error`.
    int readRows(const char* records, quint32 count, quint32 first, std::vector<char16_t>& text,
                 std::vector<TextSpan>& spans, std::vector<quint32>& index, std::exception_ptr& error) const;
    // Reads `count` whole records from `first` on into `buffer` under the
    // table's shared lock; returns how many whole records were read (at
    // least one). Throws EngineError on a read error or a file cut short.
    quint32 readRecords(quint32 first, quint32 count, char* buffer) const;
    // The date of the last update and the record count, after a record write.
    void writeHeaderAfterWrite(quint32 count);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_path;
    std::vector<FieldDesc> m_fields;
    int m_recordLength = 0;
    quint32 m_recordCount = 0;
};

} // namespace sklad::dbf
