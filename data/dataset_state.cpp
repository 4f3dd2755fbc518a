/*
 * Keeps the result behind a dataset's cursor as a list of record numbers that grows on demand, not
 * as a copy of the table. start() finds and opens the table, then select() sets the scan range
 * without scanning, and ensure() scans piece by piece and appends the matches whose bytes record()
 * gives to the value reads. Changes by others show when a snapshot of write generation, size and
 * time no longer fits the file; the generations are shared by the datasets of the process. Column
 * names and the test must be set before openFile(), and the file opened before select().
 */
#include "dataset_state.h"

#include "dbf_text.h"
#include "services.h"
#include "tables.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace sklad {

namespace datasets {

namespace {

std::map<QString, quint64>& generations()
{
    static std::map<QString, quint64> map;
    return map;
}

}  // namespace

quint64 generationOf(const QString& key)
{
    // Looked up with find() so that asking about a file does not add an entry; a file not yet
    // written to counts as generation 0.
    const auto it = generations().find(key);
    return it == generations().end() ? 0 : it->second;
}

void bumpGeneration(const QString& key)
{
    ++generations()[key];
}

QString tablePath(const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    // Folder and name are joined without a separator, so programFolder() has to end with one.
    return QDir::cleanPath(services().programFolder() + name);
}

}  // namespace datasets

using datasets::bumpGeneration;
using datasets::generationOf;
using datasets::tablePath;

namespace {

constexpr quint32 ScanChunk = 4096;
// 4 MiB. With pieces of 4096 records the read-ahead is used for records of up to 1024 bytes;
// longer ones are read again from the file.
constexpr qint64 MaxReadAhead = 4 << 20;

}  // namespace

QString Dataset::State::tableName() const
{
    return QFileInfo(path).fileName();
}

void Dataset::State::takeSnapshot()
{
    generation = generationOf(key);
    const QFileInfo info(path);
    size = info.size();
    modified = info.lastModified();
}

bool Dataset::State::changedOnDisk() const
{
    // Compared first: it needs no look at the disk and catches a write by another dataset that
    // left size and time alone.
    if (generationOf(key) != generation)
        return true;
    const QFileInfo info(path);
    return info.size() != size || info.lastModified() != modified;
}

// Maps result positions to table positions: for a table A, B, C and the names C, A the columns are
// 2, 0. It runs at each openFile(), since the positions belong to the file just opened.
void Dataset::State::mapColumns()
{
    columns.clear();
    if (columnNames.isEmpty()) {
        for (int i = 0; i < int(file->fields().size()); ++i)
            columns.push_back(i);
        return;
    }
    for (const QString& name : columnNames) {
        const int index = file->fieldIndex(name);
        if (index < 0)
            throw EngineError(file->fieldNotFoundMessage(name));
        columns.push_back(index);
    }
}

void Dataset::State::openFile(bool forWriting)
{
    // An open() that throws leaves the assignment undone, so the former file stays in place.
    file = dbf::File::open(path, forWriting);
    writable = forWriting;
    mapColumns();
    testField = -1;
    if (test) {
        testField = file->fieldIndex(testFieldName);
        if (testField < 0)
            throw EngineError(file->fieldNotFoundMessage(testFieldName));
    }
}

void Dataset::State::applyTest(size_t from)
{
    if (!test)
        return;
    // Compacts in place and keeps file order: with from = 1 and matches 3, 5, 8, where only 8
    // passes, 8 moves over 5 and the tail is cut, leaving 3, 8.
    auto kept = matches.begin() + qsizetype(from);
    for (auto it = kept; it != matches.end(); ++it)
        if (test(file->text(file->record(*it), testField)))
            *kept++ = *it;
    matches.erase(kept, matches.end());
}

void Dataset::State::start(const QString& name, const QStringList& fields, const QString& text,
                           const std::vector<sql::Comparison>& conditions, const std::map<QString, Value>& values,
                           const QString& testName, const Query::TextTest& textTest)
{
    try {
        const QString wanted = tablePath(name);
        path = dbf::File::resolve(wanted);
        if (path.isEmpty())
            throw EngineError(tables::notFoundMessage(wanted));
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // The canonical path gives one key to a file reached by different links, so its datasets
        // share a generation. It is empty when it cannot be determined; the found path then
        // serves.
        key = canonical.isEmpty() ? path : canonical;
        columnNames = fields;
        statement = text;
        where = conditions;
        params = values;
        testFieldName = testName;
        test = textTest;
        openFile(false);
        select();
        toFirst();
    } catch (...) {
        reset();
        throw;
    }
}

void Dataset::State::select()
{
    filter.reset();
    if (!where.empty()) {
        filter.emplace(*file, where, statement, [this](const QString& name) -> const Value* {
            // An exact match of the parameter name wins; only without one is letter case ignored.
            auto it = params.find(name);
            if (it == params.end())
                it = std::find_if(params.begin(), params.end(),
                                  [&](const auto& p) { return p.first.compare(name, Qt::CaseInsensitive) == 0; });
            return it == params.end() ? nullptr : &it->second;
        });
    }
    // Reads the record count again and drops the file's buffered records, so scanEnd and the later
    // scan reflect the present file.
    file->refresh();
    matches.clear();
    dropReadAhead();
    scanPos = 0;
    scanEnd = file->recordCount();
    current = -1;
    eof = true;
    mode = Mode::Browse;
    buffer.clear();
    stale = false;
    takeSnapshot();
}

bool Dataset::State::extend()
{
    // The records this dataset appended itself follow every record the
    // result had (post() finds them all first) and are in it already.
    // A foreign change seen during a write outside a lock may lie below
    // those records: then only a new selection finds it.
    const quint32 known = matches.empty() ? scanEnd : std::max(scanEnd, matches.back() + 1);
    if (stale || file->recordCount() < known)
        return false;
    dropReadAhead();
    // Skips the records this dataset appended itself, which would otherwise be listed twice. With
    // scanEnd 100 and an own record 100 in matches, known is 101 and the scan goes on from there.
    // If known equals scanEnd, an unfinished scan simply continues.
    if (known > scanEnd)
        scanPos = known;
    scanEnd = file->recordCount();
    stale = false;
    takeSnapshot();
    return true;
}

bool Dataset::State::ensure(size_t count, bool readAhead)
{
    // Without a filter every record is found: copying them all would cost
    // more than the file buffer's occasional second read.
    const bool keep = readAhead && filter && !test && qint64(file->recordLength()) * ScanChunk <= MaxReadAhead;
    while (matches.size() < count && !complete()) {
        const quint32 end = std::min(scanEnd, scanPos + ScanChunk);
        const size_t before = matches.size();
        // No bytes are kept when a test is set: applyTest() drops entries from matches, and the
        // bytes would no longer line up with them.
        QByteArray* into = keep ? &fresh : nullptr;
        fresh.clear();
        try {
            if (filter) {
                filter->scan(*file, scanPos, end, matches, into);
            } else {
                for (quint32 i = scanPos; i < end; ++i)
                    if (!dbf::File::isDeleted(file->record(i)))
                        matches.push_back(i);
            }
            applyTest(before);
        } catch (...) {
            // A read that failed halfway (a lock held by another program,
            // a file cut short): the piece is scanned again next time, so
            // the records found in it must not stay listed twice.
            matches.resize(before);
            throw;
        }
        // Moved on only after the whole piece succeeded, so a failed piece is scanned from its
        // start again.
        scanPos = end;
        // The read-ahead covers one piece: with 10 matches before and 3 found, it serves positions
        // 10 to 12. A piece without matches leaves the earlier one in use, still valid for its
        // positions.
        if (keep && matches.size() > before) {
            ahead.swap(fresh);
            aheadFirst = before;
            aheadCount = matches.size() - before;
        }
    }
    return matches.size() >= count;
}

void Dataset::State::toFirst()
{
    // Asks for one match only, so the scan stops after the first piece that has one.
    current = ensure(1) ? 0 : -1;
    eof = current < 0;
}

void Dataset::State::refreshIfChanged()
{
    if (stale || changedOnDisk()) {
        // Opened anew by path, not just refreshed, so a file put in place of the old one is picked
        // up with its own field layout. select() then drops an edit in progress.
        openFile(writable);
        select();
    }
}

void Dataset::State::ensureWritable()
{
    if (writable)
        return;
    // Reopening for writing reads the record count afresh; the result's
    // record numbers stay valid since records are never moved.
    file = dbf::File::open(path, true);
    writable = true;
}

void Dataset::State::afterWrite(bool foreign)
{
    dropReadAhead();
    // The bump must precede the snapshot: going from 4 to 5, this dataset remembers 5 and does not
    // take its own write for a foreign one, while another still holding 4 sees a change.
    bumpGeneration(key);
    takeSnapshot();
    // The new snapshot already includes the foreign change, so changedOnDisk() can no longer tell;
    // the flag carries it until the next select().
    if (foreign)
        stale = true;
}

QString Dataset::State::blankMessage(int field) const
{
    const QString name = file->fields()[size_t(field)].name;
    // Tested before current, because a new record is read from the buffer wherever the cursor
    // stands.
    if (mode == Mode::Insert)
        return QStringLiteral("Поле %1 таблицы %2 (новая запись) не заполнено").arg(name, tableName());
    if (current < 0)
        return QStringLiteral("Поле %1 таблицы %2 не заполнено: нет текущей записи").arg(name, tableName());
    return QStringLiteral("Поле %1 таблицы %2 (запись %3) не заполнено").arg(name, tableName()).arg(fileRecordNumber());
}

ConversionError Dataset::State::notConverted(int field, quint32 recordNumber, const QString& shown,
                                             const QString& fault) const
{
    const QString where = recordNumber ? QStringLiteral("запись %1").arg(recordNumber) : QStringLiteral("новая запись");
    // All five texts go into one arg() call, so a stored value such as "5%1" is not taken for a
    // place marker.
    return ConversionError(QStringLiteral("Поле %1 таблицы %2 (%3): значение «%4» %5.")
                               .arg(file->fields()[size_t(field)].name, tableName(), where, shown, fault));
}

Value Dataset::State::storedValue(const char* rec, int field, quint32 recordNumber) const
{
    try {
        // The parser's own error knows neither field nor record, so it is replaced: a date field
        // holding 20240231 is reported with its name, table and record number.
        return file->value(rec, field);
    } catch (const ConversionError&) {
        throw notConverted(field, recordNumber, file->decode(unpaddedBytes(rec, field)),
                           file->fields()[size_t(field)].type == 'D' ? QStringLiteral("не является датой")
                                                                     : QStringLiteral("не является числом"));
    }
}

ConversionError Dataset::State::notConverted(int index, const Value& value, const QString& fault) const
{
    // Takes a position in the result, while the overload it calls takes a table field index;
    // column() converts and checks the range.
    return notConverted(column(index), fileRecordNumber(), forms::text(value), fault);
}

Value Dataset::State::value(int index)
{
    const int field = column(index);
    const char* rec = record();
    return rec ? storedValue(rec, field, fileRecordNumber()) : Value();
}

Value Dataset::State::filledValue(int index)
{
    // Comes before record(), since column() refuses a closed dataset and record() uses the file
    // unchecked.
    const int field = column(index);
    const char* rec = record();
    if (!rec || file->isBlank(rec, field))
        throw ConversionError(blankMessage(field));
    return storedValue(rec, field, fileRecordNumber());
}

void Dataset::State::store(int index, const Value& value)
{
    const int field = column(index);
    if (mode == Mode::Browse)
        throw EngineError(QStringLiteral("Запись таблицы %1 не открыта для правки: поле %2")
                              .arg(tableName(), file->fields()[size_t(field)].name));
    // Changes the buffer only; the file stays as it was until the record is written.
    file->store(buffer, field, value);
}

void Dataset::State::reset()
{
    // Closes the file. The path, the statement and its parameters stay, but isOpen() is false from
    // here on.
    file.reset();
    writable = false;
    columns.clear();
    filter.reset();
    matches.clear();
    matches.shrink_to_fit();
    dropReadAhead();
    fresh = QByteArray();
    ahead = QByteArray();
    scanPos = scanEnd = 0;
    current = -1;
    eof = true;
    dropEdit();
    stale = false;
}

}  // namespace sklad
