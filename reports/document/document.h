#pragma once

// A report table as a document to print, sign and file: its title, whose it
// is, the day it was made and the table itself with the kind of every column.
// The windows and sklad-cli build documents here and save them as PDF, XLSX
// or CSV; printing paints the same document on a printer (pdf.h).

#include "data/texttable.h"

#include <QDate>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace sklad {
class Decimal;
struct MovementCard;
}  // namespace sklad

namespace sklad::document {

// What a column holds, which says how a cell is shown and stored. Cells are
// texts in the user's value forms; a cell of a number or date column that does
// not read as one (empty, "Итого:") is shown and stored as the text it is.
enum class Kind {
    Text,      // as it is, left-aligned; a spreadsheet text cell ("0001" keeps its zeros;
               // a control character of a damaged name shows as a space)
    Date,      // the short date form; a spreadsheet date cell
    Quantity,  // a number, right-aligned, digits grouped, its own decimals
    Money,     // a value, right-aligned, digits grouped, two decimals
};

// Quantity and Money: the columns whose cells are numbers.
inline bool isNumber(Kind kind)
{
    return kind == Kind::Quantity || kind == Kind::Money;
}

struct Document {
    QString organisation;  // heads the document when set («Файл → Реквизиты…»)
    QString name;          // short name: the sheet's and the suggested file's ("Ведомость")
    QString title;  // "Ведомость движения товарной номенклатуры по складу ГП № 72"
    QString owner;            // whose it is: "все кладовщики" or a storekeeper's name
    QString signer;           // the storekeeper's name on the signature line; empty for all
    QDate made;               // the day it was made
    std::vector<Kind> kinds;  // one a column
    TextTable table;          // row 0 the header row, then the rows
    bool totals = false;      // the last row is the totals row
    // Columns only the printed forms (PDF, XLSX) have, not the window nor CSV
    // («№ п/п», «Цена» of the statement), in increasing order.
    std::vector<int> paperOnly;
    // What the document adds to the window's table for the reader (the
    // balances' «Сумма» column, a totals row), left out of the plain CSV
    // for scripts.
    std::vector<int> addedColumns;
    bool addedTotals = false;

    int columnCount() const { return static_cast<int>(kinds.size()); }
    // The lines under the title on paper and in a spreadsheet.
    QString ownerLine() const;  // "Кладовщик: все кладовщики"
    QString madeLine() const;   // "Дата составления: 15.03.2024"
};

// The movement statement (header, products, totals row), of every storekeeper
// or of one (1..5). With the rows' prices (buildStatement() gives them) the
// document numbers its rows («№ п/п») and shows each row's price («Цена»)
// before the quantities.
Document statementDocument(TextTable statement, std::optional<int> storekeeper, const QStringList& prices = {});
// The balances list: every card, or the cards of one storekeeper (1..5), each
// with its value (quantity × price to the kopeck), and a totals row of the
// quantities and values.
Document balancesDocument(TextTable balances, std::optional<int> storekeeper);
// The columns of a window's list as its window knows them: the kind of each
// column, the one whose totals row cell reads «Итого:» and the ones added up
// in that row.
struct ListColumns {
    std::vector<Kind> kinds;  // one a column
    int label = 0;
    std::vector<int> summed;
};

// The receipt window's accepted view, with the columns as the window gives
// them: every receipt of every storekeeper, and a totals row of the summed
// columns.
Document acceptedReceiptsDocument(TextTable acceptedView, const ListColumns& columns);

// A product's movement card (buildMovementCard()), of every storekeeper or of one.
Document cardDocument(const MovementCard& card, std::optional<int> storekeeper);

// The handovers still to accept (buildPending()), of every shop or of one,
// with their shops' sums rows and the total row.
Document pendingDocument(TextTable pending, const QString& shop = QString());

// The document in the form CSV takes: without its paper-only columns; for
// scripts (the plain CSV) also without what it adds to the window's table.
// None when that is the document as it is: a list of a million rows is then
// not copied.
std::optional<Document> cutForCsv(const Document& document, bool forScripts);
// The same as a document of its own, also when nothing is left out.
Document forCsv(const Document& document, bool forScripts);

// The organisation's name that heads every document, kept in the program's
// settings; empty (none) until set.
QString organisation();
// Stores it; false when the settings could not be written.
bool setOrganisation(const QString& name);

// The storekeeper's name as the storekeeper list gives it, without its number:
// 2 -> "Мельничук О.Д.".
QString storekeeperName(int storekeeper);

// A number for reading: digits in groups of three split by no-break spaces,
// the user's decimal separator, a leading minus. With `decimals` below 0 the
// digits are those of the value forms (no trailing zeros); otherwise the
// number is rounded to that many places, halves away from zero, and padded
// with zeros: 1234567.5 -> "1 234 567,5", with 2 decimals "1 234 567,50".
QString groupedNumber(double number, int decimals = -1);
// The same for an exact number, every digit kept.
QString groupedNumber(const Decimal& number, int decimals = -1);

// A cell as the document shows it: numbers of Quantity and Money columns
// grouped (Money with two decimals), every other text as it is.
QString shownText(Kind kind, const QString& cell);

// ---------------------------------------------------------------- saving

// Csv is the plain form for scripts (commas, the cells as they are);
// SpreadsheetCsv the one a spreadsheet opens as it should: UTF-8 with a
// byte-order mark, ';' between cells, decimal commas, values with their two
// decimals, CRLF, and a text that a spreadsheet would take for a formula
// (starting with = + - @, a tab or CR) led by an apostrophe.
enum class Format { Pdf, Xlsx, Csv, SpreadsheetCsv };

// "pdf", "xlsx", "csv", "csv-excel" (any letter case); nullopt for anything else.
std::optional<Format> formatNamed(QStringView name);
// By the file's extension (.pdf, .xlsx, .csv: the plain CSV); nullopt for another one.
std::optional<Format> formatOfPath(const QString& path);
// "pdf", "xlsx", "csv" (both CSV forms).
QString extensionOf(Format format);
// "pdf", "xlsx", "csv", "csv-excel": the name --format takes.
QString nameOf(Format format);

// The document in the spreadsheet form of CSV.
QByteArray spreadsheetCsvOf(const Document& document, bool controlsAsSpaces = false);

// Called now and then while a document is written or printed with the steps
// done and the steps in all; returning false cancels the work.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Writes the document to `path`. The file appears only once it is complete,
// replacing one that was there; until then, and when the writing fails or is
// cancelled, the path is left as it was. Returns false when `progress`
// cancelled it. A failure throws sklad::Error with a Russian message that
// names the file. PDF needs a QGuiApplication (fonts).
bool save(const Document& document, Format format, const QString& path, const Progress& progress = {});

}  // namespace sklad::document
