// Tables exchanged with programs we did not write: dbfread and GDAL read what
// we write; what python-dbf writes we read; the command-line dump.
#include "data/dbf.h"
#include "data/demo.h"
#include "data/errors.h"
#include "support/testing.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

using namespace sklad;

namespace {

using dbf::field;

// Writes a small table with our own code and has dbfread, GDAL and python-dbf read it, then reads
// a table python-dbf wrote, and runs the command-line tool as a separate process. The cards in
// kCards are both the input of writeCards and the expected values of the tests that read its table
// back, so a change to a card also touches the texts spelled out in those tests. Each test works
// in its own temporary folder. Tests that need ogrinfo or the command-line tool are skipped where
// it is absent.
struct Card {
    QString number;
    QString name;
    double price;
    QDate date;
    int quantity;
};

// The values sit at edges: Ё and the « » quotes lie outside the main run of Windows-1251 letters,
// the comma in the second name makes the dump quote it, 10000 fills all five places of OST, and -5
// needs a sign.
const Card kCards[] = {
    {QStringLiteral("1"), QStringLiteral("АБВГ.301125.002 Болт М8х20"), 12.5, QDate(2024, 3, 1), 3},
    {QStringLiteral("27"), QStringLiteral("Ёлка «Ъ», щётка; ЭЮЯ эюя"), 1234.57, QDate(1999, 12, 31), 10000},
    {QStringLiteral("3"), QStringLiteral("Шайба"), 0.01, QDate(2073, 2, 1), -5},
};

// A balances-shaped table with the three cards, one blank price among them.
QString writeCards(const sklad::testing::DataFolder& folder)
{
    const QString path = folder.file("OSGP.DBF");
    dbf::File::create(path, {field("NKART", 'C', 4), field("DOST", 'D', 8), field("NCHTO", 'C', 50),
                             field("OCN", 'N', 12, 2), field("OST", 'N', 5), field("KZK", 'C', 6)});
    auto file = dbf::File::open(path, true);
    for (const Card& c : kCards) {
        // A fresh blank record for each card, so nothing of a longer name is left behind. Field 5,
        // KZK, is not stored and stays blank; the dbfread test and the dump both rely on that.
        QByteArray r = file->blankRecord();
        file->store(r, 0, Value::text(c.number));
        file->store(r, 1, Value::date(c.date));
        file->store(r, 2, Value::text(c.name));
        file->store(r, 3, Value::number(c.price));
        file->store(r, 4, Value::number(c.quantity));
        file->append(r);
    }
    return path;
}

}  // namespace

TEST(Interop, DbfreadReadsWhatWeWrite)
{
    sklad::testing::DataFolder folder;
    const QString path = writeCards(folder);
    // JSON has no date type, so dates travel as ISO text. json.dumps escapes letters beyond ASCII
    // by default, so the Cyrillic survives whatever encoding Python's output has.
    const QString out = sklad::testing::runPython(
        QStringLiteral(
            "import dbfread, json, sys\n"
            "t = dbfread.DBF(sys.argv[1])\n"
            "print(json.dumps({'encoding': t.encoding, 'rows': [{k: (v.isoformat() if hasattr(v, 'isoformat') else v)"
            " for k, v in r.items()} for r in t]}))\n"),
        {path});
    const QJsonObject doc = QJsonDocument::fromJson(out.toUtf8()).object();
    // dbfread takes the encoding from the table's language byte, so this checks the mark in the
    // header, and the names below check the bytes themselves.
    EXPECT_EQ(doc.value("encoding").toString(), QStringLiteral("cp1251"));
    const QJsonArray rows = doc.value("rows").toArray();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject row = rows[i].toObject();
        EXPECT_EQ(row.value("NKART").toString(), kCards[i].number);
        EXPECT_EQ(row.value("NCHTO").toString(), kCards[i].name);
        EXPECT_DOUBLE_EQ(row.value("OCN").toDouble(), kCards[i].price);
        EXPECT_EQ(row.value("OST").toInt(), kCards[i].quantity);
        EXPECT_EQ(row.value("DOST").toString(), kCards[i].date.toString(Qt::ISODate));
        // A blank field passes as an empty string or as JSON null, since toString gives an empty
        // text for both.
        EXPECT_TRUE(row.value("KZK").toString().isEmpty());
    }
}

TEST(Interop, GdalReadsWhatWeWriteWithTheCyrillicCodePage)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ogrinfo")).isEmpty())
        GTEST_SKIP() << "ogrinfo is not installed";
    sklad::testing::DataFolder folder;
    const QString path = writeCards(folder);
    const sklad::testing::Run ogr = sklad::testing::run(QStringLiteral("ogrinfo"),
                                                        {QStringLiteral("-al"), QStringLiteral("-q"), path});
    const QString out = ogr.outText();
    ASSERT_EQ(ogr.code, 0) << out.toStdString();
    for (const Card& c : kCards) {
        // ogrinfo prints one "NAME (Type) = value" line per field, so matching the type too shows
        // that GDAL took the column for what we declared. The name matches only if GDAL decoded it
        // from the table's code page.
        EXPECT_TRUE(out.contains(QStringLiteral("NCHTO (String) = ") + c.name)) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("DOST (Date) = ") + c.date.toString(QStringLiteral("yyyy/MM/dd"))))
            << out.toStdString();
    }
    // The searches look through the whole output and are not tied to a record; these values each
    // occur in just one card.
    EXPECT_TRUE(out.contains(QStringLiteral("OCN (Real) = 1234.57"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("OST (Integer) = 10000"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("OST (Integer) = -5"))) << out.toStdString();
}

TEST(Interop, WeReadWhatPythonDbfWritesInBothCyrillicCodePages)
{
    // The same texts are stored as different bytes in the two code pages, yet must read back
    // alike.
    for (const char* codepage : {"cp1251", "cp866"}) {
        SCOPED_TRACE(codepage);
        sklad::testing::DataFolder folder;
        const QString path = folder.file("ARA.DBF");
        // The three rows cover a full record, one that is deleted after being appended, and one
        // with None in a number and in a date.
        sklad::testing::runPython(
            QStringLiteral(
                "import dbf, sys, datetime\n"
                "t = dbf.Table(sys.argv[1], 'CI C(2); NCHTO C(50); KOL N(10,0); NAKL N(6,0); OCN N(12,2); D D',"
                " codepage=sys.argv[2])\n"
                "t.open(dbf.READ_WRITE)\n"
                "t.append(('01', 'Кронштейн опоры Ёж-2', 25, 4711, 1234.57, datetime.date(2024, 3, 15)))\n"
                "t.append(('16', 'Удалённая запись', 1, 1, 1, None))\n"
                "t.append(('03', 'Вал d=25', None, 12, 0.5, None))\n"
                "dbf.delete(t[1])\n"
                "t.close()\n"),
            {path, QString::fromLatin1(codepage)});
        auto file = dbf::File::open(path);
        // The count includes the deleted record: deletion sets a flag and leaves the record in its
        // place, so the third row keeps index 2.
        ASSERT_EQ(file->recordCount(), 3u);
        const char* first = file->record(0);
        EXPECT_FALSE(dbf::File::isDeleted(first));
        EXPECT_EQ(file->text(first, 0), QStringLiteral("01"));
        EXPECT_EQ(file->text(first, 1), QStringLiteral("Кронштейн опоры Ёж-2"));
        EXPECT_EQ(forms::text(file->value(first, 2)), QStringLiteral("25"));
        EXPECT_EQ(forms::text(file->value(first, 3)), QStringLiteral("4711"));
        // The value form writes a decimal comma, so 1234.57 reads as "1234,57".
        EXPECT_EQ(forms::text(file->value(first, 4)), QStringLiteral("1234,57"));
        EXPECT_EQ(file->value(first, 5), Value::date(QDate(2024, 3, 15)));
        EXPECT_TRUE(dbf::File::isDeleted(file->record(1)));
        // The text of a deleted record can still be read; skipping such records is up to the
        // caller.
        EXPECT_EQ(file->text(file->record(1), 1), QStringLiteral("Удалённая запись"));
        const char* third = file->record(2);
        // None arrives as a blank field, which must stay distinct from a stored zero.
        EXPECT_TRUE(file->isBlank(third, 2));
        EXPECT_TRUE(file->value(third, 5).isNull());
        // The column has two decimals, but the value form drops the trailing zero: 0.5 gives
        // "0,5", not "0,50".
        EXPECT_EQ(forms::text(file->value(third, 4)), QStringLiteral("0,5"));
    }
}

TEST(Interop, PythonDbfReadsWhatWeWrite)
{
    sklad::testing::DataFolder folder;
    const QString path = writeCards(folder);
    // python-dbf returns a character field with its padding, hence the rstrip; without it the
    // 50-character names would not match.
    const QString out = sklad::testing::runPython(
        QStringLiteral("import dbf, sys\n"
                       "t = dbf.Table(sys.argv[1]); t.open()\n"
                       "for r in t: print('%s|%s|%s' % (r.nchto.rstrip(), r.ocn, r.dost))\n"),
        {path});
    EXPECT_EQ(out, QStringLiteral("АБВГ.301125.002 Болт М8х20|12.5|2024-03-01\n"
                                  "Ёлка «Ъ», щётка; ЭЮЯ эюя|1234.57|1999-12-31\n"
                                  "Шайба|0.01|2073-02-01\n"));
}

TEST(Interop, CommandLineDemoAndDump)
{
    const QString cli = sklad::testing::cliPath();
    if (cli.isEmpty())
        GTEST_SKIP() << "sklad-cli is not built";
    sklad::testing::DataFolder folder;
    ASSERT_EQ(sklad::testing::run(cli, {QStringLiteral("demo"), folder.path()}).code, 0);
    auto catalog = dbf::File::open(folder.file("KACZCH.DBF"));
    EXPECT_EQ(catalog->recordCount(), 200u);
    QStringList names;
    for (const dbf::FieldDesc& f : catalog->fields())
        names << f.name;
    EXPECT_EQ(names, QStringList({"NCHTO", "OCN", "CHTO", "VES", "EI", "CI", "KZK"}));
    // The tool made its table in another process, so equality with products(200) computed here
    // holds only if the demo data is the same on each run.
    EXPECT_EQ(demo::products(200).at(5).name, catalog->text(catalog->record(5), 0));  // the same every time
    EXPECT_GT(dbf::File::open(folder.file("ARA.DBF"))->recordCount(), 20u);
    EXPECT_GT(dbf::File::open(folder.file("RAS.dbf"))->recordCount(), 20u);

    // The dump: a header row, values by the value forms, deleted records left out.
    const QString path = writeCards(folder);
    {
        // The demo leaves no OSGP.DBF behind; otherwise writeCards above would fail, since a table
        // is not created over an existing one. The inner block ends our use of the table before
        // the tool reads it.
        auto file = dbf::File::open(path, true);
        file->markDeleted(2);
    }
    const sklad::testing::Run dump = sklad::testing::run(cli, {QStringLiteral("dump"), path});
    const QString out = dump.outText();
    EXPECT_EQ(dump.code, 0) << dump.err.toStdString();
    // A value holding a comma is quoted, and that includes numbers with a decimal comma: 12.5
    // becomes "12,5" in quotes, while 3 stays bare. The blank KZK leaves a trailing comma on each
    // row, and the third card is gone because it was marked deleted.
    EXPECT_EQ(out, QStringLiteral("NKART,DOST,NCHTO,OCN,OST,KZK\r\n"
                                  "1,01.03.2024,АБВГ.301125.002 Болт М8х20,\"12,5\",3,\r\n"
                                  "27,31.12.1999,\"Ёлка «Ъ», щётка; ЭЮЯ эюя\",\"1234,57\",10000,\r\n"));

    // Errors: on standard error, exit code 1, nothing on standard output.
    const sklad::testing::Run missing = sklad::testing::run(cli, {QStringLiteral("dump"), folder.file("NONE.DBF")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.err.contains(u"NONE.DBF")) << missing.err.toStdString();
    // A command the tool does not have is a wrong command line: exit code 2, the commands listed.
    const sklad::testing::Run wrong = sklad::testing::run(cli, {QStringLiteral("no-such-command")});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_TRUE(wrong.err.contains(u"dump FILE")) << wrong.err.toStdString();
}

// The demo never goes into a folder that holds any of the five tables,
// whatever the letter case of their names: the plant's own tables stay as
// they are, and nothing else is written beside them.
TEST(Interop, CommandLineDemoRefusesAFolderHoldingAnyOfTheTables)
{
    const QString cli = sklad::testing::cliPath();
    if (cli.isEmpty())
        GTEST_SKIP() << "sklad-cli is not built";
    // Several spellings differ from those the demo itself writes, such as ara.dbf for ARA.DBF, so
    // a check by exact name would miss them on a case-sensitive file system.
    for (const char* name : {"KACZCH.DBF", "ara.dbf", "Ras.DBF", "OSGP.DBF", "prin.DBF"}) {
        SCOPED_TRACE(name);
        sklad::testing::DataFolder folder;
        const QString path = folder.file(QString::fromLatin1(name));
        // One field and no records are enough: the refusal must not depend on the table having
        // data or the usual columns.
        dbf::File::create(path, {field("NCHTO", 'C', 50)});
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        const sklad::testing::Run refused = sklad::testing::run(cli, {QStringLiteral("demo"), folder.path()});
        EXPECT_EQ(refused.code, 1);
        EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
        EXPECT_TRUE(refused.err.contains(QString::fromLatin1(name))) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QStringLiteral("уже содержит таблицы склада"))) << refused.err.toStdString();
        // Hidden files are listed too, so a temporary file left by a half-done run would also fail
        // the test.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromLatin1(name)});
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
    // A folder with other files, or none yet, gets the demo.
    sklad::testing::DataFolder folder;
    QFile other(folder.file("notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // Neither new nor new/demo exists yet, so the tool has to make the whole path.
    EXPECT_EQ(sklad::testing::run(cli, {QStringLiteral("demo"), folder.file("new/demo")}).code, 0);
    // By now new/demo below this folder holds the demo's tables, and the run must still succeed:
    // tables in a subfolder do not count, nor does notes.txt.
    EXPECT_EQ(sklad::testing::run(cli, {QStringLiteral("demo"), folder.path()}).code, 0);
    EXPECT_TRUE(QFile::exists(folder.file("new/demo/KACZCH.DBF")));
    EXPECT_TRUE(QFile::exists(folder.file("KACZCH.DBF")));
}
