#pragma once

#include "data/texttable.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sklad {

class Query;

// The balances list: one row per card of the balances card file, twelve columns.
enum BalancesColumn {
    BalancesCard = 0,     // NKART
    BalancesShop,         // CI
    BalancesDate,         // DOST
    BalancesOrder,        // KZK
    BalancesCode,         // CHTO
    BalancesName,         // NCHTO
    BalancesPrice,        // OCN
    BalancesWeight,       // VES
    BalancesStorekeeper,  // NKL
    BalancesWarehouse,    // NSKL
    BalancesUnit,         // always "шт"
    BalancesQuantity,     // OST
    BalancesColumnCount
};

// The twelve column headers of row 0.
QStringList balancesHeaders();
// The twelve column widths in pixels.
QList<int> balancesColumnWidths();

// "Select * from 'OSGP.DBF'", or with a storekeeper (1..5) only the cards of
// that storekeeper: "... where NKL = '3'".
QString balancesSql(std::optional<int> storekeeper);

// Runs balancesSql() on `query` and fills `grid`: the header row, then one row
// per card in the order of the result, every field read as text, a blank
// field as an empty cell. The row count becomes the record count + 1; rows of
// a longer earlier list are kept beyond it, as a grid keeps them. A field
// that cannot be read (a stored value that does not convert) stops the
// filling with the error, the rows written so far staying in `grid`. The
// query stays open on its last record.
void fillBalances(TextTable& grid, Query& query, std::optional<int> storekeeper = std::nullopt);

}  // namespace sklad
