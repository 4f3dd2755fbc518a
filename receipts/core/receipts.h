#pragma once

// The receipt window's work on the tables, without widgets: the handovers
// listed with what is still to be accepted of each, the accepted view's rows,
// and the save of the accepted quantities into Prin.dbf. The window reads its
// cells and passes them in; what these functions write goes to the grid
// through a SetCell, cell by cell, at the moment it is known.

#include <QLatin1StringView>
#include <QString>

#include <functional>
#include <vector>

namespace sklad {
class Dataset;
class Query;
class Table;
} // namespace sklad

namespace sklad::receipts {

// The columns of the receipt grid. Row 0 holds the headers; the rows of
// handovers or receipts start at row 1.
enum Column {
    colNakl = 0,        // delivery note
    colName = 1,        // product name
    colDate = 2,        // date
    colHanded = 3,      // handed over / still to accept
    colAccepted = 4,    // accepted
    colStorekeeper = 5, // storekeeper
    colShop = 6,        // manufacturing shop
    colReceiptSum = 7,  // value of the product's receipts (accepted view only)
};

// The statement that reads every receipt, in table order.
inline constexpr QLatin1StringView allReceipts{"Select * from 'Prin.dbf'"};

// Writes a text into the cell (column, row) of the receipt grid.
using SetCell = std::function<void(int col, int row, const QString& text)>;

// Lists the handovers of `handovers` from its current record to its end, one
// grid row each from row 1: the delivery note, the name, `today`, the
// quantity still to be accepted (KOL less the NKOL of every receipt of
// `receipts` with the same name and delivery note), an empty accepted cell
// and the shop. The storekeeper and receipt-sum cells are not written. The
// cells of a row are written in column order as their fields are read, so a
// field that cannot be read ends the listing with its error and the cells
// before it written. `receipts` (an open result of the receipts table) is
// left on its first record when there was a handover.
void listHandovers(Dataset& handovers, Dataset& receipts, const QString& today, const SetCell& setCell);

// The accepted view's rows: every receipt of `receipts` from its current
// record to its end, one grid row each from row 1, with the delivery note,
// name, date, accepted quantity, storekeeper and shop of the receipt; then,
// when a handover of `handovers` (an open handover table) has a name that
// begins with the receipt's, the first one's quantity in the handed-over cell
// and the product's receipts (the NKOL of all receipts of that name in
// `totals`, another open result of the receipts table) at its price in the
// receipt-sum cell. Without such a handover the two cells are not written.
// A field that cannot be read ends the rows there with its error.
void listReceipts(Dataset& receipts, Dataset& totals, Dataset& handovers, const SetCell& setCell);

// One row of the receipt grid as the save reads it.
struct ReceiptEntry {
    int row = 0;        // the grid row
    QString note;       // delivery note
    QString name;       // product name
    QString date;       // date of acceptance
    QString handed;     // handed over, still to accept
    QString accepted;   // accepted; a row with none is passed over
    QString shop;       // manufacturing shop
};

// Saves the rows with an accepted quantity, in order, as receipts of
// `storekeeper` (1..5) in Prin.dbf of `programFolder` (which ends in a
// separator), creating the table through `receipts` when it is not there.
// A row whose product, date and storekeeper have a record already updates
// the last such record (its quantity added to the record's own); any other
// row appends a new record through `table`. The fields are assigned in table
// order; a cell that does not convert abandons the row's record before it is
// posted. After each row is written, its handed-over cell is lowered by the
// accepted quantity through `setCell`; a quantity that is not a whole number
// ends the save there, its record written. An error ends the save where it
// happens, with its own type, the rows before it saved and lowered. However
// the save ends, `receipts` and `table` are left closed.
void saveReceipts(const std::vector<ReceiptEntry>& rows, qint64 storekeeper, Query& receipts, Table& table,
                  const QString& programFolder, const SetCell& setCell);

} // namespace sklad::receipts
