// Exports that never lie and never destroy: a full disk, a data table as the
// target and a killed writer leave the old file and nothing else; the CSV for
// a spreadsheet read by LibreOffice as a Russian user opens it; statements
// with fractional quantities to the kopeck, against Python's decimal.
#include "support.h"

#include "data/errors.h"
#include "data/query.h"
#include "reports/core/decimal.h"
#include "reports/core/statement.h"
#include "reports/document/csv.h"
#include "reports/tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>

namespace sklad::testing {
namespace {

using document::Format;
using document::Kind;

// Saves documents through document::save and through the sklad-cli process, then checks that a
// target ends up either complete or as it was. The first tests compare file bytes and folder
// listings taken before and after a full disk, a refused target or a killed writer. The last one
// generates products, writes them as data tables and has Python work out the expected figures.
// Those rows, keyed by product name, then judge the spreadsheet CSV, the window's table, the PDF
// and the workbook. Tables must be written before the tool is run on their folder.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    // A marker instead of empty bytes, so a file that is gone does not compare equal to an empty
    // one.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("(no file)");
    return f.readAll();
}

// The assertions return from this helper alone; the test that called it goes on, already marked as
// failed. The file is closed, and its buffer flushed, when f goes out of scope.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every name in a folder, hidden ones included.
QStringList entriesOf(const QString& folder)
{
    // Hidden brings in dot files, a usual form for temporary names, and System brings in pipes and
    // broken links. Without these flags such a leftover would go unnoticed.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The default sort goes by character codes and heeds letter case, which gives one fixed order.
    // Callers compare whole lists, so they rely on it.
    names.sort();
    return names;
}

// What the tool leaves in its temporary folder, but for the runtime folder
// Qt makes there when XDG_RUNTIME_DIR is not the user's own.
QStringList leftIn(const QString& tmp)
{
    QStringList names = entriesOf(tmp);
    names.removeIf([](const QString& n) { return n.startsWith(QStringLiteral("runtime-")); });
    return names;
}

// Variables are given as NAME=value. The data folder is not added here: each caller passes --data
// itself.
sklad::testing::Run cli(const QStringList& args, const QStringList& setVariables = {})
{
    return run(QFileInfo(cliPath()).absoluteFilePath(), args, RunOptions().setting(setVariables));
}

// ------------------------------------------------------------ spreadsheet CSV

document::Document awkwardDocument()
{
    // The first column holds texts starting with =, +, -, @, a tab and a carriage return, which a
    // spreadsheet could take for a formula, and one with the separator and quotes. The negative
    // quantity -1,5 begins with a minus too, but is a number and must stay one.
    document::Document doc;
    doc.name = QStringLiteral("Проверка");
    doc.kinds = {Kind::Text, Kind::Quantity, Kind::Money};
    const std::vector<QStringList> rows = {
        {QStringLiteral("Наименование"), QStringLiteral("Кол-во"), QStringLiteral("Сумма")},
        {QStringLiteral("=1+1"), QStringLiteral("2,125"), QStringLiteral("26,29")},
        {QStringLiteral("+7 болтов"), QStringLiteral("-1,5"), QStringLiteral("-18,6")},
        {QStringLiteral("-гайка"), QStringLiteral("0"), QStringLiteral("0")},
        {QStringLiteral("@шайба"), QStringLiteral("1"), QStringLiteral("3")},
        {QStringLiteral("\tвинт"), QStringLiteral("1"), QStringLiteral("3")},
        {QStringLiteral("\rшплинт"), QStringLiteral("1"), QStringLiteral("3")},
        {QStringLiteral("Болт; \"М8\""), QStringLiteral("1200"), QStringLiteral("1200")},
        {QStringLiteral("Итого:"), QString(), QStringLiteral("1214,69")},
    };
    // Columns come first, then rows: nine here, with the header at 0 and the totals at 8. The
    // tests below address rows by these numbers.
    doc.table = TextTable(3, int(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        doc.table.setRow(int(r), rows[r]);
    doc.totals = true;
    return doc;
}

TEST(SpreadsheetCsv, SemicolonsDecimalCommasTwoDecimalValuesAndNoFormulas)
{
    // The apostrophe goes before guarded texts only, so -1,5 stays bare. Quantities keep their
    // digits (2,125) while money is padded to two (-18,6 becomes -18,60). A carriage return or a
    // semicolon puts the cell in quotes, with inner quotes doubled; a tab does not.
    const QByteArray expected = QStringLiteral("\uFEFFНаименование;Кол-во;Сумма\r\n"
                                               "'=1+1;2,125;26,29\r\n"
                                               "'+7 болтов;-1,5;-18,60\r\n"
                                               "'-гайка;0;0,00\r\n"
                                               "'@шайба;1;3,00\r\n"
                                               "'\tвинт;1;3,00\r\n"
                                               "\"'\rшплинт\";1;3,00\r\n"
                                               "\"Болт; \"\"М8\"\"\";1200;1200,00\r\n"
                                               "Итого:;;1214,69\r\n")
                                    .toUtf8();
    EXPECT_EQ(document::spreadsheetCsvOf(awkwardDocument()), expected);
}

// LibreOffice with the options its import dialog offers a Russian user
// (';', UTF-8, Russian), saved as a workbook and read with openpyxl.
TEST(SpreadsheetCsv, LibreOfficeOpensItAsARussianUserDoes)
{
    DataFolder folder;
    const QString csv = folder.file(QStringLiteral("для таблицы.csv"));
    ASSERT_TRUE(document::save(awkwardDocument(), Format::SpreadsheetCsv, csv));
    QTemporaryDir work;
    // A profile of its own keeps this run apart from any LibreOffice settings or instance of the
    // user. The option takes a URL, hence the conversion from a path.
    const QString profile = QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString();
    // The environment's locale is fixed at C.UTF-8, so decimal commas are understood because of
    // the import options and not because of the machine the test runs on.
    const sklad::testing::Run r = run(QStringLiteral("soffice"),
                                      {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                       QStringLiteral("--infilter=Text - txt - csv (StarCalc):59,34,76,1,,1049"),
                                       QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                                       QStringLiteral("--outdir"), work.path(), csv},
                                      RunOptions()
                                          .removing({QStringLiteral("LANG"), QStringLiteral("LC_ALL")})
                                          .setting({QStringLiteral("LC_ALL=C.UTF-8")}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonArray rows = xlsxSheet(work.filePath(QStringLiteral("для таблицы.xlsx")))[u"rows"].toArray();
    // The header, seven products and the totals. A smaller count would mean that the carriage
    // return or the quoted semicolon had broken the table, or that the workbook was not read.
    ASSERT_EQ(rows.size(), 9);
    const auto cell = [&](int row, int col) { return rows[row].toArray()[col].toArray(); };
    EXPECT_EQ(cell(0, 0)[1].toString(), QStringLiteral("Наименование"));
    EXPECT_EQ(cell(1, 0)[0].toString(), QStringLiteral("s"));  // a text, not a formula's result 2
    // Only the ending is checked, so it does not matter whether the guarding apostrophe is kept as
    // a character of the cell.
    EXPECT_TRUE(cell(1, 0)[1].toString().endsWith(QStringLiteral("=1+1"))) << cell(1, 0)[1].toString().toStdString();
    EXPECT_EQ(cell(3, 0)[0].toString(), QStringLiteral("s"));
    // The separator and the quotes inside the name came back as one cell.
    EXPECT_TRUE(cell(7, 0)[1].toString() == QStringLiteral("Болт; \"М8\""));
    // Pairs of row and quantity. These values are exact in binary, so comparing doubles for
    // equality is sound.
    const std::pair<int, double> numbers[] = {{1, 2.125}, {2, -1.5}, {7, 1200}};
    for (const auto& [row, quantity] : numbers) {
        EXPECT_EQ(cell(row, 1)[0].toString(), QStringLiteral("n")) << row;
        EXPECT_EQ(cell(row, 1)[1].toString().toDouble(), quantity) << row;
    }
    EXPECT_EQ(cell(1, 2)[1].toString().toDouble(), 26.29);
    EXPECT_EQ(cell(8, 2)[1].toString().toDouble(), 1214.69);
}

// ------------------------------------------------------------ safe writing

constexpr const char* kOld = "прежний отчёт, байт в байт";

// A tmpfs of a few pages filled up but for 4 KiB; skipped where mounting is
// not allowed (not root).
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mountPoint.isValid());
        // GTEST_SKIP returns from SetUp and the test body is not run. mounted is still false then,
        // so TearDown leaves the mount point alone.
        if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=512k") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
        mounted = true;
        // The old files have to be written before the filler takes the space, or there would be
        // nothing to compare with later.
        for (const Format f : {Format::Pdf, Format::Xlsx, Format::Csv, Format::SpreadsheetCsv})
            writeBytes(target(f), kOld);
        // The filler takes every page, then gives one back.
        QFile filler(mountPoint.filePath(QStringLiteral("filler")));
        // Unbuffered, so each write reaches the file system and a short count shows that the space
        // has run out. With a buffer, write() could report success for bytes that were never
        // stored.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'x');
        while (filler.write(page) == page.size()) {}
        filler.close();
        // Cutting one page off the filler leaves 4 KiB free. A writer can then put down some of
        // its data, and the space runs out in the middle of the work.
        ASSERT_TRUE(filler.resize(filler.size() - 4096));
        // Taken last, so the list holds the four old files and the filler. Any other name found
        // later was left behind by a save.
        before = entriesOf(mountPoint.path());
    }
    // gtest calls this after a failed or skipped SetUp too, hence the flag. MNT_DETACH takes the
    // mount away even while a file on it is still open, and it must happen before QTemporaryDir
    // removes the folder underneath.
    void TearDown() override
    {
        if (mounted)
            ::umount2(QFile::encodeName(mountPoint.path()).constData(), MNT_DETACH);
    }
    // The format's name is part of the file name as well as the extension, so formats that share
    // an extension keep separate targets.
    QString target(Format f) const
    {
        return mountPoint.filePath(
            QStringLiteral("ведомость-%1.%2").arg(document::nameOf(f), document::extensionOf(f)));
    }

    DataFolder folder;
    QTemporaryDir mountPoint;
    // Becomes true only after mount() has succeeded; TearDown unmounts by it.
    bool mounted = false;
    QStringList before;
};

TEST_F(FullDisk, EveryFormatFailsNamingTheFileAndTheOldFileStays)
{
    // Four hundred products make even the plain CSV larger than the 4 KiB left on the disk, so no
    // format can slip through by being small.
    const document::Document doc = document::statementDocument(statementOf(400), std::nullopt);
    for (const Format f : {Format::Pdf, Format::Xlsx, Format::Csv, Format::SpreadsheetCsv}) {
        SCOPED_TRACE(document::nameOf(f).toStdString());
        try {
            document::save(doc, f, target(f));
            ADD_FAILURE() << "saved onto a full disk";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(target(f))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("на диске нет места"))) << e.message().toStdString();
        }
        EXPECT_EQ(bytesOf(target(f)), QByteArray(kOld));
        // The old bytes alone would not show a half-written temporary file beside the target; the
        // folder listing does.
        EXPECT_EQ(entriesOf(mountPoint.path()), before);
    }
    // The tool says it and ends with 1.
    for (const Format f : {Format::Csv, Format::Xlsx, Format::Pdf}) {
        // No --format is given, so the tool goes by the target's extension. The data folder lies
        // outside the full disk: reading works, and writing is what fails.
        const sklad::testing::Run r = cli(
            {QStringLiteral("statement"), QStringLiteral("--data"), folder.path(), QStringLiteral("-o"), target(f)});
        EXPECT_EQ(r.code, 1) << document::nameOf(f).toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("на диске нет места"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(target(f))) << r.err.toStdString();
        EXPECT_EQ(bytesOf(target(f)), QByteArray(kOld));
        EXPECT_EQ(entriesOf(mountPoint.path()), before);
    }
}

TEST(DataTables, AreNeverAnExportsTarget)
{
    DataFolder folder;
    const document::Document doc = document::statementDocument(statementOf(5), std::nullopt);  // every table
    writeReceipts(folder.path(), {{QStringLiteral("Изделие 001"), 1, 2}});
    // Listed after the tables have been written, since the end of the test expects exactly this
    // list and these contents.
    const QStringList tables = entriesOf(folder.path());
    // Fixes how the names are spelled on disk, so that osgp.dbf and prin.DBF below really are
    // other spellings of them.
    ASSERT_TRUE(tables.contains(QStringLiteral("OSGP.DBF")));
    ASSERT_TRUE(tables.contains(QStringLiteral("Prin.dbf")));
    std::map<QString, QByteArray> contents;
    for (const QString& name : tables)
        contents[name] = bytesOf(folder.file(name));

    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath(QStringLiteral("отчёт.csv"));
    // The link lies outside the data folder and ends in .csv, so the path as written gives no hint
    // of a table. A check has to follow links to refuse it, and likewise for the linked folder
    // below.
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("OSGP.DBF")), link));
    const QString folderLink = elsewhere.filePath(QStringLiteral("данные"));
    ASSERT_TRUE(QFile::link(folder.path(), folderLink));
    // The tables' own spelling, other letter cases, a mixed-case ending, a link to a table, and a
    // table reached through a link to its folder: each must be refused in every format tried.
    const QString targets[] = {
        folder.file(QStringLiteral("OSGP.DBF")),
        folder.file(QStringLiteral("prin.DBF")),
        folder.file(QStringLiteral("osgp.dbf")),
        folder.file(QStringLiteral("Prin.dbf")),
        folder.file(QStringLiteral("ras.dbf")),
        folder.file(QStringLiteral("новая.Dbf")),
        link,
        folderLink + QStringLiteral("/ARA.DBF"),
    };
    for (const QString& target : targets) {
        for (const Format f : {Format::Pdf, Format::Xlsx, Format::Csv}) {
            SCOPED_TRACE((target + u' ' + document::nameOf(f)).toStdString());
            try {
                document::save(doc, f, target);
                ADD_FAILURE() << "a data table was written over";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("таблица папки данных"))) << e.message().toStdString();
            }
        }
    }
    // Without --format the extension .DBF names no format, which by itself would be a wrong
    // command line with code 2. Code 1 and this message show that the refusal of a data table
    // comes through in both cases.
    for (const QStringList& format : {QStringList(), QStringList{QStringLiteral("--format"), QStringLiteral("csv")}}) {
        const sklad::testing::Run r = cli(
            QStringList{QStringLiteral("balances"), QStringLiteral("--data"), folder.path()} + format
            + QStringList{QStringLiteral("-o"), folder.file(QStringLiteral("OSGP.DBF"))});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("таблица папки данных"))) << r.err.toStdString();
    }
    // Comparing the listing also catches a new file, for instance one created under another
    // spelling of a table's name; the loop after it catches changed contents.
    EXPECT_EQ(entriesOf(folder.path()), tables);
    for (const auto& [name, bytes] : contents)
        EXPECT_EQ(bytesOf(folder.file(name)), bytes) << name.toStdString();

    // A pipe (or a device) is not replaced by a file.
    const QString pipe = elsewhere.filePath(QStringLiteral("канал.csv"));
    // Nobody reads from this pipe, so a plain blocking open for writing would hang the test. The
    // refusal has to come from looking at what the target is.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    try {
        document::save(doc, Format::Csv, pipe);
        ADD_FAILURE() << "a pipe replaced";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("это не обычный файл"))) << e.message().toStdString();
    }
    // stat() looks at the target without opening it, so the check cannot block on the pipe.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A .dbf outside the data folder is an ordinary target.
    EXPECT_TRUE(document::save(doc, Format::Csv, elsewhere.filePath(QStringLiteral("копия.dbf.csv"))));
}

TEST(ToolTargets, AnUnknownExtensionWithoutFormatIsAWrongCommandLine)
{
    DataFolder folder;
    // Called for the tables it puts in place; the returned table is not needed. With the data
    // there, the extension is the one thing wrong with the command.
    statementOf(3);
    for (const char* name : {"ведомость.docx", "ведомость", "ведомость.xls"}) {
        const QString out = folder.file(QString::fromUtf8(name));
        const sklad::testing::Run r = cli(
            {QStringLiteral("statement"), QStringLiteral("--data"), folder.path(), QStringLiteral("-o"), out});
        EXPECT_EQ(r.code, 2) << name;
        EXPECT_TRUE(r.err.contains(QStringLiteral("Использование: sklad-cli statement"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("--format"))) << r.err.toStdString();
        // A refused command must not even create an empty target.
        EXPECT_FALSE(QFile::exists(out)) << name;
    }
    // Told the format, any name will do.
    const QString named = folder.file(QStringLiteral("ведомость.txt"));
    const sklad::testing::Run r = cli({QStringLiteral("statement"), QStringLiteral("--data"), folder.path(),
                                       QStringLiteral("--format"), QStringLiteral("csv-excel"), QStringLiteral("-o"),
                                       named});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The extension .txt says nothing, so the byte order mark is the proof that csv-excel was
    // obeyed: the plain CSV starts straight with its heading.
    EXPECT_TRUE(bytesOf(named).startsWith("\xEF\xBB\xBF"));
}

// Nothing is left in the temporary folder nor beside the target: after a
// save, a failed one, and a writer killed half way.
TEST(ToolTargets, LeaveNoTemporaryFiles)
{
    DataFolder folder;
    statementOf(30);
    QTemporaryDir tmp;
    QTemporaryDir out;
    // The tool gets a temporary folder that starts out empty and that nothing else here writes to,
    // so whatever is found in it afterwards came from the tool.
    const QStringList env = {QStringLiteral("TMPDIR=") + tmp.path()};
    for (const char* name : {"в.xlsx", "в.pdf", "в.csv"}) {
        const sklad::testing::Run r = cli({QStringLiteral("statement"), QStringLiteral("--data"), folder.path(),
                                           QStringLiteral("-o"), out.filePath(QString::fromUtf8(name))},
                                          env);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        // The same save into a folder that does not exist. It uses the same TMPDIR, so the check
        // after the loop covers failed runs together with good ones.
        const sklad::testing::Run failed = cli({QStringLiteral("statement"), QStringLiteral("--data"), folder.path(),
                                                QStringLiteral("-o"),
                                                out.filePath(QStringLiteral("нет/") + QString::fromUtf8(name))},
                                               env);
        EXPECT_EQ(failed.code, 1);
    }
    // The failed saves add nothing here: neither a file nor the missing folder.
    EXPECT_EQ(entriesOf(out.path()),
              (QStringList{QStringLiteral("в.csv"), QStringLiteral("в.pdf"), QStringLiteral("в.xlsx")}));
    EXPECT_EQ(leftIn(tmp.path()), QStringList());

    // Killed while it writes a long statement's workbook, at several moments.
    statementOf(6000);
    // The delays count from the start of the process, so the kills fall at different stages of
    // reading, building or writing, whichever the machine has reached by then.
    for (const int ms : {150, 400, 800, 1500}) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("TMPDIR"), tmp.path());
        p.setProcessEnvironment(e);
        p.start(QFileInfo(cliPath()).absoluteFilePath(),
                {QStringLiteral("statement"), QStringLiteral("--data"), folder.path(), QStringLiteral("-o"),
                 out.filePath(QStringLiteral("долгая.xlsx"))});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(ms);
        // On Unix this sends SIGKILL, which a process cannot catch, so no cleanup code of the tool
        // runs. Nothing may depend on a destructor or a handler.
        p.kill();
        // The process must be gone before the folders are listed, or it could still be changing
        // them.
        p.waitForFinished();
        EXPECT_EQ(leftIn(tmp.path()), QStringList()) << ms;
        QStringList left = entriesOf(out.path());
        left.removeAll(QStringLiteral("долгая.xlsx"));  // complete when the kill came late
        // The three files saved by the loop above; a fourth name would be a leftover of the killed
        // writer.
        EXPECT_EQ(left.size(), 3) << left.join(u' ').toStdString();
    }
}

// The tool under the storekeeper's, the C and an English locale writes the
// same workbook cells and the same spreadsheet CSV.
TEST(ToolLocales, GiveTheSameFiles)
{
    DataFolder folder;
    StatementTables t;
    // Figures that show a locale's decimal sign and the rounding: 2,125 × 12,37 = 26,28625 becomes
    // 26,29, and 0,5 × 0,01 = 0,005 becomes 0,01.
    t.issues = {{QStringLiteral("Болт"), 2.125, 12.37}, {QStringLiteral("Гайка"), 0.5, 0.01}};
    t.cards = {{QStringLiteral("Болт"), 10, 12.37, 2}};
    writeStatementTables(folder.path(), t);
    std::optional<QJsonArray> firstSheet;
    std::optional<QByteArray> firstCsv;
    for (const char* lang : {"ru_RU.UTF-8", "C.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(lang);
        const QString xlsx = folder.file(QStringLiteral("ведомость-%1.xlsx").arg(QString::fromLatin1(lang)));
        // LC_ALL takes precedence over LANG. It is set to nothing, which counts as not set, so a
        // value inherited from the test's environment cannot make the three runs alike.
        const QStringList env = {QStringLiteral("LANG=") + QString::fromLatin1(lang), QStringLiteral("LC_ALL=")};
        const sklad::testing::Run book = cli(
            {QStringLiteral("statement"), QStringLiteral("--data"), folder.path(), QStringLiteral("-o"), xlsx}, env);
        ASSERT_EQ(book.code, 0) << book.err.toStdString();
        QJsonArray rows = xlsxSheet(xlsx)[u"rows"].toArray();
        // Four title lines, then the header, two products and the totals.
        ASSERT_EQ(rows.size(), 4 + 4) << "openpyxl could not read the workbook";
        // Row 5 is the first product. Column 4 is its opening value, after the number, the name,
        // the price and the opening quantity. This fixed figure guards against three runs that
        // agree on a wrong one.
        EXPECT_EQ(rows[5].toArray()[4].toArray()[1].toString(), QStringLiteral("123.7"));  // 10 × 12,37
        const sklad::testing::Run csv = cli({QStringLiteral("statement"), QStringLiteral("--data"), folder.path(),
                                             QStringLiteral("--format"), QStringLiteral("csv-excel")},
                                            env);
        ASSERT_EQ(csv.code, 0) << csv.err.toStdString();
        // The first locale's output becomes the reference for the other two, so the order of the
        // list decides which one a difference is reported against.
        if (!firstSheet) {
            firstSheet = rows;
            firstCsv = csv.out;
        } else {
            EXPECT_EQ(rows, *firstSheet);
            EXPECT_EQ(csv.out, *firstCsv);
        }
    }
}

// ------------------------------------------------------------ to the kopeck

// One product of a generated folder: its one price, its card (none: no card),
// the receipts and the issues (thousandths).
struct Product {
    QString name;
    // Prices and issues are kept as decimal text so that Python gets exactly 12.37 and not the
    // nearest double.
    QString price;  // with a point
    // No value means that no card is written for the product, which differs from a card with 0;
    // the expected opening balance is zero either way.
    std::optional<int> card;
    std::vector<int> receipts;
    std::vector<QString> issues;  // with a point
};

double real(const QString& pointed)
{
    return pointed.toDouble();
}

// Puts the generated products into the tables the statement reads. Decimal text becomes a double
// here, on its way into the records. Issues and the card carry the product's one price; receipts
// carry a quantity without a price.
void writeFolder(const QString& folder, const std::vector<Product>& products)
{
    StatementTables t;
    for (const Product& p : products) {
        for (const QString& kol : p.issues)
            t.issues.push_back({p.name, real(kol), real(p.price)});
        if (p.card)
            t.cards.push_back({p.name, double(*p.card), real(p.price), 2});
        for (int n : p.receipts)
            t.receipts.push_back({p.name, double(n), 2});
    }
    writeStatementTables(folder, t);
}

// The rows (name → nine cells, point decimals) and totals the statement
// should have, worked out by Python's decimal from the products.
std::map<QString, QStringList> expectedByPython(const std::vector<Product>& products)
{
    // Prices and issues travel as JSON strings, since JSON numbers would reach Python as binary
    // floats. A missing card becomes null, which the script reads as zero.
    QJsonArray list;
    for (const Product& p : products) {
        QJsonObject o;
        o[u"name"] = p.name;
        o[u"price"] = p.price;
        o[u"card"] = p.card ? QJsonValue(*p.card) : QJsonValue();
        QJsonArray receipts, issues;
        for (int n : p.receipts)
            receipts.push_back(n);
        for (const QString& k : p.issues)
            issues.push_back(k);
        o[u"receipts"] = receipts;
        o[u"issues"] = issues;
        list.push_back(o);
    }
    // The opening, receipts and issues values are each rounded to the kopeck, halves away from
    // zero. The closing value is put together from those rounded values and not from quantity ×
    // price, so each printed row adds up; the totals add up the rounded values too. The quantity
    // cells of the totals row are empty. The precision of 80 digits leaves no rounding of its own.
    static const QString script = QStringLiteral(R"(
import json, sys
from decimal import Decimal as D, ROUND_HALF_UP, getcontext
getcontext().prec = 80
def q(d): return format(d.normalize(), 'f') if d != 0 else '0'
def v(d): return str(d.quantize(D('0.01'), rounding=ROUND_HALF_UP))
out = {}
totals = [D(0)] * 4
for p in json.loads(sys.argv[1]):
    price = D(p['price'])
    opening = D(p['card']) if p['card'] is not None else D(0)
    receipts = sum((D(n) for n in p['receipts']), D(0))
    issues = sum((D(k) for k in p['issues']), D(0))
    closing = opening + receipts - issues
    values = [(x * price).quantize(D('0.01'), rounding=ROUND_HALF_UP) for x in (opening, receipts, issues)]
    values.append(values[0] + values[1] - values[2])
    for i in range(4): totals[i] += values[i]
    cells = []
    for x, val in zip((opening, receipts, issues, closing), values):
        cells += [q(x), v(val)]
    out[p['name']] = cells
out['Итого:'] = sum(([ '', v(t)] for t in totals), [])
print(json.dumps(out, ensure_ascii=False))
)");
    std::map<QString, QStringList> rows;
    // If Python fails or prints something else, parsing gives an empty object and so an empty map;
    // the caller's check of the size then reports it.
    const QJsonObject o =
        QJsonDocument::fromJson(
            runPython(script, {QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))}).toUtf8())
            .object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        QStringList cells;
        // Eight cells for each name, quantity and value by turns: opening, receipts, issues,
        // closing.
        for (const QJsonValue& c : it.value().toArray())
            cells.push_back(c.toString());
        rows[it.key()] = cells;
    }
    return rows;
}

// Random products with fractional issues and kopeck prices, and the cases
// that matter: a half kopeck, 2,125 × 12,37, a value past 2^53, a 16-digit
// product, a negative closing balance.
std::vector<Product> randomProducts(unsigned seed, bool extremes)
{
    // A fixed seed repeats the same products on each run of a build. The draws share one
    // generator, so adding or moving one changes the figures that follow it.
    std::mt19937 rng(seed);
    // Builds the text from whole kopecks with a zero-filled fraction: 1205 gives 12.05. The lowest
    // draw is 1, so a price is never zero.
    const auto cents = [&](int max) {
        const int c = std::uniform_int_distribution<int>(1, max)(rng);
        return QStringLiteral("%1.%2").arg(c / 100).arg(c % 100, 2, 10, QChar(u'0'));
    };
    // The same for thousandths: 2125 gives 2.125 and 5 gives 0.005.
    const auto thousandths = [&](int max) {
        const int k = std::uniform_int_distribution<int>(1, max)(rng);
        return QStringLiteral("%1.%2").arg(k / 1000).arg(k % 1000, 3, 10, QChar(u'0'));
    };
    std::vector<Product> products;
    for (int k = 1; k <= 80; ++k) {
        Product p{QStringLiteral("Изделие %1").arg(k, 3, 10, QChar(u'0')), cents(999999), {}, {}, {}};
        // Every third product has no card and starts from zero, so with issues and few or no
        // receipts its closing balance falls below zero.
        if (k % 3 != 0)
            p.card = std::uniform_int_distribution<int>(0, 999)(rng);
        if (k % 4 == 0)
            p.receipts = {std::uniform_int_distribution<int>(1, 500)(rng),
                          std::uniform_int_distribution<int>(1, 50)(rng)};
        const int issues = std::uniform_int_distribution<int>(1, 4)(rng);
        for (int i = 0; i < issues; ++i)
            p.issues.push_back(thousandths(99999));
        products.push_back(p);
    }
    // 0.5 × 0.01 = 0.005, exactly half a kopeck, which must become 0.01 and not 0.00. With no card
    // the closing value is -0.01.
    products.push_back({QStringLiteral("Полкопейки"), QStringLiteral("0.01"), {}, {}, {QStringLiteral("0.5")}});
    // Opening 3 × 12.37 = 37.11; issues 2.125 × 12.37 = 26.28625, rounded to 26.29; so the closing
    // value is 37.11 - 26.29 = 10.82.
    products.push_back({QStringLiteral("Два с восьмушкой"), QStringLiteral("12.37"), 3, {}, {QStringLiteral("2.125")}});
    // The two issues add up to 5.56 before the price is applied: 5.56 × 3.33 = 18.5148, rounded to
    // 18.51. The closing quantity is 1 - 5.56 = -4.56 and its value 3.33 - 18.51 = -15.18.
    products.push_back(
        {QStringLiteral("Минус"), QStringLiteral("3.33"), 1, {}, {QStringLiteral("5.555"), QStringLiteral("0.005")}});
    // Kept out of the folders whose columns LibreOffice adds up, as a double cannot hold such sums
    // to the kopeck. The first product's issue is worth 2090017.824 × 5313.41 = 11105121606.21984,
    // sixteen digits before it is rounded to two decimals.
    if (extremes) {
        products.push_back(
            {QStringLiteral("Шестнадцать цифр"), QStringLiteral("5313.41"), {}, {}, {QStringLiteral("2090017.824")}});
        products.push_back({QStringLiteral("За два в 53-й"),
                            QStringLiteral("999999999.99"),
                            99999,
                            {10},
                            {QStringLiteral("99999999.999")}});
    }
    return products;
}

// A cell against Python's: quantities as numbers, values to the letter.
void expectRow(const QString& name, const QStringList& cells, const QStringList& expected, QChar separator)
{
    // The output row starts with the name and the expected one does not, so column c answers to
    // expected[c - 1]. These assertions end only this helper, not the test.
    ASSERT_EQ(cells.size(), 9) << name.toStdString();
    ASSERT_EQ(expected.size(), 8) << name.toStdString();
    for (int c = 1; c < 9; ++c) {
        SCOPED_TRACE((name + QStringLiteral(", column %1: «%2»").arg(c).arg(cells[c])).toStdString());
        const QString want = QString(expected[c - 1]).replace(u'.', separator);
        // Even columns are values and must match as text, so 26,3 does not pass for 26,30. Odd
        // ones are quantities and are compared as numbers, where 2,5 equals 2,50. An empty
        // expected quantity, as in the totals row, is not checked.
        if (c % 2 == 0) {
            EXPECT_EQ(cells[c], want);
        } else if (!want.isEmpty()) {
            const std::optional<Decimal> got = Decimal::parse(cells[c], separator);
            ASSERT_TRUE(got.has_value());
            EXPECT_TRUE(*got == Decimal::parse(want, separator).value()) << want.toStdString();
        }
    }
}

QList<QStringList> semicolonRows(QByteArray bytes)
{
    // The mark takes three bytes in UTF-8, and mid(3) below drops them so that the first heading
    // starts clean. The empty piece after the last CRLF is skipped.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    QList<QStringList> rows;
    for (const QString& line : QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        rows.push_back(line.split(u';'));  // the names hold no ';' or quote
    return rows;
}

TEST(Kopecks, EveryFormatShowsPythonsFiguresAndAddsUp)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        DataFolder folder;
        const std::vector<Product> products = randomProducts(seed, seed == 1);
        writeFolder(folder.path(), products);
        const std::map<QString, QStringList> expected = expectedByPython(products);
        // One row more than the products, for the totals. It also stops the test when Python gave
        // nothing or two products share a name.
        ASSERT_EQ(expected.size(), products.size() + 1);

        // The spreadsheet CSV: every value with its two decimals, equal to Python's.
        const sklad::testing::Run excel = cli({QStringLiteral("statement"), QStringLiteral("--data"), folder.path(),
                                               QStringLiteral("--format"), QStringLiteral("csv-excel")});
        ASSERT_EQ(excel.code, 0) << excel.err.toStdString();
        const QList<QStringList> rows = semicolonRows(excel.out);
        // The expected rows and the header, which Python does not produce.
        ASSERT_EQ(rows.size(), qsizetype(expected.size() + 1));
        for (qsizetype r = 1; r < rows.size(); ++r) {
            // Rows are matched by name, because the statement's order need not be that of the map
            // or of the generated list.
            const auto it = expected.find(rows[r].value(0));
            ASSERT_NE(it, expected.end()) << rows[r].value(0).toStdString();
            expectRow(it->first, rows[r], it->second, u',');
        }

        // The window's cells (the plain CSV): the same figures.
        const TextTable table = [&] {
            TextTable t;
            Query q1, q2, q3, q4;
            buildStatement(t, q1, q2, q3, q4);
            return t;
        }();
        for (int r = 1; r < table.rowCount(); ++r) {
            const auto it = expected.find(table.cell(0, r));
            ASSERT_NE(it, expected.end());
            QStringList cells = table.row(r);
            // The window's cell may leave out trailing zeros, while expectRow compares values as
            // text. Writing them with two decimals first, 123,7 as 123,70, makes the comparison
            // one of figures.
            for (int c = 2; c < 9; c += 2)
                if (!cells[c].isEmpty())
                    cells[c] = Decimal::parse(cells[c], u',')->fixedText(2, u',');
            expectRow(it->first, cells, it->second, u',');
        }

        // The PDF: each row's figures in order, grouped, two decimals on values.
        const document::Document doc = document::statementDocument(table, std::nullopt);
        const QString pdf = folder.file(QStringLiteral("ведомость.pdf"));
        ASSERT_TRUE(document::save(doc, Format::Pdf, pdf));
        // The pages are joined into one list of lines, since a product may be printed on any of
        // them.
        const QStringList lines = pdfPages(pdf).join(u'\n').split(u'\n');
        for (const auto& [name, cells] : expected) {
            // The space after the name makes sure that the whole name was matched and not the
            // beginning of a longer one.
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const QString& l) { return l.trimmed().startsWith(name + u' '); });
            ASSERT_NE(line, lines.end()) << name.toStdString();
            // The search for a figure starts where the last one ended, so the figures have to
            // stand in the line in column order; an equal number further left does not count.
            qsizetype at = name.size();
            for (int c = 0; c < 8; ++c) {
                if (cells[c].isEmpty())
                    continue;
                const Decimal d = Decimal::parse(cells[c], u'.').value();
                // Here c counts the eight expected cells from 0, so the odd ones are values with
                // two decimals, the reverse of expectRow. The no-break spaces become plain ones to
                // match the text read from the PDF.
                const QString shown = document::groupedNumber(d, c % 2 ? 2 : -1).replace(QChar(0x00A0), u' ');
                const qsizetype found = line->indexOf(shown, at);
                EXPECT_GE(found, 0) << name.toStdString() << ": " << shown.toStdString() << " in «"
                                    << line->toStdString() << "»";
                // A figure that is not found leaves the position as it was, so the remaining ones
                // are still looked for and reported.
                if (found >= 0)
                    at = found + shown.size();
            }
        }

        // The workbook, written under this locale: numbers equal to the CSV's
        // (to the 16 significant digits a sheet's cell keeps).
        const QString xlsx = folder.file(QStringLiteral("ведомость.xlsx"));
        const sklad::testing::Run toXlsx = cli(
            {QStringLiteral("statement"), QStringLiteral("--data"), folder.path(), QStringLiteral("-o"), xlsx});
        ASSERT_EQ(toXlsx.code, 0) << toXlsx.err.toStdString();
        // Its columns: «№ п/п», the name, «Цена», then the CSV's eight.
        const QJsonArray sheet = xlsxSheet(xlsx)[u"rows"].toArray();
        // Four title lines, then as many rows as the CSV has, header included. So CSV row r stands
        // at sheet row 4 + r, which the loop below relies on.
        ASSERT_EQ(sheet.size(), 4 + rows.size()) << "openpyxl could not read the workbook";
        EXPECT_EQ(sheet[4].toArray()[0].toArray()[1].toString(), QStringLiteral("№ п/п"));
        EXPECT_EQ(sheet[4].toArray()[2].toArray()[1].toString(), QStringLiteral("Цена"));
        // The header is at 4, so 4 + 2 is the second product, whose number must be 2. Its price is
        // looked up by name, as the sheet's order is not that of the generated list.
        const QString second = sheet[4 + 2].toArray()[1].toArray()[1].toString();
        const auto product = std::find_if(products.begin(), products.end(),
                                          [&](const Product& p) { return p.name == second; });
        ASSERT_NE(product, products.end()) << second.toStdString();
        EXPECT_EQ(sheet[4 + 2].toArray()[0].toArray()[1].toString(), QStringLiteral("2"));
        EXPECT_EQ(sheet[4 + 2].toArray()[2].toArray()[1].toString().toDouble(), product->price.toDouble());
        for (qsizetype r = 1; r < rows.size(); ++r) {
            const QJsonArray all = sheet[int(4 + r)].toArray();
            QJsonArray cells = all;
            // The price goes first and the number second: removing index 0 first would move the
            // price to 1. What remains is the name and eight figures, laid out as in the CSV.
            cells.removeAt(2);
            cells.removeAt(0);
            EXPECT_EQ(cells[0].toArray()[1].toString(), rows[r].value(0));
            for (int c = 1; c < 9; ++c) {
                const QString csvCell = rows[r].value(c);
                if (csvCell.isEmpty())
                    continue;
                // Each figure must be stored as a number, not as text that merely looks like one,
                // or formulas and sums would pass over it.
                EXPECT_EQ(cells[c].toArray()[0].toString(), QStringLiteral("n"));
                const auto digits16 = [](double x) { return QString::number(x, 'g', 16).toStdString(); };
                // Both sides go through a double and are printed with the same sixteen digits, so
                // a difference past what a cell keeps does not fail the test.
                EXPECT_EQ(digits16(cells[c].toArray()[1].toString().toDouble()),
                          digits16(QString(csvCell).replace(u',', u'.').toDouble()))
                    << rows[r].value(0).toStdString() << " column " << c;
            }
        }

        // LibreOffice's column sums equal the totals row to the kopeck (the
        // folders without values past what a spreadsheet's double holds).
        if (seed != 1) {
            const std::vector<QStringList> office = libreOfficeRows(xlsx);
            ASSERT_EQ(office.size(), size_t(4 + rows.size()));
            // Steps over the four value columns in the CSV's numbering. The sheet has the number
            // and the price besides, so value column 2 of the CSV is column 4 there, hence c + 2.
            for (int c = 2; c < 9; c += 2) {
                Decimal sum;
                // Begins after the four title lines and the header and stops before the last row,
                // so the totals are not added to themselves. A cell that cannot be read counts as
                // zero and shows up as a sum that does not match.
                for (size_t r = 5; r + 1 < office.size(); ++r)
                    sum += Decimal::parse(office[r].value(c + 2), u'.').value_or(Decimal());
                const Decimal total = Decimal::parse(office.back().value(c + 2), u'.').value();
                EXPECT_EQ(sum.fixedText(2, u'.'), total.fixedText(2, u'.')) << "column " << c;
                // The sum agreeing with the sheet's own total would not be enough if both were
                // wrong, so the total is also held against Python's.
                EXPECT_EQ(total.fixedText(2, u'.'), expected.at(QStringLiteral("Итого:"))[c - 1]);
            }
        }
    }
}

}  // namespace
}  // namespace sklad::testing
