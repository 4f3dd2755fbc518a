#pragma once

// Saving balances: each complete row of the entry grid becomes the card of its
// product in the balances card file, OSGP.DBF, with the product's catalog
// values. No widgets: the main window reads its cells and passes them in.

#include <QDate>
#include <QString>

#include <cstddef>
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

// The refusal of a balance date as the date box shows it when it is left and
// the save when it starts: "Дата введена не полностью: …" for a date with an
// empty day or month or less than two digits of the year, «Дата «31.02.26» не
// существует.» for one that is no date. Empty for a date that exists.
QString balanceDateRefusal(const QString& text);

// The balance date of the text; a refused one raises InvalidValueError with
// the refusal.
QDate balanceDate(const QString& text);

// Saves the rows in order. The balance date is checked first: a refused date
// ends the save before anything is written. Then the card file is created in
// `programFolder` (which ends in a separator) when it is not there and opened
// in `cards`; each complete row is looked up in the catalog by name through
// `catalog` (statements on `catalogPath`, the catalog's quoted table name) and
// written as a new card or over the product's first card, found by the first
// 50 characters of the name, as the card holds it. A row that is incomplete,
// or whose card holds its entries already, is not written. `message` shows
// each message as the save comes to it: one for an incomplete row, one for a
// row already in the card file, "Данные сохранены на диск." after each posted
// card; the save goes on once it returns. `saved` (when set) is told the index
// in `rows` of each row whose entries the card file now holds: written, or
// found there already.
//
// An error ends the save where it happens, with its own type: the rows
// written before it stay, the record being written is not posted. A row whose
// product is not in the catalog, and one whose name shares its first 50
// characters with another catalog product's, end it so too (InvalidValueError).
// However the save ends, `cards` is left closed.
void saveBalances(const std::vector<BalanceEntry>& rows, const QString& balanceDate, Query& catalog, Table& cards,
                  const QString& catalogPath, const QString& programFolder,
                  const std::function<void(const QString&)>& message,
                  const std::function<void(std::size_t row)>& saved = {});

} // namespace sklad
