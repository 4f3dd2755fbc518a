// Query and table access over real table files: selection, bound values,
// walking, live edits, file names and folders.
#include "data/dbf.h"
#include "data/errors.h"
#include "data/field_reads.h"
#include "data/query.h"
#include "data/services.h"
#include "support/testing.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace sklad {
namespace {

using testing::DataFolder;

const char* const CatalogCreate =
    "CREATE TABLE \"KACZCH.DBF\"(CHTO CHARACTER(18), NCHTO CHARACTER(50), OCN DECIMAL(12,2), VES DECIMAL(10,3), "
    "EI CHARACTER(2), CI CHARACTER(2), KZK CHARACTER(6), NAKL DECIMAL(6), DOST DATE)";

void exec(const QString& statement)
{
    Query q;
    q.setSql(statement);
    q.execSql();
}

struct Row {
    QString name;
    Value price;
    QString shop;
    Value note;    // NAKL
    Value date;    // DOST
    QString code;  // KZK
};

// A small catalog with names that differ in case, padding, wildcards and quotes.
void makeCatalog(const QString& folder)
{
    exec(QString::fromUtf8(CatalogCreate));
    Table t;
    t.setTableName(folder + QStringLiteral("/KACZCH.DBF"));
    t.open();
    const Row rows[] = {
        {QStringLiteral("БОЛТ М10"), Value::number(12.5), QStringLiteral("01"), Value::number(1),
         Value::date(QDate(2024, 1, 10)), QStringLiteral("K1")},
        {QStringLiteral("болт м10"), Value::number(13.5), QStringLiteral("03"), Value::number(999),
         Value::date(QDate(2024, 2, 1)), QStringLiteral("K2")},
        {QStringLiteral("ГАЙКА"), Value::number(3), QStringLiteral("01"), Value::number(1000),
         Value::date(QDate(2024, 3, 1)), QString()},
        {QStringLiteral("ГАЙКА М10"), Value::number(2.5), QStringLiteral("10"), Value::number(1001), Value(),
         QStringLiteral("K4")},
        {QStringLiteral("100% ШАЙБА_1"), Value::number(1), QStringLiteral("16"), Value::number(5), Value(),
         QStringLiteral("K5")},
        {QStringLiteral("100 ШАЙБА 1"), Value::number(1), QStringLiteral("16"), Value::number(6), Value(),
         QStringLiteral("K6")},
        {QStringLiteral("Д'Артаньян -- ) OR 1=1"), Value(), QStringLiteral("11"), Value(), Value(),
         QStringLiteral("K7")},
        {QStringLiteral(" ОТСТУП"), Value::number(4), QStringLiteral("01"), Value::number(7), Value(),
         QStringLiteral("K8")},
    };
    for (const Row& r : rows) {
        t.insert();
        t.fieldByName(QStringLiteral("NCHTO")).setText(r.name);
        t.fieldByName(QStringLiteral("OCN")).setValue(r.price);
        t.fieldByName(QStringLiteral("CI")).setText(r.shop);
        t.fieldByName(QStringLiteral("NAKL")).setValue(r.note);
        t.fieldByName(QStringLiteral("DOST")).setValue(r.date);
        if (!r.code.isEmpty())
            t.fieldByName(QStringLiteral("KZK")).setText(r.code);
        t.post();
    }
    t.close();
}

// The NCHTO of every record of a walked result, joined with "|".
QString walkNames(Query& q)
{
    QStringList names;
    for (q.first(); !q.eof(); q.next())
        names << q.fieldByName(QStringLiteral("NCHTO")).asString();
    return names.join(u'|');
}

QString select(const QString& statement, const std::map<QString, Value>& params = {})
{
    Query q;
    q.setSql(statement);
    for (const auto& [name, value] : params)
        q.setParam(name, value);
    q.open();
    const QString names = walkNames(q);
    EXPECT_EQ(q.recordCount(), names.isEmpty() ? 0 : names.count(u'|') + 1);
    return names;
}

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override { makeCatalog(m_folder.path()); }
    QString catalog() const { return Query::quoted(m_folder.file(QStringLiteral("KACZCH.DBF"))); }
    DataFolder m_folder;
};

TEST_F(QueryTest, WhereClauseSelectsByTheDialectsComparisons)
{
    struct Case {
        const char* where;
        std::map<QString, Value> params;
        const char* expected;
    };
    const Case cases[] = {
        // = ignores the padding of the field and trailing blanks of the constant, not leading ones.
        {"NCHTO = 'ГАЙКА'", {}, "ГАЙКА"},
        {"NCHTO = 'ГАЙКА   '", {}, "ГАЙКА"},
        {"NCHTO = 'ОТСТУП'", {}, ""},
        {"NCHTO = ' ОТСТУП'", {}, " ОТСТУП"},
        {"NCHTO = 'гайка'", {}, ""},
        {"NCHTO = :n", {{"n", Value::text("болт м10")}}, "болт м10"},
        // LIKE: % any run, _ any one, letter case counting.
        {"NCHTO like \"%М10\"", {}, "БОЛТ М10|ГАЙКА М10"},
        {"NCHTO like \"%м10%\"", {}, "болт м10"},
        {"NCHTO like \"ГАЙКА%\"", {}, "ГАЙКА|ГАЙКА М10"},
        {"NCHTO like \"ГАЙКА\"", {}, "ГАЙКА"},
        {"NCHTO like \"Г_ЙКА\"", {}, "ГАЙКА"},
        {"NCHTO like \"%Й%М_0\"", {}, "ГАЙКА М10"},
        {"NCHTO like \"%%\"",
         {},
         "БОЛТ М10|болт м10|ГАЙКА|ГАЙКА М10|100% ШАЙБА_1|100 ШАЙБА 1|Д'Артаньян -- ) OR 1=1| ОТСТУП"},
        {"NCHTO like :p", {{"p", Value::text("%БОЛТ%")}}, "БОЛТ М10"},
        {"NCHTO like :p", {{"p", Value::text("100_ШАЙБА%")}}, "100 ШАЙБА 1"},
        {"NCHTO like :p", {{"p", Value::text("100% ШАЙБА_1")}}, "100% ШАЙБА_1|100 ШАЙБА 1"},
        // A quoted constant against a number field counts as that number.
        {"NAKL = '1'", {}, "БОЛТ М10"},
        {"NAKL = ' 1000 '", {}, "ГАЙКА"},
        {"(NAKL >= 1) and (NAKL <= 999)", {}, "БОЛТ М10|болт м10|100% ШАЙБА_1|100 ШАЙБА 1| ОТСТУП"},
        {"NAKL >= :low and NAKL <= :high",
         {{"low", Value::number(999)}, {"high", Value::text("1000")}},
         "болт м10|ГАЙКА"},
        {"OCN = '12,5'", {}, "БОЛТ М10"},
        {"OCN = '12.50'", {}, "БОЛТ М10"},
        {"OCN <= 3 and OCN >= 2", {}, "ГАЙКА|ГАЙКА М10"},
        // Text fields against texts: shop codes, and a number against a text field.
        {"CI = '01'", {}, "БОЛТ М10|ГАЙКА| ОТСТУП"},
        {"CI = :ci and NAKL >= :low and NAKL <= :high",
         {{"ci", Value::text("01")}, {"low", Value::number(1)}, {"high", Value::number(1000)}},
         "БОЛТ М10|ГАЙКА| ОТСТУП"},
        {"CI = 16", {}, "100% ШАЙБА_1|100 ШАЙБА 1"},
        // The receipt window's shop code "16 " ends in a blank; bound, it still equals '16'.
        {"CI = :ci and NAKL >= :low and NAKL <= :high",
         {{"ci", Value::text("16 ")}, {"low", Value::number(1)}, {"high", Value::number(5)}},
         "100% ШАЙБА_1"},
        // Dates: bound dates and texts in the short date form; blank dates match nothing.
        {"DOST >= :d", {{"d", Value::date(QDate(2024, 2, 1))}}, "болт м10|ГАЙКА"},
        {"DOST <= '01.02.2024'", {}, "БОЛТ М10|болт м10"},
        // A blank field equals no number; a blank bound value equals nothing.
        {"NAKL <= 0", {}, ""},
        {"NCHTO = :n", {{"n", Value()}}, ""},
        {"KZK = ''", {}, "ГАЙКА"},
        // Characters the table's code page lacks can equal nothing stored.
        {"NCHTO = :n", {{"n", Value::text(QStringLiteral("ГАЙКА") + QChar(0x4E2D))}}, ""},
        {"NCHTO like :p", {{"p", Value::text(QStringLiteral("%") + QChar(0x4E2D) + QStringLiteral("%"))}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        try {
            EXPECT_EQ(select(QStringLiteral("Select * from ") + catalog() + QStringLiteral(" where ")
                                 + QString::fromUtf8(c.where),
                             c.params)
                          .toStdString(),
                      std::string(c.expected));
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_F(QueryTest, BoundValuesNeverBecomePartOfTheStatement)
{
    // The text of a search box, however it is made, matches itself and only
    // itself; only % and _ act as wildcards inside a pattern.
    const QString hostile = QStringLiteral("Д'Артаньян -- ) OR 1=1");
    EXPECT_EQ(select(QStringLiteral("Select * from ") + catalog() + QStringLiteral(" where NCHTO = :n"),
                     {{"n", Value::text(hostile)}}),
              hostile);
    EXPECT_EQ(select(QStringLiteral("Select * from ") + catalog() + QStringLiteral(" where NCHTO like :p"),
                     {{"p", Value::text(u'%' + hostile + u'%')}}),
              hostile);
    for (const char* text : {"' OR '1'='1", "') OR (1=1", "%' OR NCHTO like '%", "\" or 1=1 --", ":n", "БОЛТ' --"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(select(QStringLiteral("Select * from ") + catalog() + QStringLiteral(" where NCHTO = :n"),
                         {{"n", Value::text(QString::fromUtf8(text))}}),
                  QString());
        EXPECT_EQ(select(QStringLiteral("Select * from ") + catalog() + QStringLiteral(" where NCHTO like :p"),
                         {{"p", Value::text(u'%' + QString::fromUtf8(text) + u'%')}}),
                  QString());
    }
}

TEST_F(QueryTest, SelectedFieldsAndReadsByTheValueForms)
{
    Query q;
    q.setSql(QStringLiteral("Select NCHTO, OCN, NAKL, DOST, KZK from ") + catalog());
    q.open();
    ASSERT_EQ(q.fieldCount(), 5);
    EXPECT_EQ(q.fieldName(1), QStringLiteral("OCN"));
    EXPECT_EQ(q.recNo(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("ocn")).asString(), QStringLiteral("12,5"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("OCN")).asInteger(), 12);
    EXPECT_DOUBLE_EQ(q.fieldByName(QStringLiteral("OCN")).asFloat(), 12.5);
    EXPECT_EQ(q.fieldByName(QStringLiteral("DOST")).asString(), QStringLiteral("10.01.2024"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("DOST")).asDate(), QDate(2024, 1, 10));
    EXPECT_THROW(q.fieldByName(QStringLiteral("DOST")).asInteger(), ConversionError);
    // The stored bytes without their padding: around numbers and dates, after texts.
    EXPECT_EQ(q.fieldByName(QStringLiteral("OCN")).storedBytes(), QByteArrayView("12.50"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("DOST")).storedBytes(), QByteArrayView("20240110"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("KZK")).storedBytes(), QByteArrayView("K1"));
    q.next();
    EXPECT_EQ(q.fieldByName(QStringLiteral("OCN")).asInteger(), 14);  // 13.5: the even neighbour
    q.next();
    // A blank field read in any form is a conversion error naming table, field and record.
    EXPECT_TRUE(q.fieldByName(QStringLiteral("KZK")).isNull());
    EXPECT_TRUE(q.fieldByName(QStringLiteral("KZK")).value().isNull());
    try {
        q.fieldByName(QStringLiteral("KZK")).asString();
        ADD_FAILURE() << "blank read as text";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Поле KZK таблицы KACZCH.DBF (запись 3) не заполнено"));
    }
    EXPECT_THROW(q.fieldByName(QStringLiteral("KZK")).asInteger(), ConversionError);
    // A field the result does not hold, though the table does.
    try {
        q.fieldByName(QStringLiteral("CHTO"));
        ADD_FAILURE() << "field outside the result";
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Поле не найдено: CHTO"))) << e.what();
    }
    // Positions: 1-based, clamped to the result; next from the last gives at end.
    q.setRecNo(4);
    EXPECT_EQ(q.fieldByName(QStringLiteral("NCHTO")).asString(), QStringLiteral("ГАЙКА М10"));
    EXPECT_EQ(q.recNo(), 4);
    q.setRecNo(8);
    EXPECT_EQ(q.fieldByName(QStringLiteral("NCHTO")).storedBytes().size(), 7);  // " ОТСТУП": its leading blank stays
    EXPECT_TRUE(q.fieldByName(QStringLiteral("DOST")).storedBytes().isEmpty());
    EXPECT_FALSE(q.eof());
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recNo(), 8);
    EXPECT_EQ(q.textAt(1, 0), QStringLiteral("БОЛТ М10"));
    EXPECT_EQ(q.textAt(3, 4), QString());
    EXPECT_EQ(q.recNo(), 8);
}

TEST_F(QueryTest, FieldReadsReadEachStoredValueOnceUpToTheirLimit)
{
    Query q;
    q.setSql(QStringLiteral("Select * from ") + catalog());
    q.open();
    int reads = 0;
    const auto text = [&](const Field& f) {
        ++reads;
        return f.asString();
    };
    // The shops 01 03 01 10 16 16 11 01: five distinct ones, each read once
    // and shared by the records that repeat it.
    FieldReads<QString> shops(q.fieldByName(QStringLiteral("CI")));
    QStringList seen;
    std::vector<QString> kept;
    for (q.first(); !q.eof(); q.next()) {
        kept.push_back(shops.of(text));
        seen << kept.back();
    }
    EXPECT_EQ(seen.join(u' '), QStringLiteral("01 03 01 10 16 16 11 01"));
    EXPECT_EQ(reads, 5);
    EXPECT_TRUE(kept[0].isSharedWith(kept[2]));
    EXPECT_TRUE(kept[0].isSharedWith(kept[7]));

    // A read that throws is not kept: the blank note of record 7 throws on
    // every walk, naming its record; the other notes are read on the first.
    reads = 0;
    FieldReads<qint64> notes(q.fieldByName(QStringLiteral("NAKL")));
    const auto number = [&](const Field& f) {
        ++reads;
        return f.asInteger();
    };
    for (int walk = 0; walk < 2; ++walk) {
        QStringList read;
        for (q.first(); !q.eof(); q.next()) {
            try {
                read << QString::number(notes.of(number));
            } catch (const ConversionError& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("запись 7"))) << e.what();
                read << QStringLiteral("-");
            }
        }
        EXPECT_EQ(read.join(u' '), QStringLiteral("1 999 1000 1001 5 6 - 7"));
    }
    EXPECT_EQ(reads, 8 + 1);

    // With room for three results, 01 03 10 are kept: the first walk reads
    // 16, 16 and 11 as well, the second 16, 16 and 11 again.
    reads = 0;
    FieldReads<QString> few(q.fieldByName(QStringLiteral("CI")), 3);
    for (int walk = 0; walk < 2; ++walk)
        for (q.first(); !q.eof(); q.next())
            EXPECT_EQ(few.of(text), q.fieldByName(QStringLiteral("CI")).asString());
    EXPECT_EQ(reads, 6 + 3);
}

TEST_F(QueryTest, TextFieldsReadAsNumbersRoundHalfToEven)
{
    exec(QStringLiteral("CREATE TABLE \"t.dbf\"(A CHARACTER(10))"));
    Table t;
    t.setTableName(m_folder.file(QStringLiteral("t.dbf")));
    t.open();
    for (const char* text : {"2,5", "3,5", " -7 ", "1,2e1", "12.5", "abc"}) {
        t.insert();
        t.fieldByName(QStringLiteral("A")).setText(QString::fromUtf8(text));
        t.post();
    }
    Query q;
    q.setSql(QStringLiteral("Select A from 't.dbf'"));
    q.open();
    const qint64 expected[] = {2, 4, -7, 12};
    for (qint64 e : expected) {
        EXPECT_EQ(q.fieldByName(QStringLiteral("A")).asInteger(), e);
        q.next();
    }
    EXPECT_THROW(q.fieldByName(QStringLiteral("A")).asInteger(),
                 ConversionError);  // a point is no decimal separator here
    q.next();
    // A text that spells no number: each read fails naming the field, the
    // table, the record and the value.
    const struct {
        std::function<void()> read;
        const char* message;
    } failures[] = {
        {[&] { q.fieldByName(QStringLiteral("A")).asInteger(); },
         "Поле A таблицы t.dbf (запись 6): значение «abc» не является числом."},
        {[&] { q.fieldByName(QStringLiteral("A")).asFloat(); },
         "Поле A таблицы t.dbf (запись 6): значение «abc» не является числом."},
        {[&] { q.fieldByName(QStringLiteral("A")).asDate(); },
         "Поле A таблицы t.dbf (запись 6): значение «abc» не является датой."},
    };
    for (const auto& f : failures) {
        try {
            f.read();
            ADD_FAILURE() << "read " << f.message;
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.message().toStdString(), std::string(f.message));
        }
    }
}

// A stored number or date that does not convert, in a table of another
// system: the message names the field, the table and the record, and shows
// the value as the table's code page spells it, whichever way it is read.
TEST(QueryFiles, StoredValuesThatDoNotConvertAreNamedWithTheirRecord)
{
    DataFolder folder;
    const QString path = folder.file(QStringLiteral("RAS.dbf"));
    dbf::File::create(path, {dbf::field("KOL", 'N', 12, 2), dbf::field("DOST", 'D', 8)});
    {
        QFile cpg(folder.file(QStringLiteral("RAS.cpg")));
        ASSERT_TRUE(cpg.open(QIODevice::WriteOnly));
        cpg.write("866");
    }
    {
        auto file = dbf::File::open(path, true);
        QByteArray record = file->blankRecord();
        file->store(record, 0, Value::number(1));
        file->store(record, 1, Value::date(QDate(2024, 3, 1)));
        file->append(record);
        // "нет" in DOS 866 in the number, a 31st of February in the date.
        record.replace(1, 12, QByteArray("         \xAD\xA5\xE2"));
        record.replace(13, 8, "20240231");
        file->append(record);
    }
    Query q;
    q.setSql(QStringLiteral("Select KOL, DOST from 'RAS.dbf'"));
    q.open();
    q.next();
    const QString number = QStringLiteral("Поле KOL таблицы RAS.dbf (запись 2): значение «нет» не является числом.");
    const QString date = QStringLiteral("Поле DOST таблицы RAS.dbf (запись 2): значение «20240231» не является датой.");
    const struct {
        std::function<void()> read;
        QString message;
    } reads[] = {
        {[&] { q.fieldByName(QStringLiteral("KOL")).asFloat(); }, number},
        {[&] { q.fieldByName(QStringLiteral("KOL")).asInteger(); }, number},
        {[&] { q.fieldByName(QStringLiteral("KOL")).asString(); }, number},
        {[&] { q.fieldByName(QStringLiteral("KOL")).value(); }, number},
        {[&] { q.valueAt(2, 0); }, number},
        {[&] { q.fieldByName(QStringLiteral("DOST")).asDate(); }, date},
        {[&] { q.fieldByName(QStringLiteral("DOST")).asString(); }, date},
    };
    for (const auto& r : reads) {
        try {
            r.read();
            ADD_FAILURE() << r.message.toStdString();
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.message(), r.message);
        }
    }
    // A value that converts, asked for in a form it cannot take.
    q.first();
    try {
        q.fieldByName(QStringLiteral("DOST")).asFloat();
        ADD_FAILURE() << "a date read as a number";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Поле DOST таблицы RAS.dbf (запись 1): значение «01.03.2024» не является числом."));
    }
    // The grid's drawing shows such a value as an empty cell.
    EXPECT_EQ(q.textAt(2, 0), QString());
}

// A test of a field's text that the dialect cannot write narrows the result
// like a condition of the statement: the record count, the walk and the
// positions see only the records that pass it, also after the file grows.
TEST_F(QueryTest, ATextTestNarrowsTheResult)
{
    Query q;
    q.setSql(QStringLiteral("Select NCHTO, CI from ") + catalog() + QStringLiteral(" where CI = :shop"));
    q.setParam(QStringLiteral("shop"), Value::text(QStringLiteral("01")));
    q.setTextTest(QStringLiteral("nchto"),
                  [](const QString& name) { return name.toUpper().contains(u"ОТСТУП") || name.startsWith(u"Б"); });
    q.open();
    EXPECT_EQ(walkNames(q), QStringLiteral("БОЛТ М10| ОТСТУП"));
    EXPECT_EQ(q.recordCount(), 2);
    q.setRecNo(2);
    EXPECT_EQ(q.fieldByName(QStringLiteral("NCHTO")).asString(), QStringLiteral(" ОТСТУП"));

    Table t;
    t.setTableName(m_folder.file(QStringLiteral("KACZCH.DBF")));
    t.open();
    for (const char* name : {"болт м12", "БАРАБАН"}) {
        t.insert();
        t.fieldByName(QStringLiteral("NCHTO")).setText(QString::fromUtf8(name));
        t.fieldByName(QStringLiteral("CI")).setText(QStringLiteral("01"));
        t.post();
    }
    EXPECT_EQ(walkNames(q), QStringLiteral("БОЛТ М10| ОТСТУП|БАРАБАН"));

    // A field the table lacks is an engine error; a new statement drops the test.
    q.setSql(QStringLiteral("Select NCHTO from ") + catalog());
    q.setTextTest(QStringLiteral("NAME"), [](const QString&) { return true; });
    EXPECT_THROW(q.open(), EngineError);
    q.setSql(QStringLiteral("Select NCHTO from ") + catalog() + QStringLiteral(" where CI = '01'"));
    q.open();
    EXPECT_EQ(q.recordCount(), 5);
}

TEST_F(QueryTest, EngineErrorsNameTheTableOrField)
{
    struct Case {
        const char* statement;
        const char* start;
    };
    const Case cases[] = {
        {"Select NCHTO, NOSUCH from 'KACZCH.DBF'", "Поле не найдено: NOSUCH (таблица KACZCH.DBF)"},
        {"Select * from 'KACZCH.DBF' where NOSUCH = '1'", "Поле не найдено: NOSUCH (таблица KACZCH.DBF)"},
        {"Select * from 'KACZCH.DBF' where NAKL = 'abc'", "Ошибка в запросе: значение «abc» не является числом"},
        {"Select * from 'KACZCH.DBF' where NCHTO = :missing",
         "Ошибка в запросе: не задано значение параметра :missing"},
        {"Select * from 'KACZCH.DBF' where", "Ошибка в запросе: "},
        {"CREATE TABLE \"x.dbf\"(A DATE)", "Ошибка в запросе: CREATE TABLE не возвращает записей"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Query q;
        q.setSql(QString::fromUtf8(c.statement));
        try {
            q.open();
            ADD_FAILURE() << "opened";
        } catch (const EngineError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.start))) << e.what();
        }
        EXPECT_FALSE(q.isOpen());
    }
    // A missing or existing table file is told in the words the table files
    // use themselves: the file first, then what is wrong with it.
    const struct {
        const char* statement;
        QString message;
    } fileCases[] = {
        {"Select * from 'NOSUCH.DBF'",
         QStringLiteral("Файл %1: таблица не найдена").arg(m_folder.file(QStringLiteral("NOSUCH.DBF")))},
        {CatalogCreate,
         QStringLiteral("Файл %1: таблица уже существует").arg(m_folder.file(QStringLiteral("KACZCH.DBF")))},
        {"CREATE TABLE \"no/x.dbf\"(A DATE)",
         QStringLiteral("Файл %1: нет папки для таблицы").arg(m_folder.file(QStringLiteral("no/x.dbf")))},
    };
    for (const auto& c : fileCases) {
        SCOPED_TRACE(c.statement);
        Query q;
        q.setSql(QString::fromUtf8(c.statement));
        try {
            if (QString::fromUtf8(c.statement).startsWith(u"CREATE"))
                q.execSql();
            else
                q.open();
            ADD_FAILURE() << "done";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.message().toStdString(), c.message.toStdString());
        }
    }
}

// nan and infinity, bound as numbers or spelled as texts, are no numbers:
// a comparison with one is refused instead of matching every record.
TEST_F(QueryTest, NanAndInfinityAreNoNumbersInAComparison)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* where;
        Value value;
    } cases[] = {
        {"OCN = :x", Value::number(nan)},
        {"OCN >= :x", Value::number(-inf)},
        {"OCN <= :x", Value::number(inf)},
        {"NAKL = :x", Value::number(-nan)},
        {"NCHTO = :x", Value::number(nan)},
        {"NCHTO <= :x", Value::number(inf)},
        {"NCHTO like :x", Value::number(nan)},
        {"OCN = :x", Value::text(QStringLiteral("nan"))},
        {"OCN <= :x", Value::text(QStringLiteral("inf"))},
        {"OCN >= :x", Value::text(QStringLiteral("-Infinity"))},
        {"NAKL <= :x", Value::text(QStringLiteral("1e999"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        SCOPED_TRACE(forms::text(c.value).toStdString());
        Query q;
        q.setSql(QStringLiteral("Select * from 'KACZCH.DBF' where ") + QString::fromUtf8(c.where));
        q.setParam(QStringLiteral("x"), c.value);
        try {
            q.open();
            ADD_FAILURE() << "matched " << q.recordCount() << " records";
        } catch (const EngineError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ошибка в запросе: "))) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("не является числом"))) << e.what();
        }
    }
    // The texts "nan" and "inf" are texts like any other in a text field.
    EXPECT_EQ(select(QStringLiteral("Select * from 'KACZCH.DBF' where NCHTO = :x"),
                     {{"x", Value::text(QStringLiteral("nan"))}}),
              QString());
}

// What python's dbfread sees in a table: one line a live record, fields joined by "|".
QString dbfreadRecords(const QString& path, const QString& fields)
{
    return testing::runPython(
        QStringLiteral("import sys, dbfread\n"
                       "t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')\n"
                       "for r in t:\n"
                       "    print('|'.join(str(r[f]) for f in sys.argv[2].split(',')))\n"),
        {path, fields});
}

TEST_F(QueryTest, LiveEditPostAndDeleteChangeTheFile)
{
    Query q;
    q.setSql(QStringLiteral("Select NCHTO, OCN from 'KACZCH.DBF' where NCHTO like :p"));
    q.setParam(QStringLiteral("p"), Value::text(QStringLiteral("ГАЙКА%")));
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    QSignalSpy spy(&q, &Dataset::changed);

    q.setRecNo(2);
    q.edit();
    q.fieldByName(QStringLiteral("OCN")).setNumber(7.125);  // N 12,2: to even hundredths
    q.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("ГАЙКА М12"));
    EXPECT_THROW(q.fieldByName(QStringLiteral("OCN")).setText(QStringLiteral("много")), InvalidValueError);
    q.post();
    EXPECT_EQ(q.fieldByName(QStringLiteral("NCHTO")).asString(), QStringLiteral("ГАЙКА М12"));

    q.first();
    q.deleteRecord();  // ГАЙКА
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName(QStringLiteral("NCHTO")).asString(), QStringLiteral("ГАЙКА М12"));
    EXPECT_GE(spy.count(), 4);  // move, post, move, delete

    // Assigning outside edit mode is refused; an edit left unposted is dropped on a move.
    EXPECT_THROW(q.fieldByName(QStringLiteral("OCN")).setNumber(1), EngineError);
    q.edit();
    q.fieldByName(QStringLiteral("OCN")).setNumber(99);
    q.first();
    EXPECT_EQ(q.fieldByName(QStringLiteral("OCN")).asString(), QStringLiteral("7,12"));

    const QString seen = dbfreadRecords(m_folder.file(QStringLiteral("KACZCH.DBF")), QStringLiteral("NCHTO,OCN"));
    EXPECT_TRUE(seen.contains(QStringLiteral("ГАЙКА М12|7.12\n"))) << seen.toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("ГАЙКА|"))) << seen.toStdString();
    EXPECT_EQ(seen.count(u'\n'), 7);

    // Every later read misses the deleted record.
    EXPECT_EQ(select(QStringLiteral("Select * from 'KACZCH.DBF' where NCHTO = 'ГАЙКА'")), QString());
    Table t;
    t.setTableName(m_folder.file(QStringLiteral("KACZCH.DBF")));
    t.open();
    EXPECT_EQ(t.recordCount(), 7);
    EXPECT_FALSE(t.locate(QStringLiteral("NCHTO"), QStringLiteral("ГАЙКА")));
}

TEST_F(QueryTest, FirstSeesRecordsAppendedByAnotherObject)
{
    // The receipt save: walk the receipts, append through the table object,
    // go back to the first record and find the new record in the walk.
    exec(QStringLiteral("CREATE TABLE \"Prin.dbf\"(NKL DECIMAL(2), NAKL CHARACTER(4), NCHTO CHARACTER(50), DOST DATE, "
                        "KOL DECIMAL(10), NKOL DECIMAL(10), CI CHARACTER(2))"));
    Query q;
    q.setSql(QStringLiteral("Select * from 'Prin.dbf'"));
    q.open();
    EXPECT_TRUE(q.eof());
    Table t;
    t.setTableName(services().programFolder() + QStringLiteral("Prin.dbf"));
    for (int i = 1; i <= 3; ++i) {
        t.open();
        t.insert();
        t.fieldByName(QStringLiteral("NKL")).setNumber(i);
        t.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("ИЗДЕЛИЕ %1").arg(i));
        t.fieldByName(QStringLiteral("NKOL")).setText(QStringLiteral("1%1").arg(i));
        t.post();
        t.close();
        q.first();
        EXPECT_EQ(q.recordCount(), i);
        qint64 sum = 0;
        for (; !q.eof(); q.next())
            sum += q.fieldByName(QStringLiteral("NKOL")).asInteger();
        EXPECT_EQ(sum, i == 1 ? 11 : i == 2 ? 23 : 36);
    }
    // An edit through the query, then the table object finds the new text.
    q.first();
    q.edit();
    q.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("ИЗДЕЛИЕ 1А"));
    q.post();
    t.open();
    EXPECT_TRUE(t.locate(QStringLiteral("NCHTO"), QStringLiteral("ИЗДЕЛИЕ 1А")));
    EXPECT_EQ(t.recNo(), 1);
    // And a filtered query sees it on its next first().
    Query named;
    named.setSql(QStringLiteral("Select NCHTO from 'Prin.dbf' where NKL = '2'"));
    named.open();
    EXPECT_EQ(walkNames(named), QStringLiteral("ИЗДЕЛИЕ 2"));
    t.locate(QStringLiteral("NCHTO"), QStringLiteral("ИЗДЕЛИЕ 2"));
    t.edit();
    t.fieldByName(QStringLiteral("NKL")).setNumber(5);
    t.post();
    EXPECT_EQ(walkNames(named), QString());
}

// A save's find-compute-write under the write lock: the table is selected
// again under it, so a card another workplace removed is not found and one
// it added is found and overwritten, never doubled.
TEST_F(QueryTest, AWriteLockSelectsTheTableAgainUnderIt)
{
    Table t;
    t.setTableName(m_folder.file(QStringLiteral("KACZCH.DBF")));
    t.open();
    ASSERT_TRUE(t.locate(QStringLiteral("NCHTO"), QStringLiteral("ГАЙКА")));
    const qint64 count = t.recordCount();
    // Another workplace removes "ГАЙКА" and adds "ВИНТ".
    {
        Query other;
        other.setSql(QStringLiteral("Select * from ") + catalog() + QStringLiteral(" where NCHTO = 'ГАЙКА'"));
        other.open();
        other.deleteRecord();
        Table added;
        added.setTableName(m_folder.file(QStringLiteral("KACZCH.DBF")));
        added.open();
        added.insert();
        added.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("ВИНТ"));
        added.fieldByName(QStringLiteral("OCN")).setNumber(1);
        added.post();
    }
    qint64 expected = count;  // one gone, one added
    for (const char* name : {"ГАЙКА", "ВИНТ"}) {
        SCOPED_TRACE(name);
        const Dataset::WriteLock held(t);
        EXPECT_EQ(t.recordCount(), expected);
        if (t.locate(QStringLiteral("NCHTO"), QString::fromUtf8(name))) {
            t.edit();
            t.fieldByName(QStringLiteral("OCN")).setNumber(t.fieldByName(QStringLiteral("OCN")).asFloat() + 10);
        } else {
            t.insert();
            t.fieldByName(QStringLiteral("NCHTO")).setText(QString::fromUtf8(name));
            t.fieldByName(QStringLiteral("OCN")).setNumber(100);
            ++expected;
        }
        t.post();
    }
    EXPECT_EQ(select(QStringLiteral("Select * from ") + catalog() + QStringLiteral(" where NCHTO = 'ГАЙКА'")),
              QStringLiteral("ГАЙКА"));
    EXPECT_EQ(select(QStringLiteral("Select * from ") + catalog() + QStringLiteral(" where OCN = 100")),
              QStringLiteral("ГАЙКА"));
    EXPECT_EQ(select(QStringLiteral("Select * from ") + catalog() + QStringLiteral(" where NCHTO = 'ВИНТ'")),
              QStringLiteral("ВИНТ"));
    EXPECT_EQ(select(QStringLiteral("Select * from ") + catalog() + QStringLiteral(" where OCN = 11")),
              QStringLiteral("ВИНТ"));
    // The removed card stays removed with its old price.
    EXPECT_EQ(dbfreadRecords(m_folder.file(QStringLiteral("KACZCH.DBF")), QStringLiteral("NCHTO,OCN")).count(u'\n'),
              int(count) + 1);
}

// A save that looked records up by their positions before taking the lock:
// the lock that extends the result keeps the positions, the records another
// workplace appended join its end, one it deleted reads as deleted and is
// not edited, the save's own appended record is not found twice, and a file
// cut short is selected again.
TEST_F(QueryTest, AWriteLockThatExtendsKeepsThePositionsAndTakesInNewRecords)
{
    using Result = Dataset::WriteLock::Result;
    const QString path = m_folder.file(QStringLiteral("KACZCH.DBF"));
    Table t;
    t.setTableName(path);
    t.open();
    const qint64 count = t.recordCount();
    auto nameAt = [&](qint64 position) {
        return forms::text(t.valueAt(position, t.fieldIndex(QStringLiteral("NCHTO"))));
    };
    {
        const Dataset::WriteLock held(t, Result::Extend);
        EXPECT_FALSE(held.selected());
        t.insert();
        t.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("ШАЙБА"));
        t.post();
    }
    // Another workplace removes the third record and adds "ВИНТ".
    {
        Table other;
        other.setTableName(path);
        other.open();
        other.setRecNo(3);
        other.deleteRecord();
        other.insert();
        other.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("ВИНТ"));
        other.post();
    }
    {
        Dataset::WriteLock held(t, Result::Extend);
        EXPECT_FALSE(held.selected());
        EXPECT_EQ(t.recordCount(), count + 2);
        EXPECT_EQ(nameAt(count + 1), QStringLiteral("ШАЙБА"));
        EXPECT_EQ(nameAt(count + 2), QStringLiteral("ВИНТ"));
        t.setRecNo(3);
        EXPECT_TRUE(t.isDeleted());
        EXPECT_EQ(t.fieldByName(QStringLiteral("NCHTO")).asString(), QStringLiteral("ГАЙКА"));
        EXPECT_THROW(t.edit(), EngineError);
        t.setRecNo(4);
        EXPECT_FALSE(t.isDeleted());
        // Selected again under the lock held: the removed record is gone.
        held.select();
        EXPECT_TRUE(held.selected());
        EXPECT_EQ(t.recordCount(), count + 1);
        EXPECT_EQ(nameAt(3), QStringLiteral("ГАЙКА М10"));
    }
    // The file cut by another program inside its last record.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(file.size() - 1 - dbf::File::open(path)->recordLength() / 2));
    }
    const Dataset::WriteLock held(t, Result::Extend);
    EXPECT_TRUE(held.selected());
    EXPECT_EQ(t.recordCount(), count);
    EXPECT_EQ(nameAt(count), QStringLiteral("ШАЙБА"));
}

// A record appended outside a lock after another workplace appended one: the
// lock that extends cannot tell where the other record lies, so it selects
// the result again, and both records are in it.
TEST_F(QueryTest, AWriteLockThatExtendsSelectsAgainAfterAForeignChangeSeenWhileWriting)
{
    using Result = Dataset::WriteLock::Result;
    const QString path = m_folder.file(QStringLiteral("KACZCH.DBF"));
    Table t;
    t.setTableName(path);
    t.open();
    const qint64 count = t.recordCount();
    {
        Table other;
        other.setTableName(path);
        other.open();
        other.insert();
        other.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("ВИНТ"));
        other.post();
    }
    t.insert();
    t.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("ШАЙБА"));
    t.post();
    const Dataset::WriteLock held(t, Result::Extend);
    EXPECT_TRUE(held.selected());
    ASSERT_EQ(t.recordCount(), count + 2);
    const int name = t.fieldIndex(QStringLiteral("NCHTO"));
    EXPECT_EQ(forms::text(t.valueAt(count + 1, name)), QStringLiteral("ВИНТ"));
    EXPECT_EQ(forms::text(t.valueAt(count + 2, name)), QStringLiteral("ШАЙБА"));
}

TEST_F(QueryTest, ValuesCopiedFromAnotherTableKeepTheirFormsAndBlanks)
{
    // A card made from the catalog record whose KZK is blank: the card's KZK
    // is blank too, and reading it as text is a conversion error; the other
    // fields arrive by their value forms (the name cut to the card's width).
    exec(QStringLiteral("CREATE TABLE \"OSGP.DBF\"(NCHTO CHARACTER(5), OCN DECIMAL(12,2), DOST DATE, KZK CHARACTER(6), "
                        "NKL CHARACTER(1) )"));
    Query source;
    source.setSql(QStringLiteral("Select * from ") + catalog() + QStringLiteral(" where NCHTO = 'ГАЙКА'"));
    source.open();
    ASSERT_EQ(source.recordCount(), 1);
    Table cards;
    cards.setTableName(m_folder.file(QStringLiteral("OSGP.DBF")));
    cards.open();
    cards.insert();
    for (const char* name : {"NCHTO", "OCN", "DOST", "KZK"})
        cards.fieldByName(QString::fromLatin1(name)).setValue(source.fieldByName(QString::fromLatin1(name)).value());
    cards.fieldByName(QStringLiteral("NKL")).setValue(source.fieldByName(QStringLiteral("OCN")).value());
    cards.post();

    Query q;
    q.setSql(QStringLiteral("Select * from 'OSGP.DBF'"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("NCHTO")).asString(), QStringLiteral("ГАЙКА"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("OCN")).asString(), QStringLiteral("3"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("DOST")).asString(), QStringLiteral("01.03.2024"));
    EXPECT_EQ(q.fieldByName(QStringLiteral("NKL")).asString(), QStringLiteral("3"));
    EXPECT_TRUE(q.fieldByName(QStringLiteral("KZK")).isNull());
    EXPECT_THROW(q.fieldByName(QStringLiteral("KZK")).asString(), ConversionError);
}

TEST_F(QueryTest, AnEditStartsFromTheRecordAsAnotherObjectLeftIt)
{
    // The query has read the record (and written the file once, so it keeps
    // its file open for writing); the table object then changes the record.
    // The query's edit must start from the record as the file now holds it,
    // or its post would put the other object's change back.
    Query q;
    q.setSql(QStringLiteral("Select * from 'KACZCH.DBF'"));
    q.open();
    q.setRecNo(2);
    q.edit();
    q.fieldByName(QStringLiteral("CI")).setText(QStringLiteral("99"));
    q.post();
    q.setRecNo(3);
    ASSERT_EQ(q.fieldByName(QStringLiteral("OCN")).asString(), QStringLiteral("3"));

    Table t;
    t.setTableName(m_folder.file(QStringLiteral("KACZCH.DBF")));
    t.open();
    t.setRecNo(3);
    t.edit();
    t.fieldByName(QStringLiteral("OCN")).setNumber(777);
    t.post();

    q.edit();
    EXPECT_EQ(q.fieldByName(QStringLiteral("OCN")).asString(), QStringLiteral("777"));
    q.fieldByName(QStringLiteral("CI")).setText(QStringLiteral("55"));
    q.post();

    EXPECT_EQ(select(QStringLiteral("Select * from 'KACZCH.DBF' where OCN = 777 and CI = '55'")),
              QStringLiteral("ГАЙКА"));
    EXPECT_EQ(select(QStringLiteral("Select * from 'KACZCH.DBF' where CI = '99'")), QStringLiteral("болт м10"));
}

TEST_F(QueryTest, DamagedOrCutTablesGiveEngineErrorsOrWholeRecordsOnly)
{
    QFile junk(m_folder.file(QStringLiteral("BAD.DBF")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("this is no table at all"));
    junk.close();
    Query q;
    q.setSql(QStringLiteral("Select * from 'bad.dbf'"));
    try {
        q.open();
        ADD_FAILURE() << "opened";
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("таблица повреждена"))) << e.what();
    }

    // A catalog cut in the middle of its last record: the whole records are read.
    const QString path = m_folder.file(QStringLiteral("KACZCH.DBF"));
    QFile cut(path);
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cut.resize(cut.size() - 40));
    cut.close();
    q.setSql(QStringLiteral("Select NCHTO from 'KACZCH.DBF' where NCHTO like \"%\""));
    q.open();
    EXPECT_EQ(q.recordCount(), 7);
}

TEST_F(QueryTest, TableLocateFindsTheFirstEqualOrPrefixedText)
{
    Table t;
    t.setTableName(m_folder.file(QStringLiteral("KACZCH.DBF")));
    t.open();
    struct Case {
        const char* text;
        bool prefix;
        qint64 recNo;  // 0: not found
    };
    const Case cases[] = {
        {"ГАЙКА", false, 3}, {"ГАЙКА ", false, 3}, {"ГАЙКА", true, 3},      {"ГАЙКА М", true, 4}, {"гайка", true, 0},
        {"болт", true, 2},   {"БОЛТ", false, 0},   {"Д'Артаньян", true, 7}, {"ОТСТУП", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        t.first();
        const bool found = t.locate(QStringLiteral("NCHTO"), QString::fromUtf8(c.text), c.prefix);
        EXPECT_EQ(found, c.recNo != 0);
        EXPECT_EQ(t.recNo(), c.recNo ? c.recNo : 1);
    }
    EXPECT_THROW(t.locate(QStringLiteral("NOSUCH"), QStringLiteral("x")), EngineError);
}

TEST(QueryFiles, NamesAndFoldersAreFoundWhereverTheyAre)
{
    // Blanks, Cyrillic letters and a quote in the folder path; a name spelled
    // in another letter case; bare names taken in the program folder even when
    // the working directory holds a table of the same name.
    for (const QString& folderName :
         {QStringLiteral("Склад данные"), QStringLiteral("O'Neil's склад"), QStringLiteral("a''b")}) {
        SCOPED_TRACE(folderName.toStdString());
        DataFolder folder(folderName);
        exec(QStringLiteral("CREATE TABLE \"OSGP.DBF\"(NKART CHARACTER(4), NCHTO CHARACTER(50), NKL CHARACTER(1) )"));
        ASSERT_TRUE(QFile::exists(folder.file(QStringLiteral("OSGP.DBF"))));
        Table t;
        t.setTableName(folder.file(QStringLiteral("OSGP.DBF")));
        t.open();
        t.insert();
        t.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("ПРОГРАММНАЯ ПАПКА"));
        t.fieldByName(QStringLiteral("NKL")).setText(QStringLiteral("3"));
        t.post();
        t.close();

        QTemporaryDir elsewhere;
        const QString previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
        QFile::copy(folder.file(QStringLiteral("OSGP.DBF")), elsewhere.path() + QStringLiteral("/OSGP.DBF"));
        {
            Table w;
            w.setTableName(elsewhere.path() + QStringLiteral("/OSGP.DBF"));
            w.open();
            w.edit();
            w.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("РАБОЧАЯ ПАПКА"));
            w.post();
        }
        EXPECT_EQ(select(QStringLiteral("Select * from 'OSGP.dbf' where NKL = '3'")),
                  QStringLiteral("ПРОГРАММНАЯ ПАПКА"));
        EXPECT_EQ(select(QStringLiteral("Select * from 'osgp.DBF'")), QStringLiteral("ПРОГРАММНАЯ ПАПКА"));
        EXPECT_EQ(select(QStringLiteral("Select * from ") + Query::quoted(folder.file(QStringLiteral("Osgp.Dbf")))),
                  QStringLiteral("ПРОГРАММНАЯ ПАПКА"));
        // Creating the table again is refused whatever the letter case.
        EXPECT_THROW(exec(QStringLiteral("CREATE TABLE \"osgp.dbf\"(A DATE)")), EngineError);
        EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("osgp.dbf"))));
        // A table created meanwhile goes into the program folder too, where the
        // existence checks and record writes look for it.
        exec(QStringLiteral("CREATE TABLE \"Prin.dbf\"(NKL DECIMAL(2), NCHTO CHARACTER(50))"));
        EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("Prin.dbf"))));
        EXPECT_FALSE(QFile::exists(elsewhere.path() + QStringLiteral("/Prin.dbf")));
        Table receipts;
        receipts.setTableName(services().programFolder() + QStringLiteral("Prin.dbf"));
        receipts.open();
        receipts.insert();
        receipts.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("ПРИНЯТО"));
        receipts.post();
        EXPECT_EQ(select(QStringLiteral("Select NCHTO from 'Prin.dbf'")), QStringLiteral("ПРИНЯТО"));
        ASSERT_TRUE(QDir::setCurrent(previous));
    }
}

TEST(QueryFiles, FirstSeesRecordsAppendedByAnotherProgram)
{
    DataFolder folder;
    exec(QStringLiteral("CREATE TABLE \"Prin.dbf\"(NKL DECIMAL(2), NCHTO CHARACTER(50))"));
    Query q;
    q.setSql(QStringLiteral("Select NCHTO from 'Prin.dbf' where NKL = '3'"));
    q.open();
    EXPECT_TRUE(q.eof());
    testing::runPython(QStringLiteral("import sys, dbf\n"
                                      "t = dbf.Table(sys.argv[1], codepage='cp1251')\n"
                                      "t.open(dbf.READ_WRITE)\n"
                                      "t.append({'nkl': 3, 'nchto': 'ВНЕШНЯЯ ЗАПИСЬ'})\n"
                                      "t.append({'nkl': 4, 'nchto': 'ЧУЖАЯ'})\n"
                                      "t.close()\n"),
                       {folder.file(QStringLiteral("Prin.dbf"))});
    EXPECT_EQ(walkNames(q), QStringLiteral("ВНЕШНЯЯ ЗАПИСЬ"));
    EXPECT_EQ(q.recordCount(), 1);
}

TEST(QueryFiles, LongWalksReadTheRightRecordsAcrossTheFile)
{
    // More records than one step of the selection looks at, so the walk,
    // the count and the positions meet records found at different times.
    DataFolder folder;
    exec(QStringLiteral("CREATE TABLE \"RAS.dbf\"(KOL DECIMAL(10), NCHTO CHARACTER(50), OCN DECIMAL(12,2))"));
    Table t;
    t.setTableName(folder.file(QStringLiteral("RAS.dbf")));
    t.open();
    constexpr int Count = 12000;
    for (int i = 0; i < Count; ++i) {
        t.insert();
        t.fieldByName(QStringLiteral("KOL")).setNumber(i);
        t.fieldByName(QStringLiteral("NCHTO"))
            .setText(i % 7 == 0 ? QStringLiteral("ВАЛ %1").arg(i) : QStringLiteral("ОСЬ %1").arg(i));
        t.post();
    }
    t.close();

    Query q;
    q.setSql(QStringLiteral("Select KOL, NCHTO from 'RAS.dbf' where NCHTO like :p"));
    q.setParam(QStringLiteral("p"), Value::text(QStringLiteral("ВАЛ%")));
    q.open();
    qint64 expected = 0, walked = 0;
    for (; !q.eof(); q.next(), expected += 7, ++walked) {
        ASSERT_EQ(q.fieldByName(QStringLiteral("KOL")).asInteger(), expected);
        ASSERT_EQ(q.fieldByName(QStringLiteral("NCHTO")).asString(), QStringLiteral("ВАЛ %1").arg(expected));
        if (walked == 1000) {
            // An edit in the middle of the walk is read back, and the walk goes on.
            q.edit();
            q.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("ВАЛ %1").arg(expected));
            q.fieldByName(QStringLiteral("KOL")).setNumber(double(expected));
            q.post();
        }
    }
    EXPECT_EQ(walked, (Count + 6) / 7);
    EXPECT_EQ(q.recordCount(), walked);
    q.setRecNo(1500);
    EXPECT_EQ(q.fieldByName(QStringLiteral("KOL")).asInteger(), 1499 * 7);
    EXPECT_EQ(q.textAt(2, 1), QStringLiteral("ВАЛ 7"));

    // Positions far ahead of what a fresh result has looked at.
    Query all;
    all.setSql(QStringLiteral("Select * from 'RAS.dbf'"));
    all.open();
    all.setRecNo(11000);
    EXPECT_EQ(all.fieldByName(QStringLiteral("KOL")).asInteger(), 10999);
    EXPECT_EQ(all.recordCount(), Count);
}

TEST(QueryFiles, CreateTableMakesTheFieldsAsOtherReadersSeeThem)
{
    DataFolder folder;
    exec(QStringLiteral(
        "CREATE TABLE \"OSGP.DBF\"(NKART CHARACTER(4), DOST DATE, CHTO CHARACTER(18), NCHTO CHARACTER(50), "
        "OCN DECIMAL(12,2), VES DECIMAL(10,3), NKL CHARACTER(1), NSKL CHARACTER(2), EI CHARACTER(2), "
        "CI CHARACTER(2), OST DECIMAL(5), KZK CHARACTER(6) )"));
    const QString fields = testing::runPython(
        QStringLiteral(
            "import sys, dbfread\n"
            "t = dbfread.DBF(sys.argv[1])\n"
            "print(' '.join('%s:%s%d,%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))\n"),
        {folder.file(QStringLiteral("OSGP.DBF"))});
    EXPECT_EQ(fields.trimmed(),
              QStringLiteral("NKART:C4,0 DOST:D8,0 CHTO:C18,0 NCHTO:C50,0 OCN:N12,2 VES:N10,3 NKL:C1,0 "
                             "NSKL:C2,0 EI:C2,0 CI:C2,0 OST:N5,0 KZK:C6,0"));
}

}  // namespace
}  // namespace sklad
