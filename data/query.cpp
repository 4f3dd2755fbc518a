#include "query.h"

#include "dbf.h"
#include "dbf_text.h"
#include "errors.h"
#include "services.h"
#include "sql_filter.h"
#include "sql_parser.h"
#include "tables.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace sklad {

namespace {

// Every write made through a dataset bumps the generation of its file, so the
// other datasets open on the same file notice it even when the file's size
// and time stamp did not change.
std::map<QString, quint64>& generations()
{
    static std::map<QString, quint64> map;
    return map;
}

quint64 generationOf(const QString& key)
{
    const auto it = generations().find(key);
    return it == generations().end() ? 0 : it->second;
}

void bumpGeneration(const QString& key)
{
    ++generations()[key];
}

// A table name of a statement or a table object: a bare name (or a relative
// path) is taken in the program folder, never in the working directory.
QString tablePath(const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    return QDir::cleanPath(services().programFolder() + name);
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

constexpr quint32 ScanChunk = 4096;
constexpr qint64 MaxReadAhead = 4 << 20;

} // namespace

struct Dataset::State {
    enum class Mode { Browse, Edit, Insert };

    QString path;         // the table file as found on disk
    QString key;          // its canonical path, for the change registry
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
    QByteArray buffer;     // the record being edited or inserted
    quint32 editIndex = 0;

    // What the file looked like when the result was selected.
    quint64 generation = 0;
    qint64 size = -1;
    QDateTime modified;
    bool stale = false;    // a foreign change was seen while writing

    bool isOpen() const { return file != nullptr; }
    bool complete() const { return scanPos >= scanEnd; }
    QString tableName() const { return fileNameOf(path); }

    void requireOpen() const
    {
        if (!file)
            throw EngineError(QStringLiteral("Набор данных не открыт"));
    }

    void takeSnapshot()
    {
        generation = generationOf(key);
        const QFileInfo info(path);
        size = info.size();
        modified = info.lastModified();
    }

    bool changedOnDisk() const
    {
        if (generationOf(key) != generation)
            return true;
        const QFileInfo info(path);
        return info.size() != size || info.lastModified() != modified;
    }

    void mapColumns()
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

    // On failure the dataset keeps the file it had.
    void openFile(bool forWriting)
    {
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

    // Drops from the matches found from `from` on the records whose text
    // fails the test.
    void applyTest(size_t from)
    {
        if (!test)
            return;
        auto kept = matches.begin() + qsizetype(from);
        for (auto it = kept; it != matches.end(); ++it)
            if (test(file->text(file->record(*it), testField)))
                *kept++ = *it;
        matches.erase(kept, matches.end());
    }

    // Opens the table named in a statement or given to a table object and
    // stands on the first record of the result; on failure stays closed.
    void start(const QString& name, const QStringList& fields, const QString& text,
        const std::vector<sql::Comparison>& conditions, const std::map<QString, Value>& values,
        const QString& testName = QString(), const Query::TextTest& textTest = {})
    {
        try {
            const QString wanted = tablePath(name);
            path = dbf::File::resolve(wanted);
            if (path.isEmpty())
                throw EngineError(tables::notFoundMessage(wanted));
            const QString canonical = QFileInfo(path).canonicalFilePath();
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

    // Selects the result again from the file's present content.
    void select()
    {
        filter.reset();
        if (!where.empty()) {
            filter.emplace(*file, where, statement, [this](const QString& name) -> const Value* {
                auto it = params.find(name);
                if (it == params.end())
                    it = std::find_if(params.begin(), params.end(), [&](const auto& p) {
                        return p.first.compare(name, Qt::CaseInsensitive) == 0;
                    });
                return it == params.end() ? nullptr : &it->second;
            });
        }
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

    // Keeps the result, and takes in the records appended since it was
    // selected (they are found as the result is walked on), by the record
    // count the file gave last (the write lock reads it again). False, with
    // nothing changed, when the file now holds fewer records than the result
    // was selected from, or when another writer changed the file while this
    // dataset wrote outside a lock.
    bool extend()
    {
        // The records this dataset appended itself follow every record the
        // result had (post() finds them all first) and are in it already.
        // A foreign change seen during a write outside a lock may lie below
        // those records: then only a new selection finds it.
        const quint32 known = matches.empty() ? scanEnd : std::max(scanEnd, matches.back() + 1);
        if (stale || file->recordCount() < known)
            return false;
        dropReadAhead();
        if (known > scanEnd)
            scanPos = known;
        scanEnd = file->recordCount();
        stale = false;
        takeSnapshot();
        return true;
    }

    // Finds matching records until `count` are known or the file is scanned.
    // While a walk finds its records as it goes, the bytes of the records
    // just found are kept (the read-ahead), since the scan has by then moved
    // the file's own buffer past them.
    bool ensure(size_t count, bool readAhead = true)
    {
        // Without a filter every record is found: copying them all would cost
        // more than the file buffer's occasional second read.
        const bool keep = readAhead && filter && !test && qint64(file->recordLength()) * ScanChunk <= MaxReadAhead;
        while (matches.size() < count && !complete()) {
            const quint32 end = std::min(scanEnd, scanPos + ScanChunk);
            const size_t before = matches.size();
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
            scanPos = end;
            if (keep && matches.size() > before) {
                ahead.swap(fresh);
                aheadFirst = before;
                aheadCount = matches.size() - before;
            }
        }
        return matches.size() >= count;
    }

    void ensureAll() { ensure(std::numeric_limits<size_t>::max(), false); }

    void dropReadAhead()
    {
        ahead.clear();
        aheadCount = 0;
    }

    void toFirst()
    {
        current = ensure(1) ? 0 : -1;
        eof = current < 0;
    }

    // Opens the file anew and selects again when another writer changed it.
    void refreshIfChanged()
    {
        if (stale || changedOnDisk()) {
            openFile(writable);
            select();
        }
    }

    void ensureWritable()
    {
        if (writable)
            return;
        // Reopening for writing reads the record count afresh; the result's
        // record numbers stay valid since records are never moved.
        file = dbf::File::open(path, true);
        writable = true;
    }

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
            throw EngineError(QStringLiteral("Нет поля с номером %1 в результате (таблица %2)").arg(index).arg(tableName()));
        return columns[size_t(index)];
    }

    // After a write of our own: remember the file as it now is, unless a
    // foreign writer had changed it before, which the next first() picks up.
    void afterWrite(bool foreign)
    {
        dropReadAhead();
        bumpGeneration(key);
        takeSnapshot();
        if (foreign)
            stale = true;
    }

    // ---- field access for Field ----

    QString blankMessage(int field) const
    {
        const QString name = file->fields()[size_t(field)].name;
        if (mode == Mode::Insert)
            return QStringLiteral("Поле %1 таблицы %2 (новая запись) не заполнено").arg(name, tableName());
        if (current < 0)
            return QStringLiteral("Поле %1 таблицы %2 не заполнено: нет текущей записи").arg(name, tableName());
        return QStringLiteral("Поле %1 таблицы %2 (запись %3) не заполнено").arg(name, tableName()).arg(fileRecordNumber());
    }

    bool isBlank(int index)
    {
        const int field = column(index);
        const char* rec = record();
        return !rec || file->isBlank(rec, field);
    }

    // A value of another program's table that does not convert: the message
    // names the field, the table and the record (0: a new one), and shows
    // the value as the table's code page spells it.
    ConversionError notConverted(int field, quint32 recordNumber, const QString& shown, const QString& fault) const
    {
        const QString where = recordNumber ? QStringLiteral("запись %1").arg(recordNumber) : QStringLiteral("новая запись");
        return ConversionError(QStringLiteral("Поле %1 таблицы %2 (%3): значение «%4» %5.")
                                   .arg(file->fields()[size_t(field)].name, tableName(), where, shown, fault));
    }

    // The stored bytes of a field of record `rec` without their padding:
    // after a text, around a number or a date.
    QByteArrayView unpaddedBytes(const char* rec, int field) const
    {
        const QByteArrayView bytes = file->raw(rec, field);
        return file->fields()[size_t(field)].type == 'C' ? dbf::unpadded(bytes) : dbf::stripped(bytes);
    }

    // The stored value of a field of record `rec`; stored bytes that do not
    // spell a value of the field's type are a conversion error.
    Value storedValue(const char* rec, int field, quint32 recordNumber) const
    {
        try {
            return file->value(rec, field);
        } catch (const ConversionError&) {
            throw notConverted(field, recordNumber, file->decode(unpaddedBytes(rec, field)),
                               file->fields()[size_t(field)].type == 'D' ? QStringLiteral("не является датой")
                                                                         : QStringLiteral("не является числом"));
        }
    }

    // A value of the current record that the form asked for cannot take.
    ConversionError notConverted(int index, const Value& value, const QString& fault) const
    {
        return notConverted(column(index), fileRecordNumber(), forms::text(value), fault);
    }

    Value value(int index)
    {
        const int field = column(index);
        const char* rec = record();
        return rec ? storedValue(rec, field, fileRecordNumber()) : Value();
    }

    // The stored value of a field that must not be blank.
    Value filledValue(int index)
    {
        const int field = column(index);
        const char* rec = record();
        if (!rec || file->isBlank(rec, field))
            throw ConversionError(blankMessage(field));
        return storedValue(rec, field, fileRecordNumber());
    }

    char fieldType(int index) const
    {
        return file->fields()[size_t(column(index))].type;
    }

    QByteArrayView storedBytes(int index)
    {
        const int field = column(index);
        const char* rec = record();
        return rec ? unpaddedBytes(rec, field) : QByteArrayView();
    }

    QByteArrayView storedText(int index)
    {
        return fieldType(index) == 'C' ? storedBytes(index) : QByteArrayView();
    }

    void store(int index, const Value& value)
    {
        const int field = column(index);
        if (mode == Mode::Browse)
            throw EngineError(QStringLiteral("Запись таблицы %1 не открыта для правки: поле %2")
                                  .arg(tableName(), file->fields()[size_t(field)].name));
        file->store(buffer, field, value);
    }

    void reset()
    {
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
};

// ---- Field ----

QString Field::name() const
{
    return m_dataset->fieldName(m_index);
}

bool Field::isNull() const
{
    return m_dataset->m_state->isBlank(m_index);
}

Value Field::value() const
{
    return m_dataset->m_state->value(m_index);
}

char Field::type() const
{
    return m_dataset->m_state->fieldType(m_index);
}

QByteArrayView Field::storedText() const
{
    return m_dataset->m_state->storedText(m_index);
}

QByteArrayView Field::storedBytes() const
{
    return m_dataset->m_state->storedBytes(m_index);
}

QString Field::decode(QByteArrayView bytes) const
{
    const Dataset::State& s = *m_dataset->m_state;
    s.requireOpen();
    return s.file->decode(bytes);
}

QString Field::decodingKey() const
{
    const Dataset::State& s = *m_dataset->m_state;
    s.requireOpen();
    return s.file->converterName();
}

QString Field::asString() const
{
    return forms::text(m_dataset->m_state->filledValue(m_index));
}

// The reads below take a stored value in another form; one that the form
// cannot read is a conversion error naming the field, the table and the
// record.
qint64 Field::asInteger() const
{
    const Dataset::State& s = *m_dataset->m_state;
    const Value v = m_dataset->m_state->filledValue(m_index);
    switch (v.kind()) {
    case Value::Kind::Number:
        try {
            return forms::roundHalfEven(v.numberValue());
        } catch (const ConversionError&) {
            throw s.notConverted(m_index, v, QStringLiteral("не помещается в целое число"));
        }
    case Value::Kind::Text:
        // The text is read as a real number and rounded.
        try {
            return forms::roundHalfEven(forms::toReal(v.textValue()));
        } catch (const ConversionError&) {
        }
        try {
            return forms::toWhole(v.textValue());
        } catch (const ConversionError&) {
            throw s.notConverted(m_index, v, QStringLiteral("не является числом"));
        }
    default:
        // A date spells no number.
        throw s.notConverted(m_index, v, QStringLiteral("не является числом"));
    }
}

double Field::asFloat() const
{
    const Value v = m_dataset->m_state->filledValue(m_index);
    if (v.kind() == Value::Kind::Number)
        return v.numberValue();
    try {
        return forms::toReal(forms::text(v));
    } catch (const ConversionError&) {
        throw m_dataset->m_state->notConverted(m_index, v, QStringLiteral("не является числом"));
    }
}

QDate Field::asDate() const
{
    const Value v = m_dataset->m_state->filledValue(m_index);
    if (v.kind() == Value::Kind::Date)
        return v.dateValue();
    try {
        return forms::toDate(forms::text(v));
    } catch (const ConversionError&) {
        throw m_dataset->m_state->notConverted(m_index, v, QStringLiteral("не является датой"));
    }
}

void Field::setText(const QString& text)
{
    m_dataset->m_state->store(m_index, Value::text(text));
}

void Field::setNumber(double number)
{
    m_dataset->m_state->store(m_index, Value::number(number));
}

void Field::setDate(QDate date)
{
    m_dataset->m_state->store(m_index, date.isValid() ? Value::date(date) : Value());
}

void Field::setValue(const Value& value)
{
    m_dataset->m_state->store(m_index, value);
}

void Field::clear()
{
    m_dataset->m_state->store(m_index, Value());
}

// ---- Dataset ----

Dataset::Dataset(QObject* parent) : QObject(parent), m_state(std::make_unique<State>()) {}

Dataset::~Dataset() = default;

bool Dataset::isOpen() const
{
    return m_state->isOpen();
}

void Dataset::close()
{
    const bool wasOpen = m_state->isOpen();
    m_state->reset();
    if (wasOpen)
        emit changed();
}

void Dataset::first()
{
    State& s = *m_state;
    s.requireOpen();
    s.dropEdit();
    s.refreshIfChanged();
    s.toFirst();
    emit changed();
}

void Dataset::next()
{
    State& s = *m_state;
    s.requireOpen();
    s.dropEdit();
    if (s.current >= 0 && size_t(s.current) + 1 < s.matches.size())
        ++s.current;  // the usual step: the next record is already found
    else if (s.current >= 0 && s.ensure(size_t(s.current) + 2))
        ++s.current;
    else
        s.eof = true;
    emit changed();
}

bool Dataset::eof() const
{
    return !m_state->isOpen() || m_state->eof;
}

qint64 Dataset::recordCount() const
{
    State& s = *m_state;
    if (!s.isOpen())
        return 0;
    s.ensureAll();
    return qint64(s.matches.size());
}

qint64 Dataset::recNo() const
{
    const State& s = *m_state;
    if (!s.isOpen() || s.mode == State::Mode::Insert)
        return 0;
    return s.current + 1;
}

void Dataset::setRecNo(qint64 position)
{
    State& s = *m_state;
    s.requireOpen();
    s.dropEdit();
    position = std::max<qint64>(position, 1);
    s.ensure(size_t(position));
    if (s.matches.empty()) {
        s.current = -1;
        s.eof = true;
    } else {
        s.current = std::min<qint64>(position, qint64(s.matches.size())) - 1;
        s.eof = false;
    }
    emit changed();
}

int Dataset::fieldCount() const
{
    return int(m_state->columns.size());
}

Field Dataset::field(int index)
{
    m_state->column(index);
    return Field(this, index);
}

int Dataset::fieldIndex(const QString& name) const
{
    const State& s = *m_state;
    if (!s.isOpen())
        return -1;
    for (size_t i = 0; i < s.columns.size(); ++i)
        if (s.file->fields()[size_t(s.columns[i])].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString Dataset::fieldName(int index) const
{
    return m_state->file->fields()[size_t(m_state->column(index))].name;
}

Field Dataset::fieldByName(const QString& name)
{
    State& s = *m_state;
    s.requireOpen();
    const int index = fieldIndex(name);
    if (index < 0)
        throw EngineError(s.file->fieldNotFoundMessage(name));
    return Field(this, index);
}

Value Dataset::valueAt(qint64 position, int index)
{
    State& s = *m_state;
    const int field = s.column(index);
    if (position < 1 || !s.ensure(size_t(position)))
        return Value();
    if (s.mode == State::Mode::Edit && position == s.current + 1)
        return s.storedValue(s.buffer.constData(), field, s.editIndex + 1);
    const quint32 record = s.matches[size_t(position - 1)];
    return s.storedValue(s.file->record(record), field, record + 1);
}

QString Dataset::textAt(qint64 position, int index)
{
    try {
        return forms::text(valueAt(position, index));
    } catch (const ConversionError&) {
        return QString();
    }
}

QString Dataset::filePath() const
{
    return m_state->isOpen() ? m_state->path : QString();
}

bool Dataset::isEditing() const
{
    return m_state->mode != State::Mode::Browse;
}

void Dataset::edit()
{
    State& s = *m_state;
    s.requireOpen();
    if (s.mode != State::Mode::Browse)
        return;
    if (s.current < 0)
        throw EngineError(QStringLiteral("Нет текущей записи для правки: таблица %1").arg(s.tableName()));
    s.ensureWritable();
    // Another object may have written the file since the record was read:
    // start from the record as the file holds it now, or the post would put
    // that write back.
    if (s.changedOnDisk()) {
        s.file->refresh();
        s.dropReadAhead();
    }
    const quint32 index = s.matches[size_t(s.current)];
    const char* rec = s.file->record(index);
    // Written back, a record deleted since the result was selected would
    // hold the new values where no one sees them.
    if (dbf::File::isDeleted(rec))
        throw EngineError(QStringLiteral("Запись %1 таблицы %2 удалена другой программой или на другом рабочем месте; "
                                         "откройте данные заново")
                              .arg(index + 1)
                              .arg(s.tableName()));
    s.buffer = QByteArray(rec, s.file->recordLength());
    s.editIndex = index;
    s.mode = State::Mode::Edit;
}

void Dataset::insert()
{
    State& s = *m_state;
    s.requireOpen();
    s.dropEdit();
    s.ensureWritable();
    s.buffer = s.file->blankRecord();
    s.mode = State::Mode::Insert;
    emit changed();
}

void Dataset::post()
{
    State& s = *m_state;
    s.requireOpen();
    if (s.mode == State::Mode::Browse)
        return;
    const bool foreign = s.changedOnDisk();
    if (s.mode == State::Mode::Edit) {
        s.file->rewrite(s.editIndex, s.buffer);
    } else {
        // A new record joins the end of the result, after every record found.
        s.ensureAll();
        const quint32 index = s.file->append(s.buffer);
        s.matches.push_back(index);
        s.current = qint64(s.matches.size()) - 1;
        s.eof = false;
    }
    s.dropEdit();
    s.afterWrite(foreign);
    emit changed();
}

void Dataset::cancel()
{
    State& s = *m_state;
    if (s.mode == State::Mode::Browse)
        return;
    s.dropEdit();
    emit changed();
}

void Dataset::deleteRecord()
{
    State& s = *m_state;
    s.requireOpen();
    if (s.mode == State::Mode::Insert) {
        cancel();
        return;
    }
    s.dropEdit();
    if (s.current < 0)
        throw EngineError(QStringLiteral("Нет текущей записи для удаления: таблица %1").arg(s.tableName()));
    s.ensureWritable();
    const bool foreign = s.changedOnDisk();
    s.file->markDeleted(s.matches[size_t(s.current)]);
    s.matches.erase(s.matches.begin() + s.current);
    s.afterWrite(foreign);
    // Stand on the record that followed, or on the new last one.
    if (!s.ensure(size_t(s.current) + 1))
        s.current = qint64(s.matches.size()) - 1;
    s.eof = s.current < 0;
    emit changed();
}

bool Dataset::isDeleted()
{
    State& s = *m_state;
    s.requireOpen();
    if (s.mode == State::Mode::Insert)
        return false;
    const char* rec = s.record();
    return rec && dbf::File::isDeleted(rec);
}

// ---- the write lock ----

Dataset::WriteLock::WriteLock(Dataset& dataset, Result result) : m_dataset(dataset)
{
    State& s = *dataset.m_state;
    s.requireOpen();
    s.dropEdit();
    s.ensureWritable();
    m_lock = std::make_unique<dbf::File::WriteLock>(*s.file);
    if (result == Result::Select || !s.extend())
        select();
    else
        emit dataset.changed();
}

void Dataset::WriteLock::select()
{
    // The result as the file holds it now, which no other writer changes
    // until the lock goes.
    State& s = *m_dataset.m_state;
    s.dropEdit();
    s.select();
    s.toFirst();
    m_selected = true;
    emit m_dataset.changed();
}

Dataset::WriteLock::~WriteLock() = default;

// ---- Query ----

Query::Query(QObject* parent) : Dataset(parent) {}

Query::~Query() = default;

QString Query::quoted(const QString& text)
{
    return sql::quoted(text);
}

void Query::setSql(const QString& text)
{
    close();
    m_sql = text;
    m_testField.clear();
    m_test = nullptr;
}

void Query::setParam(const QString& name, const Value& value)
{
    QString key = name.startsWith(u':') ? name.mid(1) : name;
    m_params[key] = value;
}

void Query::setTextTest(const QString& field, TextTest test)
{
    close();
    m_testField = field;
    m_test = std::move(test);
}

void Query::prepare()
{
    sql::parse(m_sql);
}

void Query::open()
{
    close();
    const sql::Statement st = sql::parse(m_sql);
    if (st.kind != sql::Statement::Kind::Select)
        throw EngineError(QStringLiteral("Ошибка в запросе: CREATE TABLE не возвращает записей, его выполняют, а не открывают; запрос: «%1»").arg(m_sql));
    m_state->start(st.select.table, st.select.fields, m_sql, st.select.where, m_params, m_testField, m_test);
    emit changed();
}

void Query::execSql()
{
    close();
    const sql::Statement st = sql::parse(m_sql);
    if (st.kind != sql::Statement::Kind::CreateTable)
        throw EngineError(QStringLiteral("Ошибка в запросе: SELECT возвращает записи, его открывают, а не выполняют; запрос: «%1»").arg(m_sql));
    const QString path = tablePath(st.create.table);
    if (!dbf::File::resolve(path).isEmpty())
        throw EngineError(QStringLiteral("Файл %1: таблица уже существует").arg(QDir::toNativeSeparators(path)));
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        throw EngineError(QStringLiteral("Файл %1: нет папки для таблицы").arg(QDir::toNativeSeparators(path)));
    std::vector<dbf::FieldDesc> fields;
    for (const sql::ColumnDef& c : st.create.columns) {
        dbf::FieldDesc f;
        f.name = c.name;
        f.type = c.type;
        f.length = c.length;
        f.decimals = c.decimals;
        fields.push_back(f);
    }
    dbf::File::create(path, fields);
    bumpGeneration(QFileInfo(path).canonicalFilePath());
}

// ---- Table ----

Table::Table(QObject* parent) : Dataset(parent) {}

Table::~Table() = default;

void Table::open()
{
    close();
    m_state->start(m_path, {}, QString(), {}, {});
    emit changed();
}

bool Table::locate(const QString& field, const QString& text, bool prefix)
{
    State& s = *m_state;
    s.requireOpen();
    s.dropEdit();
    s.refreshIfChanged();
    const int fi = s.file->fieldIndex(field);
    if (fi < 0)
        throw EngineError(s.file->fieldNotFoundMessage(field));
    const dbf::FieldDesc& fd = s.file->fields()[size_t(fi)];

    // The padding of the stored text and of the given one does not count for
    // equality; a prefix is taken as given.
    const QString wanted = prefix ? text : dbf::unpadded(text).toString();
    const std::optional<QByteArray> encodedText = s.file->encode(wanted);
    const bool bytes = fd.type == 'C' && s.file->isSingleByte();
    if (bytes && !encodedText)
        return false;  // a character the code page lacks: no stored text holds it
    const QByteArray encoded = encodedText.value_or(QByteArray());

    for (size_t k = 0; s.ensure(k + 1); ++k) {
        const char* rec = s.file->record(s.matches[k]);
        bool hit;
        if (bytes) {
            const QByteArrayView stored = dbf::unpadded(s.file->raw(rec, fi));
            hit = prefix ? stored.startsWith(encoded) : stored == encoded;
        } else {
            QString stored;
            try {
                stored = forms::text(s.file->value(rec, fi));
            } catch (const ConversionError&) {
                continue;
            }
            hit = prefix ? stored.startsWith(wanted) : stored == wanted;
        }
        if (hit) {
            s.current = qint64(k);
            s.eof = false;
            emit changed();
            return true;
        }
    }
    return false;
}

} // namespace sklad
