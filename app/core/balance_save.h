#pragma once

// Saving balances: each complete row of the entry grid becomes the card of its
// product in the balances card file, OSGP.DBF, with the product's catalog
// values. No widgets: the main window reads its cells and passes them in.

#include <QString>

#include <functional>
#include <vector>

namespace sklad {

class Query;
class Table;

// One row of the entry grid as the save reads it.
struct BalanceEntry {
    QString card;         // card number (column 0)
    QString name;         // product name (column 1)
    QString quantity;     // quantity (column 4)
    QString storekeeper;  // storekeeper number (column 5)
};

// Saves the rows in order. The card file is created in `programFolder`
// (which ends in a separator) when it is not there, then opened in `cards`;
// each complete row is looked up in the catalog by name through `catalog`
// (statements on `catalogPath`, the catalog's quoted table name) and written
// as a new card or over the product's first card. A row that is incomplete,
// or whose card holds its entries already, is not written. `message` shows
// each message as the save comes to it: one for an incomplete row, one for a
// row already in the card file, "Данные сохранены на диск." after each posted
// card; the save goes on once it returns.
//
// An error ends the save where it happens, with its own type: the rows
// written before it stay, the record being written is not posted. However the
// save ends, `cards` is left closed.
void saveBalances(const std::vector<BalanceEntry>& rows, const QString& balanceDate, Query& catalog, Table& cards,
                  const QString& catalogPath, const QString& programFolder,
                  const std::function<void(const QString&)>& message);

} // namespace sklad
