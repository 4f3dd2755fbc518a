/*
 * Runs external programs on a saved file and turns what they print into Qt values for tests to
 * compare. The PDF readers parse the text of poppler's tools; the workbook readers take JSON from
 * small Python scripts, in one case after LibreOffice has converted the sheet to CSV in a
 * temporary folder. A tool's failing exit code is recorded here without stopping the test, so a
 * caller may still get empty or zero results. statementOf works the other way round: it writes the
 * input tables first, then builds the statement from them.
 */
#include "support.h"

#include "data/query.h"
#include "reports/core/statement.h"
#include "reports/tables.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace sklad::testing {

QStringList pdfPages(const QString& path)
{
    const sklad::testing::Run r = run(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    QStringList pages = QString::fromUtf8(r.out).replace(QChar(0x00A0), u' ').split(u'\f');
    // pdftotext ends a page with a form feed, so the split leaves an empty piece after the last
    // one. Without this a two-page file would count as three.
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QSizeF pdfPageSize(const QString& path)
{
    const sklad::testing::Run r = run(QStringLiteral("pdfinfo"), {path});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(QString::fromUtf8(r.out));
    EXPECT_TRUE(m.hasMatch()) << r.out.toStdString();
    // With no match the captures are empty and the size comes out as 0 x 0.
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

WordExtent pdfWordExtent(const QString& path)
{
    const sklad::testing::Run r = run(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QString html = QString::fromUtf8(r.out);
    WordExtent e;
    const auto page = QRegularExpression(QStringLiteral("<page width=\"([\\d.]+)\"")).match(html);
    e.pageWidth = page.captured(1).toDouble();
    auto words = QRegularExpression(QStringLiteral("xMax=\"([\\d.]+)\"")).globalMatch(html);
    // The width above is the first page's, while this loop takes the words of the whole document.
    while (words.hasNext())
        e.rightmost = std::max(e.rightmost, words.next().captured(1).toDouble());
    return e;
}

QJsonObject xlsxSheet(const QString& path)
{
    // In Python bool is a subclass of int, so it is kept out of the numbers. repr of a float reads
    // back to the same value: 12.5 arrives as "12.5".
    static const QString script = QStringLiteral(R"(
import datetime, json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = []
for row in ws.iter_rows():
    cells = []
    for c in row:
        v = c.value
        if v is None:
            cells.append(["", "", c.number_format])
        elif isinstance(v, datetime.datetime):
            cells.append(["d", v.strftime("%d.%m.%Y"), c.number_format])
        elif isinstance(v, (int, float)) and not isinstance(v, bool):
            cells.append(["n", repr(float(v)), c.number_format])
        else:
            cells.append(["s", str(v), c.number_format])
    rows.append(cells)
widths = {k: d.width for k, d in ws.column_dimensions.items()}
print(json.dumps({"title": ws.title, "freeze": ws.freeze_panes, "widths": widths, "rows": rows}, ensure_ascii=False))
)");
    return QJsonDocument::fromJson(runPython(script, {path}).toUtf8()).object();
}

std::vector<QStringList> libreOfficeRows(const QString& path)
{
    // Holds the profile and the CSV and is deleted on return, so the rows are read before that. A
    // separate profile keeps the conversion apart from a LibreOffice that is already running.
    QTemporaryDir work;
    const QString profile = QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString();
    // Field separator ',', quote '"', UTF-8, cells as stored (not as shown).
    const sklad::testing::Run r = run(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
         QStringLiteral("--convert-to"),
         QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false,false"),
         QStringLiteral("--outdir"), work.path(), path},
        // File names in UTF-8 whatever locales this machine has.
        RunOptions()
            .removing({QStringLiteral("LANG"), QStringLiteral("LC_ALL")})
            .setting({QStringLiteral("LC_ALL=C.UTF-8")}));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // soffice keeps the file's name and replaces the last extension: "a.b.xlsx" becomes "a.b.csv".
    const QString csv = work.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".csv"));
    static const QString script = QStringLiteral(
        "import csv, json, sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8'))), "
        "ensure_ascii=False))");
    std::vector<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(runPython(script, {csv}).toUtf8()).array()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        rows.push_back(cells);
    }
    return rows;
}

TextTable statementOf(int products, std::optional<int> storekeeper)
{
    StatementTables tables;
    for (int k = 1; k <= products; ++k) {
        const QString name = QStringLiteral("Изделие %1").arg(k, 3, 10, QChar(u'0'));
        // Product 13 is issued 13 at price 16, as 13 % 7 is 6. Of 40 products, 13 get a card (3,
        // 6, … 39).
        tables.issues.push_back({name, double(k), double(10 + k % 7)});
        if (k % 3 == 0)
            tables.cards.push_back({name, double(k % 1000 + 1), 12.5, 2});
    }
    writeStatementTables(services().programFolder(), tables);
    TextTable table;
    Query q1, q2, q3, q4;
    buildStatement(table, q1, q2, q3, q4, storekeeper);
    return table;
}

}  // namespace sklad::testing
