#include "receipts/core/receipts.h"

#include "data/dbf.h"
#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"
#include "receipts/core/receipt_index.h"

#include <QScopeGuard>

#include <QStringList>

#include <climits>
#include <cmath>
#include <optional>

namespace sklad::receipts {

namespace field = tables::field;

namespace {

// The dates a receipt may carry: a year typed wrong by a digit or two falls
// outside them.
constexpr int firstYear = 1900;
constexpr int lastYear = 2099;

ConversionError cellError(int row, int col, const QString& text, const QString& what)
{
    return ConversionError(QStringLiteral("Строка %1, «%2»: «%3» — %4.").arg(row).arg(heading(col), text, what));
}

QString yearRange()
{
    return QStringLiteral("год должен быть от %1 до %2").arg(firstYear).arg(lastYear);
}

// "4 знака", "5 знаков", "1 знак".
QString characters(int n)
{
    const int tens = n % 100;
    const int ones = n % 10;
    if (tens < 11 || tens > 14) {
        if (ones == 1)
            return QStringLiteral("%1 знак").arg(n);
        if (ones >= 2 && ones <= 4)
            return QStringLiteral("%1 знака").arg(n);
    }
    return QStringLiteral("%1 знаков").arg(n);
}

// A row's cells as the record takes them, read in the table's field order.
struct RowValues {
    QString note;
    qint64 noteNumber = 0;  // the note as the handovers keep it
    QDate date;
    double handed = 0;  // a shop may hand over a fractional quantity
    qint64 accepted = 0;
    double shop = 0;
};

RowValues readRow(const ReceiptEntry& e, int noteWidth)
{
    RowValues v;
    v.note = e.note.trimmed();
    const std::optional<qint64> number = wholeNumber(v.note);
    if (!number)
        throw cellError(e.row, colNakl, e.note, QStringLiteral("не номер накладной"));
    if (v.note.size() > noteWidth)
        throw InvalidValueError(
            QStringLiteral("Строка %1: накладная «%2» не помещается в поле %3 таблицы %4 (%5); приход по ней не "
                           "записан.")
                .arg(e.row)
                .arg(v.note, field::NAKL, tables::receiptsFile, characters(noteWidth)));
    v.noteNumber = *number;
    v.date = dateCell(e.row, e.date);
    v.handed = numberCell(e.row, colHanded, e.handed);
    v.accepted = quantityCell(e.row, colAccepted, e.accepted);
    v.shop = numberCell(e.row, colShop, e.shop);
    return v;
}

// The width of a field in a table's header; INT_MAX when the table lacks the
// field (writing it then names the missing field).
int fieldWidth(const QString& path, QLatin1StringView name)
{
    const auto file = dbf::File::open(dbf::File::resolve(path));
    const int index = file->fieldIndex(QString(name));
    return index < 0 ? INT_MAX : file->fields()[size_t(index)].length;
}

}  // namespace

QString heading(int col)
{
    static const char16_t* const headings[] = {u"№ накладной",      u"Наименование ЧТО", u"Дата",
                                               u"Сдаваемое кол-во", u"Принято",          u"Кладовщик",
                                               u"Цех изготовитель", u"Сумма прихода"};
    return col >= 0 && col < int(std::size(headings)) ? QString::fromUtf16(headings[col]) : QString();
}

qint64 wholeCell(int row, int col, const QString& text)
{
    try {
        return forms::toWhole(text);
    } catch (const ConversionError&) {
        throw cellError(row, col, text, QStringLiteral("не целое число"));
    }
}

qint64 quantityCell(int row, int col, const QString& text)
{
    std::optional<qint64> n;
    try {
        n = forms::toWhole(text);
    } catch (const ConversionError&) {
    }
    if (!n || *n < 0)
        throw cellError(row, col, text, QStringLiteral("не целое число 0 или больше"));
    return *n;
}

double numberCell(int row, int col, const QString& text)
{
    try {
        return forms::toReal(text);
    } catch (const ConversionError&) {
        throw cellError(row, col, text, QStringLiteral("не число"));
    }
}

QDate dateCell(int row, const QString& text)
{
    QDate date;
    try {
        date = forms::toDate(text);
    } catch (const ConversionError&) {
        throw cellError(row, colDate, text, QStringLiteral("не дата"));
    }
    if (date.year() < firstYear || date.year() > lastYear)
        throw cellError(row, colDate, text, yearRange());
    return date;
}

QString dateRefusal(int row, const QString& text)
{
    // The editor's mask puts the year last, in four places.
    bool ok = false;
    const int year = text.section(services().regional().dateSeparator, -1).trimmed().toInt(&ok);
    if (ok && year >= firstYear && year <= lastYear)
        return {};
    return cellError(row, colDate, text, yearRange()).message();
}

QString overAcceptance(int row, const QString& note, const QString& name, double remaining)
{
    return QStringLiteral("Вы не можете принимать больше сдаваемого кол-ва: строка %1, накладная %2, «%3» — "
                          "осталось принять %4.")
        .arg(row)
        .arg(note.trimmed(), name, forms::general(remaining));
}

QString typedRefusal(int row, const QString& note, const QString& name, const QString& handed, const QString& accepted)
{
    if (accepted.isEmpty())
        return {};
    double remaining = 0;
    try {
        remaining = numberCell(row, colHanded, handed);
    } catch (const ConversionError& e) {
        return e.message();
    }
    std::optional<qint64> n;
    try {
        n = forms::toWhole(accepted);
    } catch (const ConversionError&) {
    }
    if (!n || *n < 0)
        return QStringLiteral("Строка %1, накладная %2, «%3»: «%4» — не целое число 0 или больше; осталось принять "
                              "%5.")
            .arg(row)
            .arg(note.trimmed(), name, accepted, forms::general(remaining));
    if (double(*n) > remaining)
        return overAcceptance(row, note, name, remaining);
    return {};
}

std::optional<QString> acceptAllText(const QString& handed)
{
    if (handed.trimmed().isEmpty())
        return QString();
    double n = 0;
    try {
        n = forms::toReal(handed);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
    if (n <= 0)
        return QString();
    if (n != std::floor(n) || n > 9e15)
        return std::nullopt;
    return forms::whole(qint64(n));
}

QString acceptAllSkipped(const std::vector<int>& rows)
{
    // A long list names its first rows and counts the others, so the box
    // stays on the screen.
    constexpr std::size_t named = 20;
    QStringList numbers;
    for (std::size_t i = 0; i < rows.size() && i < named; ++i)
        numbers << QString::number(rows[i]);
    QString list = numbers.join(QStringLiteral(", "));
    if (rows.size() > named)
        list += QStringLiteral(" и ещё %1").arg(rows.size() - named);
    return QStringLiteral("%1 %2: сдаваемое количество не целое — введите принятое вручную.")
        .arg(rows.size() == 1 ? QStringLiteral("Строка") : QStringLiteral("Строки"), list);
}

QString ReceiptSaveReport::summary() const
{
    QString text = QStringLiteral("Сохранено строк прихода: %1 (новых записей %2, добавлено к записанным %3); "
                                  "не сохранено: %4")
                       .arg(added + updated)
                       .arg(added)
                       .arg(updated)
                       .arg(unsaved.size());
    if (unsaved.empty())
        return text + u'.';
    text += QStringLiteral(" —");
    for (const Unsaved& u : unsaved)
        text += u'\n' + u.reason;
    return text;
}

QString remainingText(double handed, qint64 accepted)
{
    return forms::general(handed - double(accepted));
}

namespace {

// The rows of listHandovers; `book` gives the receipts read, on the first
// handover.
template <class Book> void listHandoverRows(Dataset& handovers, Book book, const QString& today, const SetCell& setCell)
{
    Field nakl = handovers.fieldByName(field::NAKL);
    Field name = handovers.fieldByName(field::NCHTO);
    Field kol = handovers.fieldByName(field::KOL);
    Field shop = handovers.fieldByName(field::CI);
    for (int row = 1; !handovers.eof() && row < INT_MAX; ++row) {
        const ReceiptBook& receipts = book();
        const QString product = name.asString();
        const qint64 accepted = receipts.accepted(product, nakl.asInteger());
        setCell(colNakl, row, nakl.asString());
        setCell(colName, row, product);
        setCell(colDate, row, today);
        setCell(colHanded, row, remainingText(kol.asFloat(), accepted));
        setCell(colAccepted, row, QString());
        setCell(colShop, row, shop.asString());
        handovers.next();
    }
}

}  // namespace

void listHandovers(Dataset& handovers, Dataset& receipts, const QString& today, const SetCell& setCell)
{
    // The receipts are read once, by product and delivery note, not once per
    // handover. Sums are counted in full: none wraps round, however many
    // receipts.
    std::optional<ReceiptBook> book;
    listHandoverRows(
        handovers,
        [&]() -> const ReceiptBook& {
            if (!book)
                book.emplace(receipts, ReceiptBook::Keys::No);
            return *book;
        },
        today, setCell);
    if (book)
        receipts.first();
}

void listHandovers(Dataset& handovers, const ReceiptBook& book, const QString& today, const SetCell& setCell)
{
    listHandoverRows(
        handovers, [&]() -> const ReceiptBook& { return book; }, today, setCell);
}

void listReceipts(Dataset& receipts, Dataset& totalsCursor, Dataset& handovers, const SetCell& setCell)
{
    // Product totals and the handovers are read once each.
    std::optional<ProductTotals> totals;
    std::optional<HandoverIndex> handoverOf;
    Field nakl = receipts.fieldByName(field::NAKL);
    Field name = receipts.fieldByName(field::NCHTO);
    Field date = receipts.fieldByName(field::DOST);
    Field nkol = receipts.fieldByName(field::NKOL);
    Field nkl = receipts.fieldByName(field::NKL);
    Field shop = receipts.fieldByName(field::CI);
    for (int row = 1; !receipts.eof() && row < INT_MAX; ++row) {
        if (!totals) {
            totals.emplace(totalsCursor);
            totalsCursor.first();
        }
        const QString product = name.asString();
        const qint64 total = totals->total(product);
        const QString note = nakl.asString();
        setCell(colNakl, row, note);
        setCell(colName, row, product);
        setCell(colDate, row, date.asString());
        setCell(colAccepted, row, nkol.asString());
        setCell(colStorekeeper, row, nkl.asString());
        setCell(colShop, row, shop.asString());
        if (!handoverOf)
            handoverOf.emplace(handovers);
        // The receipt's own handover: its name and delivery note; a note that
        // spells no number has none.
        HandoverIndex::Found found;
        if (const std::optional<qint64> number = wholeNumber(note))
            found = handoverOf->first(product, *number);
        if (found.position > 0) {
            setCell(colHanded, row, found.quantity());
            setCell(colReceiptSum, row, forms::general(double(total) * found.price()));
        } else {
            setCell(colHanded, row, QString());
            setCell(colReceiptSum, row, QString());
        }
        receipts.next();
    }
}

int saveReceipts(const std::vector<ReceiptEntry>& rows, qint64 storekeeper, Query& receipts, Table& table,
                 const QString& programFolder, const SetCell& setCell, ReceiptSaveReport& report)
{
    const QString path = programFolder + tables::receiptsFile;
    tables::createIfMissing(receipts, path, tables::receiptsCreateName, tables::receiptsCreateFields);

    const auto closing = qScopeGuard([&] {
        table.cancel();
        table.close();
        receipts.close();
    });
    receipts.close();
    table.close();
    // The header is read by a file of its own before the table is opened:
    // closing it then drops no lock the save holds.
    const int noteWidth = fieldWidth(path, field::NAKL);

    // What the shops handed over, per product and note, as the handovers
    // table is now.
    Table handoverTable;
    handoverTable.setTableName(programFolder + tables::handoversFile);
    handoverTable.open();
    const HandoverIndex handovers(handoverTable);
    handoverTable.close();

    table.setTableName(path);
    table.open();
    // The receipts as the file held them when the save came to its first
    // row, brought up to date under the lock of each row.
    std::optional<ReceiptBook> book;

    // Fills a record of a grid row in the field order of the table, the
    // accepted quantity on top of `own`.
    auto assign = [&](const ReceiptEntry& e, const RowValues& v, double own) {
        table.fieldByName(field::NKL).setNumber(double(storekeeper));
        table.fieldByName(field::NAKL).setText(v.note);
        table.fieldByName(field::NCHTO).setText(e.name);
        table.fieldByName(field::DOST).setDate(v.date);
        table.fieldByName(field::KOL).setNumber(v.handed);
        table.fieldByName(field::NKOL).setNumber(double(v.accepted) + own);
        // The shop code goes in as a number, so "03" is stored as "3".
        table.fieldByName(field::CI).setNumber(v.shop);
    };

    int saved = 0;
    for (const ReceiptEntry& e : rows) {
        if (e.accepted.isEmpty())
            continue;
        RowValues v;
        bool added = false;
        try {
            v = readRow(e, noteWidth);
            // The whole table is read outside the lock, once.
            if (!book)
                book.emplace(table, ReceiptBook::Keys::Yes);
            // The check and the write of the row under the table's write
            // lock, on the receipts as the file holds them at that moment:
            // those another workplace appended since, and this product and
            // note's receipts read again. No other workplace comes between.
            Dataset::WriteLock held(table, Dataset::WriteLock::Result::Extend);
            if (held.selected())
                book.emplace(table, ReceiptBook::Keys::Yes);
            else
                book->catchUp(table, e.name, v.noteNumber);
            const double remaining = handovers.handedOver(e.name, v.noteNumber)
                                     - double(book->accepted(e.name, v.noteNumber));
            if (v.accepted > 0 && double(v.accepted) > remaining)
                throw InvalidValueError(overAcceptance(e.row, v.note, e.name, remaining));
            qint64 position = book->find(e.name, v.noteNumber, v.date, storekeeper);
            if (position > 0) {
                // The record of this key takes the new quantity on top of
                // its own, as the file holds it now.
                table.setRecNo(position);
                table.edit();
                const double own = table.fieldByName(field::NKOL).asFloat();
                assign(e, v, own);
                table.post();
            } else {
                table.insert();
                assign(e, v, 0);
                table.post();
                position = table.recNo();
                added = true;
            }
            book->written(e.name, v.noteNumber, v.date, storekeeper, position, v.accepted);
        } catch (const ConversionError& error) {
            // The row is not written; its cells stay as typed.
            table.cancel();
            report.unsaved.push_back({e.row, error.message()});
            continue;
        } catch (const InvalidValueError& error) {
            table.cancel();
            report.unsaved.push_back({e.row, error.message()});
            continue;
        }
        ++saved;
        ++(added ? report.added : report.updated);

        setCell(colHanded, e.row, remainingText(v.handed, v.accepted));
        setCell(colAccepted, e.row, QString());
    }
    return saved;
}

}  // namespace sklad::receipts
