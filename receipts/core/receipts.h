#pragma once

// The receipt window's work on the tables, without widgets: the handovers
// listed with what is still to be accepted of each, the accepted view's rows,
// and the save of the accepted quantities into Prin.dbf. The window reads its
// cells and passes them in; what these functions write goes to the grid
// through a SetCell, cell by cell, at the moment it is known.

#include <QDate>
#include <QLatin1StringView>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace sklad {
class Dataset;
class Query;
class Table;
}  // namespace sklad

namespace sklad::receipts {

class ReceiptBook;

// The columns of the receipt grid. Row 0 holds the headers; the rows of
// handovers or receipts start at row 1.
enum Column {
    colNakl = 0,         // delivery note
    colName = 1,         // product name
    colDate = 2,         // date
    colHanded = 3,       // handed over / still to accept
    colAccepted = 4,     // accepted
    colStorekeeper = 5,  // storekeeper
    colShop = 6,         // manufacturing shop
    colReceiptSum = 7,   // value of the product's receipts (accepted view only)
};

// The statement that reads every receipt, in table order.
inline constexpr QLatin1StringView allReceipts{"Select * from 'Prin.dbf'"};

// Writes a text into the cell (column, row) of the receipt grid.
using SetCell = std::function<void(int col, int row, const QString& text)>;

// The heading of a column, as row 0 of the grid shows it.
QString heading(int col);

// A grid cell read as a value, for the checks and the save. A text that does
// not convert is a ConversionError that names the row as the storekeeper sees
// it, the column's heading and the text: «Строка 7, «Дата»: «31.02.2026» — не
// дата.».
qint64 wholeCell(int row, int col, const QString& text);     // a whole number
qint64 quantityCell(int row, int col, const QString& text);  // a whole number of 0 or more
double numberCell(int row, int col, const QString& text);    // a number
QDate dateCell(int row, const QString& text);                // a date of the years 1900 to 2099

// Why a complete date typed into the date editor is refused (its year outside
// 1900 to 2099), naming the row; empty when it is not.
QString dateRefusal(int row, const QString& text);

// The refusal of an accepted quantity above what remains to be accepted, as
// the typing and the save give it: «Вы не можете принимать больше сдаваемого
// кол-ва: строка 3, накладная 12, «Болт» — осталось принять 111.»
QString overAcceptance(int row, const QString& note, const QString& name, double remaining);

// Why the accepted quantity typed into a row is refused while it is typed,
// naming the row, note and product and what remains (the handed-over cell,
// which may hold a fractional quantity): a text that is not a whole number of
// 0 or more, or one above what remains. Empty when it passes, and for an
// empty accepted cell.
QString typedRefusal(int row, const QString& note, const QString& name, const QString& handed, const QString& accepted);

// What «Принять всё сдаваемое кол-во» puts into the accepted cell of a row
// whose handed-over cell holds `handed`: the remaining quantity when it is a
// whole number above 0; empty for none left (0 or less, or an empty cell);
// nullopt for a quantity that is not whole (or no number), which is left for
// the storekeeper to type.
std::optional<QString> acceptAllText(const QString& handed);

// The one message after «Принять всё» about the rows it left:
// «Строки 10, 14: сдаваемое количество не целое — введите принятое вручную.»;
// of more than 20 rows the first 20 are named and the others counted.
QString acceptAllSkipped(const std::vector<int>& rows);

// What remains to accept of a handover of `handed` (its KOL) when
// `accepted` of it was accepted, as the handover grid shows it.
QString remainingText(double handed, qint64 accepted);

// Lists the handovers of `handovers` from its current record to its end, one
// grid row each from row 1: the delivery note, the name, `today`, the
// quantity still to be accepted (KOL less the NKOL of every receipt of
// `receipts` with the same name, at the stored width, and delivery note), an
// empty accepted cell and the shop. The storekeeper and receipt-sum cells are
// not written. The cells of a row are written in column order as their fields
// are read, so a field that cannot be read ends the listing with its error
// and the cells before it written. `receipts` (an open result of the receipts
// table) is left on its first record when there was a handover.
void listHandovers(Dataset& handovers, Dataset& receipts, const QString& today, const SetCell& setCell);
// The same with the receipts already read into `book`.
void listHandovers(Dataset& handovers, const ReceiptBook& book, const QString& today, const SetCell& setCell);

// The accepted view's rows: every receipt of `receipts` from its current
// record to its end, one grid row each from row 1, with the delivery note,
// name, date, accepted quantity, storekeeper and shop of the receipt; then
// the receipt's own handover of `handovers` (an open handover table): the
// first with the receipt's name (at the stored width) and delivery note. Its
// quantity goes into the handed-over cell and the product's receipts (the
// NKOL of all receipts of that name in `totals`, another open result of the
// receipts table) at its price into the receipt-sum cell; without such a
// handover both cells are emptied. A field that cannot be read ends the rows
// there with its error.
void listReceipts(Dataset& receipts, Dataset& totals, Dataset& handovers, const SetCell& setCell);

// One row of the receipt grid as the save reads it.
struct ReceiptEntry {
    int row = 0;       // the grid row
    QString note;      // delivery note
    QString name;      // product name
    QString date;      // date of acceptance
    QString handed;    // handed over, still to accept
    QString accepted;  // accepted; a row with none is passed over
    QString shop;      // manufacturing shop
};

// What one receipt save did, and the one message that tells it.
struct ReceiptSaveReport {
    struct Unsaved {
        int row = 0;     // the grid row
        QString reason;  // the refusal's own message
    };
    int added = 0;    // records appended
    int updated = 0;  // records that took the quantity on top of their own
    std::vector<Unsaved> unsaved;

    // «Сохранено строк прихода: 3 (новых записей 2, добавлено к записанным
    // 1); не сохранено: 1 —» and each refusal on a line of its own.
    QString summary() const;
};

// Saves the rows with an accepted quantity, in order, as receipts of
// `storekeeper` (1..5) in Prin.dbf of `programFolder` (which ends in a
// separator), creating the table through `receipts` when it is not there, and
// returns how many rows it wrote. The receipt key is product (at the stored
// width), delivery note, date and storekeeper: a row whose key has a record
// adds its quantity to that record's own; any other row appends a record. All
// go through `table`, opened on Prin.dbf.
//
// Every row is gone through. Each row's cells are read first, in the table's
// field order; one that does not convert (wholeCell and its siblings), or a
// note that does not fit the NAKL field of the existing table, refuses the
// row. Then the row is checked against the tables as they are at that moment,
// the receipts table read again when another program changed it: an accepted
// quantity above what remains of the row's handovers (their KOL in ARA.DBF of
// `programFolder`, less the receipts of the product and note) refuses the row
// (overAcceptance). The check and the row's write follow each other directly.
// A refused row is not written, its cells stay as they are, and the save goes
// on with the next; `report` has its reason. Once a row is written, its
// handed-over cell is lowered by the accepted quantity and its accepted cell
// emptied through `setCell`.
//
// An error of the tables (missing, damaged, locked) ends the save where it
// happens, with its own type, the rows before it saved and their cells
// updated, as `report` tells. However the save ends, `receipts` and `table`
// are left closed.
int saveReceipts(const std::vector<ReceiptEntry>& rows, qint64 storekeeper, Query& receipts, Table& table,
                 const QString& programFolder, const SetCell& setCell, ReceiptSaveReport& report);

}  // namespace sklad::receipts
