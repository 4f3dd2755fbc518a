/*
 * Reads and writes one field of a dataset's current record. Apart from the name, each call goes by
 * field index to the state the dataset owns, so one Field follows the dataset from record to
 * record. The typed reads take the filled value first and convert it after; the setters all end in
 * the state's store().
 */
#include "dataset_state.h"

namespace sklad {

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
    // Must come before s.file is used, which the next line dereferences.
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
    // Taken outside the try blocks, so an error raised by filledValue() itself reaches the caller
    // as it is, not reworded by notConverted().
    const Value v = m_dataset->m_state->filledValue(m_index);
    switch (v.kind()) {
    case Value::Kind::Number:
        try {
            // A half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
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
        // Reached when the text reads as no real number or its rounding throws. Only if this
        // second reading fails too is the error reported.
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
        // Text and dates both come this way, a date by its text form.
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
        // A number is tried as well, through its text form, so the outcome depends on whether that
        // text spells a date.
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
    // An invalid QDate blanks the field, just as clear() does.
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

}  // namespace sklad
