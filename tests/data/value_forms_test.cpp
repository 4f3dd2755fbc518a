// The value forms: what a field gives when read as text, whole or real number,
// and what a text or number becomes when written into a field.
#include "data/dbf.h"
#include "data/digits.h"
#include "data/errors.h"
#include "data/value.h"
#include "support/testing.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace sklad;

namespace {

// Drives the conversions between stored field bytes, values and texts, mostly from one table of
// cases. A case goes through run(), which either calls a conversion directly or builds a table of
// one field and one record on disk, opens it again and reads the field back; the text or error
// message that comes out is compared with the expected one. The expected texts take the Russian
// settings for granted, so a test that changes the shared regional settings or the locale
// variables has to put them back before it ends. The later tests check the general form against a
// rounding worked out separately, and the digit helpers on their own.
enum class Op {
    ReadText,   // the stored bytes read as text (null for a blank field)
    ReadWhole,  // the stored number rounded to a whole one
    ReadReal,   // the stored number
    Write,      // a text (input) or a number (number) written into the field
    WriteNull,  // no value written into the field
    General,    // forms::general(number)
    ToWhole,    // forms::toWhole(input)
    ToReal,     // forms::toReal(input)
    ToDate,     // forms::toDate(input), shown in the short date form
    Round,      // forms::roundHalfEven(number)
};

// Blank is kept apart from Ok so that a null text cannot pass for an empty one. Invalid comes from
// an InvalidValueError, Conversion from a ConversionError.
enum class Outcome { Ok, Blank, Conversion, Invalid };

// Which members count depends on op, and the ones not used hold nullptr or 0. A row that expects a
// blank or an error must name its outcome, since the default is Ok.
struct FormCase {
    const char* title;
    Op op;
    // nullptr for the operations that work without a table; parseField must not be given one of
    // those.
    const char* field;     // "C 50", "N 12,2", "D"; the field is named F
    // For Write, nullptr means that number is written instead. An empty text is a case of its own
    // and must be spelled "", as in the rows where it is refused by a number or date field.
    const char* input;     // stored bytes for reads (padded with spaces to the width), or a text
    double number;         // for writes of numbers, General and Round
    // Must not be nullptr unless the outcome is Blank, because TableOfCases builds a std::string
    // from it.
    const char* expected;  // the result; the stored bytes for writes; the message for errors
    Outcome outcome = Outcome::Ok;
};

// Ties in writes are judged on the decimal digits, not on the binary value. 2.675 is held as
// slightly less than 2.675, yet its row expects 2.68: the digits 2675 end in a tie, and the odd 7
// goes up to the even 8. 12.345 stays at 12.34 because 4 is already even. Reads as a whole number
// follow the same rule: 12.50 gives 12 and 13.50 gives 14.
const FormCase kCases[] = {
    // Reads from N fields.
    {"price 12.50 reads as 12,5", Op::ReadText, "N 12,2", "       12.50", 0, "12,5"},
    {"price 12.50 as whole is 12", Op::ReadWhole, "N 12,2", "       12.50", 0, "12"},
    {"price 13.50 as whole is 14", Op::ReadWhole, "N 12,2", "       13.50", 0, "14"},
    {"-2.50 as whole is -2", Op::ReadWhole, "N 12,2", "       -2.50", 0, "-2"},
    {"12.51 as whole is 13", Op::ReadWhole, "N 12,2", "       12.51", 0, "13"},
    {"quantity 3 reads as 3", Op::ReadText, "N 5,0", "    3", 0, "3"},
    {"weight 0.100 reads as 0,1", Op::ReadText, "N 10,3", "     0.100", 0, "0,1"},
    {"0.30000000000000004 reads as 0,3", Op::ReadText, "N 20,15", "0.30000000000000004", 0, "0,3"},
    {"17 digits read with 15 significant", Op::ReadText, "N 20,0", "   12345678901234567", 0, "12345678901234600"},
    {"negative zero reads as 0", Op::ReadText, "N 6,2", " -0.00", 0, "0"},
    {"leading zeros dropped", Op::ReadText, "N 8,3", "0012.050", 0, "12,05"},
    {"decimal comma of other writers", Op::ReadText, "N 12,2", "     1234,57", 0, "1234,57"},
    {"real read of 12.50", Op::ReadReal, "N 12,2", "       12.50", 0, "12.5"},
    {"all spaces is blank", Op::ReadText, "N 12,2", "", 0, "", Outcome::Blank},
    {"all stars is blank", Op::ReadText, "N 5,0", "*****", 0, "", Outcome::Blank},
    {"NUL bytes are blank", Op::ReadText, "N 5,0", "\\0\\0\\0\\0\\0", 0, "", Outcome::Blank},
    {"a blank read as whole is blank", Op::ReadWhole, "N 5,0", "", 0, "", Outcome::Blank},
    {"letters in a number field", Op::ReadText, "N 5,0", "  abc", 0, "'abc' is not a valid floating point value",
     Outcome::Conversion},
    // Reads from D and C fields.
    {"date in the short date form", Op::ReadText, "D", "20240315", 0, "15.03.2024"},
    {"00000000 date is blank", Op::ReadText, "D", "00000000", 0, "", Outcome::Blank},
    {"spaces date is blank", Op::ReadText, "D", "", 0, "", Outcome::Blank},
    {"impossible stored date", Op::ReadText, "D", "20240231", 0, "'20240231' is not a valid date", Outcome::Conversion},
    {"text without its padding", Op::ReadText, "C 20", "Болт М8х20  \\0\\0", 0, "Болт М8х20"},
    {"leading spaces of a text stay", Op::ReadText, "C 6", "  16", 0, "  16"},
    {"blank text", Op::ReadText, "C 6", "", 0, "", Outcome::Blank},

    // Writes into C fields: cut to the width.
    {"51-character name cut to 50", Op::Write, "C 50", "АБВГ.301125.002 Кронштейн крепления двигателя левыX", 0,
     "АБВГ.301125.002 Кронштейн крепления двигателя левы"},
    {"5-digit note number cut to 4", Op::Write, "C 4", "12345", 0, "1234"},
    {"number into a text field cut", Op::Write, "C 4", nullptr, 12345, "1234"},
    {"number into a text field in general form", Op::Write, "C 6", nullptr, 12.5, "12,5  "},
    {"a character outside the code page is refused, naming the field", Op::Write, "C 4", "a中b", 0,
     "Недопустимое значение 'a中b' для поля F: знака «中» нет в кодовой странице таблицы (Windows-1251), "
     "такой текст в неё не записать",
     Outcome::Invalid},
    {"a character outside the code page beyond the width is cut off", Op::Write, "C 4", "abcd中", 0, "abcd"},
    {"no value leaves a text blank", Op::WriteNull, "C 4", nullptr, 0, "    "},
    // Writes into N fields: right-aligned, '.' point, rounded half to even on the decimal digits.
    {"12.345 into N 12,2 is 12.34", Op::Write, "N 12,2", nullptr, 12.345, "       12.34"},
    {"12.355 into N 12,2 is 12.36", Op::Write, "N 12,2", nullptr, 12.355, "       12.36"},
    {"2.675 into N 12,2 is 2.68", Op::Write, "N 12,2", nullptr, 2.675, "        2.68"},
    {"0.125 into N 5,2 is 0.12", Op::Write, "N 5,2", nullptr, 0.125, " 0.12"},
    {"12.3451 into N 12,2 is 12.35", Op::Write, "N 12,2", nullptr, 12.3451, "       12.35"},
    {"2.5 into N 5,0 is 2", Op::Write, "N 5,0", nullptr, 2.5, "    2"},
    {"3.5 into N 5,0 is 4", Op::Write, "N 5,0", nullptr, 3.5, "    4"},
    {"-2.5 into N 5,0 is -2", Op::Write, "N 5,0", nullptr, -2.5, "   -2"},
    {"-0.001 into N 6,2 has no minus", Op::Write, "N 6,2", nullptr, -0.001, "  0.00"},
    {"9.995 carries into the whole part", Op::Write, "N 6,2", nullptr, 9.995, " 10.00"},
    {"text with the decimal comma", Op::Write, "N 12,2", "12,5", 0, "       12.50"},
    {"six digits do not fit N 5", Op::Write, "N 5,0", nullptr, 123456, "Значение 123456 не помещается в поле F",
     Outcome::Invalid},
    {"carry past the width does not fit", Op::Write, "N 5,2", nullptr, 99.995, "Значение 99,995 не помещается в поле F",
     Outcome::Invalid},
    {"letters into a number field", Op::Write, "N 5,0", "abc", 0, "Недопустимое значение 'abc' для поля F",
     Outcome::Invalid},
    {"empty text into a number field", Op::Write, "N 5,0", "", 0, "Недопустимое значение '' для поля F",
     Outcome::Invalid},
    {"decimal point with Russian settings", Op::Write, "N 5,1", "1.5", 0, "Недопустимое значение '1.5' для поля F",
     Outcome::Invalid},
    {"no value leaves a number blank", Op::WriteNull, "N 5,0", nullptr, 0, "     "},
    // Writes into D fields.
    {"date text", Op::Write, "D", "15.03.2024", 0, "20240315"},
    {"two-digit year 24", Op::Write, "D", "15.03.24", 0, "20240315"},
    {"two-digit year 74 is 50 years back", Op::Write, "D", "1.2.74", 0, "19740201"},
    {"two-digit year 73 is 49 years ahead", Op::Write, "D", "01.02.73", 0, "20730201"},
    {"31 February", Op::Write, "D", "31.02.2024", 0, "Недопустимое значение '31.02.2024' для поля F", Outcome::Invalid},
    {"empty text into a date", Op::Write, "D", "", 0, "Недопустимое значение '' для поля F", Outcome::Invalid},
    {"no value leaves a date blank", Op::WriteNull, "D", nullptr, 0, "        "},

    // The general form.
    {"0.1+0.2", Op::General, nullptr, nullptr, 0.1 + 0.2, "0,3"},
    {"1/3", Op::General, nullptr, nullptr, 1.0 / 3.0, "0,333333333333333"},
    {"whole value has no separator", Op::General, nullptr, nullptr, 3.0, "3"},
    {"big number in fixed point", Op::General, nullptr, nullptr, 1e20, "100000000000000000000"},
    {"small number in fixed point", Op::General, nullptr, nullptr, -1.5e-7, "-0,00000015"},
    {"15 significant digits", Op::General, nullptr, nullptr, 123456789012345678.0, "123456789012346000"},
    {"negative zero", Op::General, nullptr, nullptr, -0.0, "0"},
    // Halves to the even neighbour.
    {"0.5 rounds to 0", Op::Round, nullptr, nullptr, 0.5, "0"},
    {"1.5 rounds to 2", Op::Round, nullptr, nullptr, 1.5, "2"},
    {"-3.5 rounds to -4", Op::Round, nullptr, nullptr, -3.5, "-4"},
    {"1e19 leaves the range", Op::Round, nullptr, nullptr, 1e19, "'10000000000000000000' is not a valid integer value",
     Outcome::Conversion},
    // Texts read as numbers and dates.
    {"whole with blanks around", Op::ToWhole, nullptr, " -42 ", 0, "-42"},
    {"empty text is not whole", Op::ToWhole, nullptr, "", 0, "'' is not a valid integer value", Outcome::Conversion},
    {"fraction is not whole", Op::ToWhole, nullptr, "4,2", 0, "'4,2' is not a valid integer value",
     Outcome::Conversion},
    {"too big to be whole", Op::ToWhole, nullptr, "9223372036854775808", 0,
     "'9223372036854775808' is not a valid integer value", Outcome::Conversion},
    {"real with comma and exponent", Op::ToReal, nullptr, "1,5e3", 0, "1500"},
    {"real with a point", Op::ToReal, nullptr, "1.5", 0, "'1.5' is not a valid floating point value",
     Outcome::Conversion},
    {"empty text is not real", Op::ToReal, nullptr, "", 0, "'' is not a valid floating point value",
     Outcome::Conversion},
    // nan and infinity are no numbers, however they are spelled or reached.
    {"nan is not real", Op::ToReal, nullptr, "nan", 0, "'nan' is not a valid floating point value",
     Outcome::Conversion},
    {"inf is not real", Op::ToReal, nullptr, "-inf", 0, "'-inf' is not a valid floating point value",
     Outcome::Conversion},
    {"an overflowing exponent is not real", Op::ToReal, nullptr, "1e999", 0,
     "'1e999' is not a valid floating point value", Outcome::Conversion},
    {"nan into a number field", Op::Write, "N 10,2", nullptr, std::numeric_limits<double>::quiet_NaN(),
     "Недопустимое значение 'NAN' для поля F", Outcome::Invalid},
    {"infinity into a number field", Op::Write, "N 10,2", nullptr, -std::numeric_limits<double>::infinity(),
     "Недопустимое значение '-INF' для поля F", Outcome::Invalid},
    {"the text nan into a number field", Op::Write, "N 10,2", "nan", 0, "Недопустимое значение 'nan' для поля F",
     Outcome::Invalid},
    {"the text Infinity into a number field", Op::Write, "N 10,2", "Infinity", 0,
     "Недопустимое значение 'Infinity' для поля F", Outcome::Invalid},
    {"nan stored in a number field reads as no number", Op::ReadText, "N 5,0", "  nan", 0,
     "'nan' is not a valid floating point value", Outcome::Conversion},
    {"date with one-digit parts", Op::ToDate, nullptr, "1.2.2024", 0, "01.02.2024"},
    {"date parts with leading blanks", Op::ToDate, nullptr, " 1. 2.24", 0, "01.02.2024"},
    {"date with a slash", Op::ToDate, nullptr, "15/03/2024", 0, "'15/03/2024' is not a valid date",
     Outcome::Conversion},
    {"date without a year", Op::ToDate, nullptr, "15.03", 0, "'15.03' is not a valid date", Outcome::Conversion},
};

// Splits the short notation by position: the first character is the type, the width starts at the
// third and ends at a comma, and the decimals follow the comma. "N 12,2" gives type N, length 12,
// decimals 2; "C 50" has no comma and gets 0 decimals.
dbf::FieldDesc parseField(const char* layout)
{
    dbf::FieldDesc f;
    f.name = QStringLiteral("F");
    const QString s = QString::fromLatin1(layout);
    f.type = s.at(0).toLatin1();
    // "D" carries no width in the notation and would come out as 0, so the 8 bytes of a stored
    // date (YYYYMMDD) are set here.
    f.length = f.type == 'D' ? 8 : s.mid(2).section(u',', 0, 0).toInt();
    f.decimals = s.contains(u',') ? s.section(u',', 1).toInt() : 0;
    return f;
}

// The stored bytes of a read case: "\0" stands for a NUL byte.
QByteArray storedBytes(const dbf::File& file, const char* input)
{
    // Encoding comes first because the field is filled with bytes of the table's code page, not
    // with UTF-8. In Windows-1251 a Cyrillic letter takes one byte, so the spaces in a case line
    // up with the field width.
    QByteArray bytes = file.encode(QString::fromUtf8(input)).value();
    // A real NUL in the case would end the C string early, so it is spelled as a backslash and a
    // zero, two characters, and turned into one byte here. The ten characters of the "NUL bytes
    // are blank" row become the five bytes of N 5,0.
    bytes.replace("\\0", QByteArray(1, '\0'));
    return bytes;
}

// Runs one case; returns the result text (the error message for errors) and the outcome.
std::pair<QString, Outcome> run(const FormCase& c, const QString& folder, int number)
{
    // An error counts as a result: its message is returned in the place of the text, so the caller
    // compares both in the same way. Exceptions of other types are not turned into outcomes and
    // leave run().
    try {
        // The operations that need no table return from inside the switch; the reads and writes
        // fall out through default and go on to build one.
        switch (c.op) {
        case Op::General:
            return {forms::general(c.number), Outcome::Ok};
        case Op::Round:
            return {QString::number(forms::roundHalfEven(c.number)), Outcome::Ok};
        case Op::ToWhole:
            return {QString::number(forms::toWhole(QString::fromUtf8(c.input))), Outcome::Ok};
        case Op::ToReal:
            // 17 significant digits are enough to tell any two doubles apart, so a small error in
            // the parsing would show. QString::number writes a '.' whatever the regional settings
            // are.
            return {QString::number(forms::toReal(QString::fromUtf8(c.input)), 'g', 17), Outcome::Ok};
        case Op::ToDate:
            // The parsed date is shown through the short form, which fills in what the input left
            // out: " 1. 2.24" comes back as "01.02.2024".
            return {forms::date(forms::toDate(QString::fromUtf8(c.input))), Outcome::Ok};
        default:
            break;
        }
        // The cases share one folder, so the case number keeps their tables apart.
        const QString path = folder + QStringLiteral("/T%1.DBF").arg(number);
        dbf::File::create(path, {parseField(c.field)});
        auto file = dbf::File::open(path, true);
        QByteArray record = file->blankRecord();
        if (c.op == Op::Write || c.op == Op::WriteNull) {
            // The order of the tests matters: WriteNull is settled first, then the input pointer
            // decides between text and number. It is the pointer that is tested, not the length,
            // so "" is written as an empty text and not as the number 0.
            const Value value = c.op == Op::WriteNull ? Value()
                                : c.input             ? Value::text(QString::fromUtf8(c.input))
                                                      : Value::number(c.number);
            // A refused value leaves through the catch blocks below, and the message becomes the
            // result of the case.
            file->store(record, 0, value);
            file->append(record);
            // The comparison is made on what a second File reads from disk, not on the record in
            // memory. The first File is still open at this point, so the appended record must
            // already be visible to another reader.
            auto reread = dbf::File::open(path);
            // raw and decode keep the padding, so the expected texts of writes include it: 12.5 in
            // C 6 is "12,5" followed by two spaces.
            return {reread->decode(reread->raw(reread->record(0), 0)), Outcome::Ok};
        }
        const QByteArray stored = storedBytes(*file, c.input);
        // Byte 0 of a record is the deletion mark, so the field starts at byte 1. The copy is
        // limited to the record's remaining bytes; a shorter input leaves the spaces of the blank
        // record after it, and an empty one leaves the whole field blank.
        std::memcpy(record.data() + 1, stored.constData(),
                    size_t(std::min<qsizetype>(stored.size(), record.size() - 1)));
        file->append(record);
        auto reread = dbf::File::open(path);
        const char* rec = reread->record(0);
        // Blank is settled before the operation is looked at, so a blank read as a whole number
        // ends here too and numberValue() is not asked of a null value. isBlank, the value and its
        // text form must all agree.
        if (reread->isBlank(rec, 0)) {
            EXPECT_TRUE(reread->value(rec, 0).isNull()) << c.title;
            EXPECT_TRUE(forms::text(reread->value(rec, 0)).isNull()) << c.title;
            return {QString(), Outcome::Blank};
        }
        if (c.op == Op::ReadText) {
            const QString text = forms::text(reread->value(rec, 0));
            // The text form is the form of the value read.
            const Value v = reread->value(rec, 0);
            // Anything that is neither a number nor a date is taken as text here, so another kind
            // of value would need its own branch.
            const QString slow = v.kind() == Value::Kind::Number ? forms::general(v.numberValue())
                                 : v.kind() == Value::Kind::Date ? forms::date(v.dateValue())
                                                                 : v.textValue();
            EXPECT_EQ(text, slow) << c.title;
            return {text, Outcome::Ok};
        }
        const double n = reread->value(rec, 0).numberValue();
        // The rounding works on the double already read from the field: -2.50 gives -2 and 12.51
        // gives 13.
        if (c.op == Op::ReadWhole)
            return {QString::number(forms::roundHalfEven(n)), Outcome::Ok};
        // Written with a '.' on purpose of comparison with rows such as "12.5"; the comma belongs
        // to the general form, which is not used here.
        return {QString::number(n, 'g', 17), Outcome::Ok};
    } catch (const InvalidValueError& e) {
        return {e.message(), Outcome::Invalid};
    } catch (const ConversionError& e) {
        return {e.message(), Outcome::Conversion};
    }
}

}  // namespace

// All rows run even when some fail, since the checks here are expectations and not assertions; the
// trace and the title tell which row it was.
TEST(ValueForms, TableOfCases)
{
    sklad::testing::DataFolder folder;
    int number = 0;
    for (const FormCase& c : kCases) {
        SCOPED_TRACE(c.title);
        const auto [result, outcome] = run(c, folder.path(), number++);
        // The outcome is checked first and prints the result, so an unexpected error shows its
        // message. The casts are there because a scoped enum does not convert to a number by
        // itself.
        EXPECT_EQ(int(outcome), int(c.outcome)) << c.title << ": " << result.toStdString();
        // A successful Write must fill the field exactly. Characters can be counted for bytes
        // because the code page has one byte per character. The condition lets other operations,
        // expected errors and rows without a field pass.
        EXPECT_TRUE(c.op != Op::Write || c.outcome != Outcome::Ok || !c.field
                    || result.size() == parseField(c.field).length)
            << c.title;
        // For a blank there is no text to compare; run() has already checked that the value and
        // its text form are null.
        if (c.outcome != Outcome::Blank) {
            EXPECT_EQ(result.toStdString(), std::string(c.expected)) << c.title;
        }
    }
}

// Other regional settings change the separators, never the stored form.
TEST(ValueForms, FollowTheRegionalSettings)
{
    // The separators, the year form and the language all differ from the Russian ones, so a
    // conversion that ignored the settings would show up below.
    RegionalSettings english;
    english.decimalSeparator = u'.';
    english.dateSeparator = u'/';
    english.fourDigitYear = false;
    english.language = QStringLiteral("en");
    // This reaches the conversions called from everywhere, not just from this test, and holds
    // until the Russian settings are pinned again at the end.
    services().setRegional(english);
    EXPECT_EQ(forms::general(12.5), QStringLiteral("12.5"));
    EXPECT_EQ(forms::toReal(QStringLiteral("12.5")), 12.5);
    // The decimal comma is not kept as a second choice: once the separator is a point, a text with
    // a comma is refused.
    EXPECT_THROW(forms::toReal(QStringLiteral("12,5")), ConversionError);
    // The day comes before the month here too, so 5 March is "05/03/24", and the year has two
    // digits because fourDigitYear is off.
    EXPECT_EQ(forms::date(QDate(2024, 3, 5)), QStringLiteral("05/03/24"));
    EXPECT_EQ(forms::toDate(QStringLiteral("05/03/24")), QDate(2024, 3, 5));

    sklad::testing::DataFolder folder;
    dbf::File::create(folder.file("E.DBF"), {{QStringLiteral("P"), 'N', 8, 2, 0}});
    auto file = dbf::File::open(folder.file("E.DBF"), true);
    QByteArray record = file->blankRecord();
    file->store(record, 0, Value::text(QStringLiteral("1234.5")));
    // The bytes are looked at in the record itself, without appending it. 1234.5 with two decimals
    // is seven characters, right-aligned in a width of 8, hence the one leading space.
    EXPECT_EQ(file->raw(record.constData(), 0), QByteArrayView(" 1234.50"));
    // The text form is made from the number and not from the stored digits, so the last zero of
    // 1234.50 is gone.
    EXPECT_EQ(forms::text(file->value(record.constData(), 0)), QStringLiteral("1234.5"));
    // Needed by the tests that run after this one: their expected texts have decimal commas and
    // dotted dates.
    sklad::testing::pinRussianSettings();
}

// The regional settings come from the locale variables; C, POSIX, unknown
// names and month-first forms give the Russian settings.
TEST(ValueForms, RegionalSettingsFromTheEnvironment)
{
    struct EnvCase {
        const char* lang;
        QChar decimal;
        QChar dateSep;
        bool fourDigits;
    };
    // The fallback replaces the whole set, not just the date: en_US would have a decimal point,
    // yet its row expects the comma, because its short date puts the month first. de_DE shares
    // both separators with the Russian settings, so its two-digit year is what shows that it was
    // really taken.
    const EnvCase cases[] = {
        {"ru_RU.UTF-8", u',', u'.', true},  {"C", u',', u'.', true},           {"POSIX", u',', u'.', true},
        {"en_US.UTF-8", u',', u'.', true},  {"xx_YY.UTF-8", u',', u'.', true}, {"en_GB.UTF-8", u'.', u'/', true},
        {"de_DE.UTF-8", u',', u'.', false},
    };
    // qgetenv gives a null array for a variable that is not set, and restore below relies on that
    // to tell what to do.
    const QByteArray savedLang = qgetenv("LANG");
    const QByteArray savedAll = qgetenv("LC_ALL");
    const QByteArray savedTime = qgetenv("LC_TIME");
    const QByteArray savedNumeric = qgetenv("LC_NUMERIC");
    // These three outrank LANG, so a value left over from the user's shell would hide the names
    // tried in the loop.
    qunsetenv("LC_ALL");
    qunsetenv("LC_TIME");
    qunsetenv("LC_NUMERIC");
    for (const EnvCase& c : cases) {
        qputenv("LANG", c.lang);
        const RegionalSettings s = RegionalSettings::fromEnvironment();
        // Expectations rather than assertions: a failure must not leave the test before the
        // variables are restored.
        EXPECT_EQ(s.decimalSeparator, c.decimal) << c.lang;
        EXPECT_EQ(s.dateSeparator, c.dateSep) << c.lang;
        EXPECT_EQ(s.fourDigitYear, c.fourDigits) << c.lang;
    }
    // LC_ALL wins over LANG.
    qputenv("LANG", "en_GB.UTF-8");
    // LANG alone would give a decimal point, as the en_GB row shows, so the comma expected next
    // depends on LC_ALL being looked at first.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    EXPECT_EQ(RegionalSettings::fromEnvironment().decimalSeparator, QChar(u','));
    // Tests for null and not for empty, so that a variable which was not set is removed again
    // instead of being left behind with an empty value.
    auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("LANG", savedLang);
    restore("LC_ALL", savedAll);
    restore("LC_TIME", savedTime);
    restore("LC_NUMERIC", savedNumeric);
}

// The general form rounds to 15 significant digits from the exact binary
// value. It takes the shortest text that reads back as the same double when
// that text has at most 15 digits; this is the rounding itself, as the
// reference below (the rounding spelled out, digits from a 15-digit
// scientific text) shows over doubles of every kind.
namespace {

// Works in three steps: 15 digits in scientific form, trailing zeros off, then the decimal
// separator put in by the exponent. 12.5 becomes 1.25000000000000e+01, digits 125 and exponent 1,
// and so "12,5". The comma is fixed in the code, so the Russian settings must be in force.
QString referenceGeneral(double number)
{
    // Zero and the non-finite values have no digits to lay out this way and are handed to
    // forms::general itself, so the reference is independent for finite, non-zero numbers.
    // Negative zero has its own row in kCases.
    if (number == 0 || !std::isfinite(number))
        return forms::general(number);
    // The longest text needs 22 characters: a sign, a digit, the point, 14 digits, and an exponent
    // such as e+308. std::to_chars writes no closing NUL, so res.ptr is what marks the end.
    char buf[64];
    // The precision counts digits after the point; with the one before it, 14 makes 15 significant
    // digits.
    const auto res = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::scientific, 14);
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::string digits;
    for (; p < res.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            digits.push_back(*p);
    }
    int exponent = 0;
    // p stands on the 'e'. std::from_chars does not accept a plus sign, so it is stepped over,
    // while a minus is left for it to read: "e+01" gives 1 and "e-07" gives -7.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exponent);
    // At least one digit is kept, so 1e20 is left with "1" and not with nothing.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out = negative ? "-" : "";
    if (exponent >= 0) {
        const size_t intDigits = size_t(exponent) + 1;
        // Places beyond the digits at hand are filled with zeros: 1e20 has 21 whole digits, the 1
        // and twenty zeros.
        for (size_t i = 0; i < intDigits; ++i)
            out += i < digits.size() ? digits[i] : '0';
        if (digits.size() > intDigits)
            out += "," + digits.substr(intDigits);
    } else {
        // The zeros after the comma are one fewer than the size of the exponent. -1.5e-7 has
        // exponent -7, so six zeros come before 15 and the result is "-0,00000015".
        out += "0," + std::string(size_t(-exponent - 1), '0') + digits;
    }
    return QString::fromLatin1(out);
}

}  // namespace

TEST(ValueForms, GeneralFormIsTheRoundingToFifteenDigitsForEveryKindOfDouble)
{
    // Picked for the edges: the smallest and largest doubles, both sides of the border between
    // subnormal and normal, and numbers around 15 digits. 1e15 - 1 still has 15 digits, 1e15 + 1
    // has 16 and must be rounded, and 999999999999999.9 carries all the way up to
    // 1000000000000000.
    std::vector<double> numbers = {
        0.1 + 0.2,
        1e15 - 1,
        1e15 + 1,
        5e-324,
        1.7976931348623157e308,
        123456789012345678.0,
        2.2250738585072014e-308,
        std::nextafter(2.2250738585072014e-308, 0.0),
        999999999999999.9,
        99999999999999.99,
        9.999999999999999e22,
        1e21,
        1e22,
        1e23,
        0.3,
        1.0 / 3,
        2.0 / 3,
        12.5,
        3,
        1234.57,
        0.000001234,
        4503599627370496.5,
        9007199254740993.0,
        0.1,
        0.7,
        1e-5,
        123456.7890123456,
    };
    // The fixed seed gives the same numbers on each run, so a failure can be repeated. Adding or
    // removing a draw in the loop changes the numbers drawn after it.
    std::mt19937_64 rnd(15);
    for (int i = 0; i < 100000; ++i) {
        // Any bit pattern.
        const quint64 bits = rnd();
        double d;
        // Copying the bytes is the defined way to see an integer's bits as a double; a pointer
        // cast would break the aliasing rules.
        std::memcpy(&d, &bits, sizeof d);
        // Random bits can also spell a nan or an infinity, for which the reference has no answer
        // of its own.
        if (std::isfinite(d))
            numbers.push_back(d);
        // Decimal texts of 1 to 17 digits, as stored numbers spell them.
        const int count = 1 + int(rnd() % 17);
        std::string text;
        for (int k = 0; k < count; ++k)
            text += char('0' + rnd() % 10);
        // The exponent runs from -30 to 29, which puts the point before, inside and after the
        // digits.
        text += "e" + std::to_string(int(rnd() % 60) - 30);
        // Overwrites the double made from the random bits. The text is always a well-formed number
        // within range, so the result of the call is not looked at.
        std::from_chars(text.data(), text.data() + text.size(), d);
        numbers.push_back(d);
        // Prices and quantities: hundredths and thousandths.
        numbers.push_back(double(rnd() % 100000000) / 100);
        numbers.push_back(double(rnd() % 10000000) / 1000);
    }
    for (double d : numbers) {
        // The sign must not change the rounding, so each number is tried both ways.
        for (double n : {d, -d}) {
            // An assertion, because a broken rounding could otherwise report hundreds of thousands
            // of failures. The number is printed with 17 digits so that the same double can be
            // typed in again.
            ASSERT_EQ(forms::general(n).toStdString(), referenceGeneral(n).toStdString()) << std::setprecision(17) << n;
        }
    }
}

// A digit string rounded at a place: the value forms round a half to the
// even neighbour, the statement's decimals away from zero.
TEST(ValueForms, DigitStringsRoundByTheTieNamed)
{
    using digits::Tie;
    struct Case {
        const char* digits;
        // How many leading digits stay; it may be 0 or more than there are.
        size_t keep;
        const char* even;  // Tie::HalfEven
        const char* away;  // Tie::HalfAwayFromZero
        bool carried;      // both carry past the first digit
    };
    // "125" cut to two digits is a tie: the even 2 stays in one column and goes up to 3 in the
    // other. "1250001" is past the half, so both give 13. "995" goes up to "100", one digit more
    // than was kept, and the carry tells the caller that the decimal point has moved. With nothing
    // to drop, as for "12" cut to 5, the digits stay as they are.
    const Case cases[] = {
        {"125", 2, "12", "13", false},     {"135", 2, "14", "14", false},   {"1250001", 2, "13", "13", false},
        {"124999", 2, "12", "12", false},  {"126", 2, "13", "13", false},   {"995", 2, "100", "100", true},
        {"9996", 3, "1000", "1000", true}, {"999", 3, "999", "999", false}, {"6", 0, "1", "1", true},
        {"4", 0, "", "", false},           {"12", 5, "12", "12", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.digits) + " keep " + std::to_string(c.keep));
        // roundDigits changes its string in place, so each way of rounding gets its own copy.
        std::string even = c.digits, away = c.digits;
        EXPECT_EQ(digits::roundDigits(even, c.keep, Tie::HalfEven), c.carried);
        EXPECT_EQ(even, c.even);
        EXPECT_EQ(digits::roundDigits(away, c.keep, Tie::HalfAwayFromZero), c.carried);
        EXPECT_EQ(away, c.away);
    }
    // A lone 5 with nothing kept is the case where the two ties differ in the carry as well, so it
    // does not fit the table with its single carried column. Its even neighbour is 0, left as an
    // empty string; away from zero it becomes 1 with a carry.
    std::string five = "5";
    EXPECT_FALSE(digits::roundDigits(five, 0, Tie::HalfEven));
    EXPECT_EQ(five, "");
    // The first call has emptied the string, so it is filled again.
    five = "5";
    EXPECT_TRUE(digits::roundDigits(five, 0, Tie::HalfAwayFromZero));
    EXPECT_EQ(five, "1");

    // A double's digits as std::to_chars spells them.
    struct Spelling {
        double number;
        bool fixed;
        const char* digits;
        // Where the decimal point falls, counted from the start of the digits: 125 with 2 is 12.5.
        // It can be negative, for zeros between the point and the first digit, and can go past the
        // last digit.
        int point;
    };
    // The two spellings differ for small numbers. 0.001 is "1" with point -2 in the shortest form,
    // while the fixed form keeps its leading zeros and gives "0001" with point 1. 1e21 is a single
    // digit with point 22, the zeros being implied.
    const Spelling spellings[] = {
        {12.5, false, "125", 2},
        {12.5, true, "125", 2},
        {-0.001, false, "1", -2},
        {-0.001, true, "0001", 1},
        {0, false, "0", 1},
        {1e21, false, "1", 22},
        {1234567890123.0, true, "1234567890123", 13},
    };
    for (const Spelling& c : spellings) {
        SCOPED_TRACE(std::to_string(c.number));
        const digits::Digits d = c.fixed ? digits::shortestFixed(c.number) : digits::shortest(c.number);
        EXPECT_EQ(d.digits, c.digits);
        EXPECT_EQ(d.point, c.point);
        // The sign is held apart from the digits, which is why -0.001 has no minus in its expected
        // digits.
        EXPECT_EQ(d.negative, c.number < 0);
    }
}
