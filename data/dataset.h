#pragma once

#include "dbf.h"
#include "value.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <memory>

namespace sklad {

class Dataset;

// Accessor to one field of a dataset's current record, by the value forms.
// Reads of a blank field are ConversionErrors; writes go into the record buffer
// (edit or insert mode) and reach the file on post().
class Field {
public:
    Field(Dataset* dataset, int index) : m_dataset(dataset), m_index(index) {}

    QString name() const;
    bool isNull() const;
    QString asString() const;  // text form (C: without padding, N: general form, D: short date)
    qint64 asInteger() const;  // whole number (N rounded half to even, C: the number it spells)
    double asFloat() const;    // real number
    QDate asDate() const;
    Value value() const;  // Null when blank

    // The dBASE type letter of the field ('C', 'N', 'F', 'D' or another).
    char type() const;
    // For a C field: its stored bytes in the current record without the
    // spaces and NULs that pad it, valid until the dataset moves. asString()
    // is their decoding by decode(); an empty view is a blank field (or no
    // current record). Lets a walk over many records tell equal texts by
    // their bytes and decode each distinct one once. Empty for the other
    // types: read them with asString().
    QByteArrayView storedText() const;
    // The stored bytes of the field in the current record, of any type,
    // without their padding (after a text, around a number or a date), valid
    // until the dataset moves. Equal bytes of one field read as equal
    // values, so a walk over many records can convert each distinct byte
    // string once.
    QByteArrayView storedBytes() const;
    // Bytes in the code page of the field's table as text.
    QString decode(QByteArrayView bytes) const;
    // The name of the code page of the field's table: the fields of two
    // tables have the same key exactly when their tables decode every byte
    // string alike, so texts decoded once for one of them hold for the other.
    QString decodingKey() const;

    void setText(const QString& text);
    void setNumber(double number);
    void setDate(QDate date);
    void setValue(const Value& value);  // Null leaves the field blank
    void clear();

private:
    Dataset* m_dataset;
    int m_index;
};

// What a query and a table have in common: a cursor over records of one table.
// Emits changed() whenever it opens, closes, moves or its records change, so a
// data grid can follow it.
class Dataset : public QObject {
    Q_OBJECT
public:
    explicit Dataset(QObject* parent = nullptr);
    ~Dataset() override;

    bool isOpen() const;
    void close();

    void first();
    void next();
    bool eof() const;  // at end: empty result, or next() from the last record
    qint64 recordCount() const;
    qint64 recNo() const;  // 1-based position of the current record
    void setRecNo(qint64 position);

    int fieldCount() const;
    Field field(int index);
    Field fieldByName(const QString& name);     // EngineError "Поле не найдено" naming the field
    int fieldIndex(const QString& name) const;  // -1 when the result has no such field
    QString fieldName(int index) const;

    // Reads a field of the record at `position` (1-based) without moving the
    // current record and without emitting changed(), for a grid that draws
    // rows. Null for a blank field or a position outside the result.
    Value valueAt(qint64 position, int index);
    // The same as text by the value forms; empty for a blank field or a
    // value that cannot be read.
    QString textAt(qint64 position, int index);

    // The table file the dataset reads (empty while closed).
    QString filePath() const;
    bool isEditing() const;  // in edit or insert mode

    void edit();    // current record into edit mode
    void insert();  // a new blank record (appended on post)
    void post();    // writes the edited or inserted record to the file
    void cancel();
    void deleteRecord();  // marks the current record deleted in the file
    // Whether the current record is marked deleted as the file held it when
    // it was read: one that another writer deleted after the result was
    // selected (see WriteLock's Extend). False on a new record.
    bool isDeleted();

    class WriteLock;

signals:
    void changed();

protected:
    struct State;
    std::unique_ptr<State> m_state;
    friend class Field;
};

// The table's write lock for one read-modify-write through a dataset (see
// dbf::File::WriteLock): taking it waits for the other writers, then brings
// the result up to the file as it is under the lock. locate(), edit(),
// post(), insert() and deleteRecord() inside it read and write under the
// lock without taking it again; no other writer comes between them. Hold it
// for one row's work:
//
//     {
//         const Dataset::WriteLock held(table);
//         if (table.locate(field::NCHTO, name)) { table.edit(); ...; table.post(); }
//         else { table.insert(); ...; table.post(); }
//     }
//
// Select (the default) selects the result again and stands on its first
// record, so a record deleted meanwhile is no longer in it and one appended
// meanwhile is. Extend keeps the result as it was, its positions and current
// record included, and adds the records appended since at its end: a caller
// that looked records up by position before taking the lock catches up with
// the new ones only, and reads each record it found again, since every
// record read under the lock comes from the file as it is now. A record of
// the result that another writer deleted meanwhile then reads as deleted
// (isDeleted()); edit() refuses it. A file grown shorter than the result
// (cut by another program) is selected again even under Extend: selected()
// tells, and the positions known before no longer hold.
//
// The dataset must be open; it is made writable first.
class Dataset::WriteLock {
public:
    enum class Result { Select, Extend };
    explicit WriteLock(Dataset& dataset, Result result = Result::Select);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    // Whether the result was selected again under the lock.
    bool selected() const { return m_selected; }
    // Selects the result again under the lock held, as Select does.
    void select();

private:
    Dataset& m_dataset;
    std::unique_ptr<dbf::File::WriteLock> m_lock;
    bool m_selected = false;
};

}  // namespace sklad
