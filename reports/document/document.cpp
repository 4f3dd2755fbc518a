/*
 * Turns report tables into documents and documents into files. Each builder gives the kinds of its
 * columns to assemble(), which adds the names and the date, and then marks or appends a totals row
 * where the report has one. Cells stay texts throughout: sums, values and grouping parse them with
 * the user's decimal separator and write text again. save() first cuts the columns and rows a CSV
 * form leaves out, gathers the whole file in memory and replaces the target last. Column positions
 * link the table, its kinds and the lists of added columns, so they must change together.
 */
#include "document.h"

#include "csv.h"
#include "failure.h"
#include "pdf.h"
#include "replace.h"
#include "xlsx.h"

#include "data/errors.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"
#include "reports/core/balances.h"
#include "reports/core/decimal.h"
#include "reports/core/movement_card.h"
#include "reports/core/pending.h"
#include "reports/core/statement.h"

#include <QBuffer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace sklad::document {

namespace {

QString warehouseTitle(const char16_t* start)
{
    return QString::fromUtf16(start) + QStringLiteral(" № ") + tables::warehouseNumber;
}

QSettings settings()
{
    // QSettings cannot be copied or moved; returning the temporary builds it directly in the
    // caller.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("sklad"), QStringLiteral("sklad"));
}

const QString organisationKey = QStringLiteral("organisation");

// The rows of a table below its header that hold something.
int filledRows(const TextTable& t)
{
    // The result counts the header too, so it is also the index of the first free row: a header,
    // two filled rows and an empty one give 3. Only empty rows at the end are passed over; one
    // between filled rows is counted.
    int rows = t.rowCount();
    while (rows > 1) {
        const QStringList row = t.row(rows - 1);
        if (std::any_of(row.begin(), row.end(), [](const QString& c) { return !c.isEmpty(); }))
            break;
        --rows;
    }
    return rows;
}

// Appends a totals row: "Итого:" in `label`, in each of `columns` the sum of
// its cells (a cell that is no number counts as nothing), Money with two decimals.
void appendTotals(Document& d, int label, const std::vector<int>& columns)
{
    const QChar sep = services().regional().decimalSeparator;
    const int rows = filledRows(d.table);
    // The totals go right under the last filled row, and further empty rows are cut: of 10 rows
    // with 7 filled, 8 remain and the totals are row 7.
    d.table.setRowCount(rows + 1);
    d.table.setCell(label, rows, QStringLiteral("Итого:"));
    for (const int c : columns) {
        Decimal sum;
        // Starts below the header and stops before the new row, so the sum never takes in its own
        // cell.
        for (int r = 1; r < rows; ++r)
            if (const std::optional<Decimal> n = Decimal::parse(d.table.cell(c, r), sep))
                sum += *n;
        d.table.setCell(c, rows, d.kinds[size_t(c)] == Kind::Money ? sum.fixedText(2, sep) : sum.text(sep));
    }
    d.totals = true;
    d.addedTotals = true;
}

Document assemble(QString name, QString title, std::optional<int> storekeeper, std::vector<Kind> kinds, TextTable table)
{
    Document d;
    d.organisation = organisation();
    d.name = std::move(name);
    d.title = std::move(title);
    // Without a storekeeper the document belongs to everyone, but the signer stays empty so that
    // the signature line is left to be filled in by hand.
    d.owner = storekeeper ? storekeeperName(*storekeeper) : QStringLiteral("все кладовщики");
    d.signer = storekeeper ? storekeeperName(*storekeeper) : QString();
    d.made = services().today();
    d.kinds = std::move(kinds);
    d.table = std::move(table);
    // Gives the table as many columns as there are kinds, so that code walking one can index the
    // other.
    d.table.setColumnCount(d.columnCount());
    return d;
}

}  // namespace

QString Document::ownerLine() const
{
    return QStringLiteral("Кладовщик: ") + owner;
}

QString Document::madeLine() const
{
    return QStringLiteral("Дата составления: ") + forms::date(made);
}

QString storekeeperName(int storekeeper)
{
    const QStringList list = tables::storekeeperList();
    // A number outside the list is shown as digits, so a document can still be made for it.
    if (storekeeper < 1 || storekeeper > list.size())
        return QString::number(storekeeper);
    static const QRegularExpression number(QStringLiteral("^\\d+\\.\\s*"));
    // Storekeepers count from 1 and the list from 0. The cast makes a copy, because remove()
    // changes the string in place.
    return QString(list.at(storekeeper - 1)).remove(number);
}

Document statementDocument(TextTable statement, std::optional<int> storekeeper, const QStringList& prices)
{
    using enum Kind;
    Document d = assemble(
        QStringLiteral("Ведомость"), warehouseTitle(u"Ведомость движения товарной номенклатуры по складу ГП"),
        storekeeper, {Text, Quantity, Money, Quantity, Money, Quantity, Money, Quantity, Money}, std::move(statement));
    // The statement ends in its totals row; a table without product rows has it too.
    d.totals = d.table.rowCount() > 1 && d.table.cell(StatementName, d.table.rowCount() - 1) == u"Итого:";
    // Leaves out the header and, if present, the totals: 12 rows with totals hold 10 products.
    const int products = d.table.rowCount() - (d.totals ? 2 : 1);
    // Prices are matched to rows by position alone, so a list of another length cannot be used and
    // the statement stays without numbers and prices.
    if (prices.isEmpty() || prices.size() != products)
        return d;
    // Numbered rows, and the price before the quantities.
    TextTable paper(StatementColumnCount + 2, d.table.rowCount());
    for (int r = 0; r < d.table.rowCount(); ++r) {
        QStringList row = d.table.row(r);
        const bool product = r > 0 && r <= products;
        // The price goes in first, while StatementOpening still fits the original columns; the
        // number put at 0 then moves it one to the right. The kinds below are inserted in the same
        // order, growing from 9 to 11, and paperOnly names the final places.
        row.insert(StatementOpening, r == 0 ? QStringLiteral("Цена") : product ? prices.at(r - 1) : QString());
        row.insert(0, r == 0 ? QStringLiteral("№ п/п") : product ? QString::number(r) : QString());
        paper.setRow(r, row);
    }
    d.table = std::move(paper);
    d.kinds.insert(d.kinds.begin() + StatementOpening, Money);
    d.kinds.insert(d.kinds.begin(), Text);
    d.paperOnly = {0, StatementOpening + 1};
    return d;
}

Document forCsv(const Document& document, bool forScripts)
{
    std::optional<Document> cut = cutForCsv(document, forScripts);
    // Moves the cut document out when there is one; otherwise the caller gets a copy of the
    // original.
    return cut ? std::move(*cut) : document;
}

std::optional<Document> cutForCsv(const Document& document, bool forScripts)
{
    std::vector<int> dropped = document.paperOnly;
    if (forScripts)
        dropped.insert(dropped.end(), document.addedColumns.begin(), document.addedColumns.end());
    // The binary search below needs increasing order, and so does the removal from the right.
    std::sort(dropped.begin(), dropped.end());
    const bool dropTotals = forScripts && document.addedTotals;
    if (dropped.empty() && !dropTotals)
        return std::nullopt;
    Document d = document;
    // These lists hold positions in the uncut table, which mean nothing once columns are gone.
    d.paperOnly.clear();
    d.addedColumns.clear();
    d.kinds.clear();
    for (int c = 0; c < document.columnCount(); ++c)
        if (!std::binary_search(dropped.begin(), dropped.end(), c))
            d.kinds.push_back(document.kinds[size_t(c)]);
    // Relies on an added totals row being the last one, as appendTotals() leaves it.
    const int rows = document.table.rowCount() - (dropTotals ? 1 : 0);
    d.table = TextTable(d.columnCount(), rows);
    for (int r = 0; r < rows; ++r) {
        QStringList row = document.table.row(r);
        // From the right to the left, so that a removal does not shift the positions still to
        // come: for 0 and 3, column 3 goes first.
        for (auto c = dropped.rbegin(); c != dropped.rend(); ++c)
            row.removeAt(*c);
        d.table.setRow(r, row);
    }
    if (dropTotals) {
        d.totals = false;
        d.addedTotals = false;
    }
    return d;
}

Document balancesDocument(TextTable balances, std::optional<int> storekeeper)
{
    using enum Kind;
    // One kind more than the list has columns: the value column stands after them, at index
    // BalancesColumnCount.
    std::vector<Kind> kinds(BalancesColumnCount + 1, Text);
    kinds[BalancesDate] = Date;
    kinds[BalancesPrice] = Money;
    kinds[BalancesWeight] = Quantity;
    kinds[BalancesQuantity] = Quantity;
    kinds[BalancesColumnCount] = Money;
    // Each card's value: its quantity times its price, to the kopeck.
    const QChar sep = services().regional().decimalSeparator;
    // The column has to exist before its header and values are set.
    balances.setColumnCount(BalancesColumnCount + 1);
    balances.setCell(BalancesColumnCount, 0, QStringLiteral("Сумма"));
    for (int r = 1; r < balances.rowCount(); ++r) {
        const std::optional<Decimal> quantity = Decimal::parse(balances.cell(BalancesQuantity, r), sep);
        const std::optional<Decimal> price = Decimal::parse(balances.cell(BalancesPrice, r), sep);
        // Rounded in each row, so the total agrees with the values shown: two cards of 1.2 × 0.28
        // = 0.336 show 0.34 each and add up to 0.68, not 0.67. A row whose quantity or price does
        // not parse keeps an empty value, which the total passes over.
        if (quantity && price)
            balances.setCell(BalancesColumnCount, r, (*quantity * *price).roundedTo(2).fixedText(2, sep));
    }
    Document d = assemble(QStringLiteral("Остатки"), warehouseTitle(u"Остатки по складу готовой продукции"),
                          storekeeper, std::move(kinds), std::move(balances));
    // Comes after the values are filled in, because the sums are read back from the cells.
    appendTotals(d, BalancesName, {BalancesQuantity, BalancesColumnCount});
    d.addedColumns = {BalancesColumnCount};
    return d;
}

Document acceptedReceiptsDocument(TextTable acceptedView, const ListColumns& columns)
{
    Document d = assemble(QStringLiteral("Принято"), warehouseTitle(u"Принятая продукция по складу ГП"), std::nullopt,
                          columns.kinds, std::move(acceptedView));
    // The label and the summed columns are used as indexes unchecked; they must lie within
    // columns.kinds.
    appendTotals(d, columns.label, columns.summed);
    return d;
}

Document cardDocument(const MovementCard& card, std::optional<int> storekeeper)
{
    using enum Kind;
    // Sized by the card's own table; columns not named below stay text.
    std::vector<Kind> kinds(size_t(card.table.columnCount()), Text);
    for (const int c : {CardHanded, CardAccepted, CardRemaining, CardQuantity})
        kinds[size_t(c)] = Quantity;
    kinds[CardDate] = Date;
    kinds[CardPrice] = Money;
    kinds[CardValue] = Money;
    // Both values go into one arg() call, so a product name that itself holds "%2" is left as it
    // is.
    return assemble(
        QStringLiteral("Карточка движения"),
        QStringLiteral("Карточка движения «%1» по складу ГП № %2").arg(card.product, tables::warehouseNumber),
        storekeeper, std::move(kinds), card.table);
}

Document pendingDocument(TextTable pending, const QString& shop)
{
    using enum Kind;
    std::vector<Kind> kinds(PendingColumnCount, Text);
    for (const int c : {PendingHanded, PendingAccepted, PendingRemaining})
        kinds[size_t(c)] = Quantity;
    kinds[PendingLastReceipt] = Date;
    QString title = warehouseTitle(u"Сдачи, не принятые полностью, по складу ГП");
    if (!shop.isEmpty())
        title += QStringLiteral(", цех ") + shop;
    Document d = assemble(QStringLiteral("Не принято"), title, std::nullopt, std::move(kinds), std::move(pending));
    // The shops' sums rows are not marked; only a last row with this label counts as the totals.
    d.totals = d.table.rowCount() > 1 && d.table.cell(PendingShop, d.table.rowCount() - 1) == u"Итого:";
    return d;
}

QString organisation()
{
    return settings().value(organisationKey).toString().trimmed();
}

bool setOrganisation(const QString& name)
{
    QSettings s = settings();
    // A blank name removes the key instead of storing an empty text.
    if (name.trimmed().isEmpty())
        s.remove(organisationKey);
    else
        s.setValue(organisationKey, name.trimmed());
    // QSettings may put off writing, so the status tells of a failed write only after sync().
    s.sync();
    return s.status() == QSettings::NoError;
}

QString groupedNumber(const Decimal& number, int decimals)
{
    // Always written with a point here, so the split below does not depend on the user's
    // separator, which is put in at the end.
    const QString plain = decimals >= 0 ? number.fixedText(decimals, u'.') : number.text(u'.');
    const qsizetype sign = plain.startsWith(u'-') ? 1 : 0;
    qsizetype point = plain.indexOf(u'.');
    if (point < 0)
        point = plain.size();
    const qsizetype whole = point - sign;
    QString out;
    out.reserve(plain.size() + whole / 3 + 1);
    out += plain.left(sign);
    for (qsizetype i = 0; i < whole; ++i) {
        // A space goes wherever a multiple of three digits is left: in 1234567 (whole = 7) before
        // i = 1 and i = 4, giving 1 234 567. The sign is counted apart, so -123 gets no space
        // after its minus.
        if (i > 0 && (whole - i) % 3 == 0)
            out += QChar(0x00A0);
        out += plain.at(sign + i);
    }
    if (point < plain.size()) {
        out += services().regional().decimalSeparator;
        out += QStringView(plain).mid(point + 1);
    }
    return out;
}

QString groupedNumber(double number, int decimals)
{
    // Infinity and NaN have no digits to group.
    if (!std::isfinite(number))
        return forms::general(number);
    // The shortest digits that read back as the number: those the value
    // forms wrote into the cell it came from.
    return groupedNumber(Decimal::fromDouble(number), decimals);
}

QString shownText(Kind kind, const QString& cell)
{
    if (cell.isEmpty() || !isNumber(kind))
        return cell;
    // Every digit of the cell, never a trip through a double.
    const std::optional<Decimal> number = Decimal::parse(cell, services().regional().decimalSeparator);
    if (!number)
        return cell;
    // Quantities keep their own decimals, which -1 asks for; money gets two.
    return groupedNumber(*number, kind == Kind::Money ? 2 : -1);
}

std::optional<Format> formatNamed(QStringView name)
{
    for (const Format f : {Format::Pdf, Format::Xlsx, Format::Csv, Format::SpreadsheetCsv})
        if (name.compare(nameOf(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

std::optional<Format> formatOfPath(const QString& path)
{
    // Only what follows the last dot counts: "stock.old.xlsx" is an XLSX file.
    const QString suffix = QFileInfo(path).suffix();
    for (const Format f : {Format::Pdf, Format::Xlsx, Format::Csv})
        if (suffix.compare(extensionOf(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

QString extensionOf(Format format)
{
    switch (format) {
    case Format::Pdf:
        return QStringLiteral("pdf");
    case Format::Xlsx:
        return QStringLiteral("xlsx");
    case Format::Csv:
    case Format::SpreadsheetCsv:
        break;
    }
    return QStringLiteral("csv");
}

QString nameOf(Format format)
{
    return format == Format::SpreadsheetCsv ? QStringLiteral("csv-excel") : extensionOf(format);
}

QByteArray spreadsheetCsvOf(const Document& document, bool controlsAsSpaces)
{
    const TextTable& t = document.table;
    CsvWriter csv(nullptr);
    csv.setSeparator(u';');
    csv.setControlsAsSpaces(controlsAsSpaces);
    QString cell;
    for (int r = 0; r < t.rowCount(); ++r) {
        for (int c = 0; c < t.columnCount(); ++c) {
            const QString& text = t.cell(c, r);
            // A table may be wider than its kinds; the columns beyond them are written as text.
            const Kind kind = c < document.columnCount() ? document.kinds[size_t(c)] : Kind::Text;
            // A number cell with a decimal comma and no groups: a number to the spreadsheet.
            std::optional<Decimal> number;
            // Header cells stay text even over number columns.
            if (r > 0 && isNumber(kind) && !text.isEmpty())
                number = Decimal::parse(text, services().regional().decimalSeparator);
            // Numbers are dealt with before the apostrophe check, so that -5 is written as a
            // number and not as '-5.
            if (number) {
                csv.writeCell(kind == Kind::Money ? number->fixedText(2, u',') : number->text(u','));
                continue;
            }
            // front() must not be called on an empty string; the null character stands in and
            // matches none of the signs.
            const QChar first = text.isEmpty() ? QChar() : text.front();
            if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r') {
                cell = u'\'' + text;
                csv.writeCell(cell);
            } else {
                csv.writeCell(text);
            }
        }
        csv.endRow();
    }
    return QByteArray("\xEF\xBB\xBF") + csv.take();
}

QString cannotWrite(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удалось сохранить файл «%1»: %2. Проверьте, что папка есть и в неё можно писать, "
                          "и что файл не открыт в другой программе")
        .arg(QFileInfo(path).absoluteFilePath(), reason);
}

bool save(const Document& document, Format format, const QString& path, const Progress& progress)
{
    // Comes before any work, so a refused path costs no rendering.
    refuseDataTable(path);
    QByteArray bytes;
    switch (format) {
    case Format::Xlsx:
        if (!writeXlsx(document, bytes, path, progress))
            return false;
        break;
    case Format::Pdf: {
        // The PDF is written into memory like the other forms, so a cancelled one returns before
        // the target is touched.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!writePdf(document, buffer, progress))
            return false;
        break;
    }
    case Format::Csv: {
        // `cut` has to outlive the call below. When it is empty, the original is used by reference
        // and not copied.
        const std::optional<Document> cut = cutForCsv(document, true);
        bytes = csvOf((cut ? *cut : document).table);
        break;
    }
    case Format::SpreadsheetCsv: {
        const std::optional<Document> cut = cutForCsv(document, false);
        bytes = spreadsheetCsvOf(cut ? *cut : document);
        break;
    }
    }
    // Reached only with all the bytes ready; a cancel has returned and an error has thrown before
    // this.
    replaceFile(path, bytes);
    return true;
}

}  // namespace sklad::document
