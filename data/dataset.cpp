/*
 * Moves a cursor over the records selected from a DBF table, reads their fields and writes changes
 * back. The shared State holds the record numbers found so far in `matches`, which ensure()
 * extends on demand, and `current`, a zero-based index into them, or -1 for none; callers see
 * positions from 1. edit() or insert() fills a buffer, and post() writes it to the file. Moving
 * the cursor or closing drops a change that was not posted. Listeners learn of a new state through
 * changed().
 */
#include "dataset.h"

#include "dataset_state.h"

#include <algorithm>

namespace sklad {

Dataset::Dataset(QObject* parent) : QObject(parent), m_state(std::make_unique<State>()) {}

// Defined here, where State is a complete type, as its unique_ptr needs to delete it.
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

// On the last record `current` stays where it is and only `eof` is set, so that record can still
// be read. With `current` at 4 and five matches found, ensure(6) looks for a sixth before the end
// is declared.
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

// Has to find every match first, so on a large table it can cost far more than next().
qint64 Dataset::recordCount() const
{
    State& s = *m_state;
    if (!s.isOpen())
        return 0;
    s.ensureAll();
    return qint64(s.matches.size());
}

// 0 stands for no position: closed, inserting, or no current record (-1 + 1).
qint64 Dataset::recNo() const
{
    const State& s = *m_state;
    if (!s.isOpen() || s.mode == State::Mode::Insert)
        return 0;
    return s.current + 1;
}

// Out-of-range positions are clamped: 0 goes to the first record, and 50 in a result of 20 goes to
// `current` 19. An empty result ends at -1 with `eof` set.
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

// The index counts the selected columns, not the file's fields; `columns` maps one to the other.
// If a field is selected twice, its first column is returned.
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
    // The record being edited is read from the buffer, so values not yet posted are seen here;
    // every other position is read from the file.
    if (s.mode == State::Mode::Edit && position == s.current + 1)
        return s.storedValue(s.buffer.constData(), field, s.editIndex + 1);
    const quint32 record = s.matches[size_t(position - 1)];
    return s.storedValue(s.file->record(record), field, record + 1);
}

// A value that cannot be converted gives an empty text; other errors still reach the caller.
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
    // A second call must not refill the buffer, or the changes made so far would be lost.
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
    // A copy of the bytes: the file's record stays unchanged until post().
    s.buffer = QByteArray(rec, s.file->recordLength());
    s.editIndex = index;
    s.mode = State::Mode::Edit;
}

// `current` and `eof` are left alone, so cancel() returns to the record that was current before.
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
    // Asked before this object's own write, so that the answer concerns only the writes of others;
    // afterWrite() needs to know it.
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
    // Reached only after a successful write: if that throws, the mode and the buffer remain and
    // post() can be called again.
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
    // The new record is not in the file yet, so deleting it means dropping it.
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
    // False also when there is no current record.
    return rec && dbf::File::isDeleted(rec);
}

// ---- the write lock ----

Dataset::WriteLock::WriteLock(Dataset& dataset, Result result) : m_dataset(dataset)
{
    State& s = *dataset.m_state;
    s.requireOpen();
    s.dropEdit();
    s.ensureWritable();
    // Locked before the result is brought up to date, so no other writer can change the file in
    // between. If the selection throws, the member already built is destroyed and the lock goes
    // with it.
    m_lock = std::make_unique<dbf::File::WriteLock>(*s.file);
    if (result == Result::Select || !s.extend())
        select();
    else
        emit dataset.changed();
}

// Selects everything anew and moves to the first record; `m_selected` records that this was done,
// which the extend() path leaves untouched.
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

}  // namespace sklad
