#pragma once

// What a dataset holds behind its cursor: the open file, the selected result
// and the record being edited. Private to the data objects' sources
// (dataset.cpp, field.cpp, query.cpp, table.cpp, dataset_state.cpp). The
// small accessors that a walk calls for every record are defined here, so
// that they inline into the field reads of field.cpp.
#include "dbf.h"
#include "dbf_text.h"
#include "errors.h"
#include "query.h"
#include "sql_filter.h"
#include "value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sklad {

namespace datasets {

// Every write made through a dataset bumps the generation of its file, so the
// other datasets open on the same file notice it even when the file's size
// and time stamp did not change. `key` is the file's canonical path.
quint64 generationOf(const QString& key);
void bumpGeneration(const QString& key);

// A table name of a statement or a table object: a bare name (or a relative
// path) is taken in the program folder, never in the working directory.
QString tablePath(const QString& name);

}  // namespace datasets

struct Dataset::State {
    enum class Mode { Browse, Edit, Insert };

    QString path;  // the table file as found on disk
    QString key;   // its canonical path, for the change registry
    std::unique_ptr<dbf::File> file;
    bool writable = false;

    // The result's fields by table field index, and their names for a reopen.
    std::vector<int> columns;
    QStringList columnNames;  // empty for every field of the table

    // How the result is selected, kept so that it can be run again.
    QString statement;
    std::vector<sql::Comparison> where;
    std::map<QString, Value> params;
    std::optional<sql::Filter> filter;
    // A test of one field's text that the result's records pass besides.
    QString testFieldName;
    Query::TextTest test;
    int testField = -1;

    // The result: numbers of matching records (0-based, in file order), found
    // lazily from scanPos up to scanEnd, the record count at selection time.
    std::vector<quint32> matches;
    quint32 scanPos = 0;
    quint32 scanEnd = 0;
    qint64 current = -1;  // index into matches; -1 on an empty result
    bool eof = true;

    // The read-ahead: bytes of the records matches[aheadFirst...] as found.
    QByteArray ahead;
    QByteArray fresh;
    size_t aheadFirst = 0;
    size_t aheadCount = 0;

    Mode mode = Mode::Browse;
    QByteArray buffer;  // the record being edited or inserted
    quint32 editIndex = 0;

    // What the file looked like when the result was selected.
    quint64 generation = 0;
    qint64 size = -1;
    QDateTime modified;
    bool stale = false;  // a foreign change was seen while writing

    bool isOpen() const { return file != nullptr; }
    bool complete() const { return scanPos >= scanEnd; }
    QString tableName() const;  // the file name of the table

    void requireOpen() const
    {
        if (!file)
            throw EngineError(QStringLiteral("Набор данных не открыт"));
    }

    void takeSnapshot();
    bool changedOnDisk() const;
    void mapColumns();

    // On failure the dataset keeps the file it had.
    void openFile(bool forWriting);

    // Drops from the matches found from `from` on the records whose text
    // fails the test.
    void applyTest(size_t from);

    // Opens the table named in a statement or given to a table object and
    // stands on the first record of the result; on failure stays closed.
    void start(const QString& name, const QStringList& fields, const QString& text,
               const std::vector<sql::Comparison>& conditions, const std::map<QString, Value>& values,
               const QString& testName = QString(), const Query::TextTest& textTest = {});

    // Selects the result again from the file's present content.
    void select();

    // Keeps the result, and takes in the records appended since it was
    // selected (they are found as the result is walked on), by the record
    // count the file gave last (the write lock reads it again). False, with
    // nothing changed, when the file now holds fewer records than the result
    // was selected from, or when another writer changed the file while this
    // dataset wrote outside a lock.
    bool extend();

    // Finds matching records until `count` are known or the file is scanned.
    // While a walk finds its records as it goes, the bytes of the records
    // just found are kept (the read-ahead), since the scan has by then moved
    // the file's own buffer past them.
    bool ensure(size_t count, bool readAhead = true);

    void ensureAll() { ensure(std::numeric_limits<size_t>::max(), false); }

    void dropReadAhead()
    {
        ahead.clear();
        aheadCount = 0;
    }

    void toFirst();

    // Opens the file anew and selects again when another writer changed it.
    void refreshIfChanged();

    void ensureWritable();

    void dropEdit()
    {
        if (mode == Mode::Browse)
            return;
        mode = Mode::Browse;
        buffer.clear();
    }

    // The bytes of the current record: the edit buffer while editing.
    const char* record()
    {
        if (mode != Mode::Browse)
            return buffer.constData();
        if (current < 0)
            return nullptr;
        const size_t at = size_t(current);
        if (at >= aheadFirst && at - aheadFirst < aheadCount)
            return ahead.constData() + qint64(at - aheadFirst) * file->recordLength();
        return file->record(matches[at]);
    }

    // 1-based number of the current record in the file, 0 for a new one.
    quint32 fileRecordNumber() const
    {
        if (mode == Mode::Insert || current < 0)
            return 0;
        return (mode == Mode::Edit ? editIndex : matches[size_t(current)]) + 1;
    }

    int column(int index) const
    {
        requireOpen();
        if (index < 0 || index >= int(columns.size()))
            throw EngineError(
                QStringLiteral("Нет поля с номером %1 в результате (таблица %2)").arg(index).arg(tableName()));
        return columns[size_t(index)];
    }

    // After a write of our own: remember the file as it now is, unless a
    // foreign writer had changed it before, which the next first() picks up.
    void afterWrite(bool foreign);

    // ---- field access for Field ----

    QString blankMessage(int field) const;

    bool isBlank(int index)
    {
        const int field = column(index);
        const char* rec = record();
        return !rec || file->isBlank(rec, field);
    }

    // A value of another program's table that does not convert: the message
    // names the field, the table and the record (0: a new one), and shows
    // the value as the table's code page spells it.
    ConversionError notConverted(int field, quint32 recordNumber, const QString& shown, const QString& fault) const;

    // The stored bytes of a field of record `rec` without their padding:
    // after a text, around a number or a date.
    QByteArrayView unpaddedBytes(const char* rec, int field) const
    {
        const QByteArrayView bytes = file->raw(rec, field);
        return file->fields()[size_t(field)].type == 'C' ? dbf::unpadded(bytes) : dbf::stripped(bytes);
    }

    // The stored value of a field of record `rec`; stored bytes that do not
    // spell a value of the field's type are a conversion error.
    Value storedValue(const char* rec, int field, quint32 recordNumber) const;

    // A value of the current record that the form asked for cannot take.
    ConversionError notConverted(int index, const Value& value, const QString& fault) const;

    Value value(int index);

    // The stored value of a field that must not be blank.
    Value filledValue(int index);

    char fieldType(int index) const { return file->fields()[size_t(column(index))].type; }

    QByteArrayView storedBytes(int index)
    {
        const int field = column(index);
        const char* rec = record();
        return rec ? unpaddedBytes(rec, field) : QByteArrayView();
    }

    QByteArrayView storedText(int index) { return fieldType(index) == 'C' ? storedBytes(index) : QByteArrayView(); }

    void store(int index, const Value& value);
    void reset();
};

}  // namespace sklad
