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
    int row = 0;          // the grid row as the storekeeper counts it, from 1
};

// What one save did, row by row, and the one message that tells it.
struct BalanceSaveReport {
    // What became of one row handed in.
    enum class Outcome { Added, Changed, Held, Unsaved };
    struct Unsaved {
        int row = 0;  // as in BalanceEntry
        QString name;
        QString reason;  // «товар не найден в каталоге», «вы не ввели количество»
    };

    int added = 0;    // new cards
    int changed = 0;  // cards overwritten
    int held = 0;     // cards that held the row's entries already
    std::vector<Unsaved> unsaved;

    // Whether the save came to any row.
    bool empty() const { return added + changed + held == 0 && unsaved.empty(); }
    // «Сохранено карточек: 98 (новых 95, изменено 3); уже имелись в базе: 0;
    // не сохранено: 2 — строка 12 «…»: товар не найден в каталоге; строка 40
    // «…»: вы не ввели количество.»
    QString summary() const;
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
// 50 characters of the name, as the card holds it. A row whose card holds its
// entries already is not written.
//
// Every row is gone through: a row that cannot be saved is passed over with
// its reason in `report`, and the rows after it are saved. Such rows are an
// incomplete one, one whose product is not in the catalog, one whose name
// shares its first 50 characters with another catalog product's, and one
// with a value its card cannot take (a quantity too wide), whose record is
// then not posted. `report` counts each row as the save is done
// with it, and `done` (when set) is told the index in `rows` and the outcome
// of each row, once its card is written and the lock is gone.
//
// An error of the tables (the card file or the catalog missing, damaged or
// locked) ends the save where it happens, with its own type: the rows done
// before it stay, as `report` tells. However the save ends, `cards` is left
// closed.
void saveBalances(const std::vector<BalanceEntry>& rows, const QString& balanceDate, Query& catalog, Table& cards,
                  const QString& catalogPath, const QString& programFolder, BalanceSaveReport& report,
                  const std::function<void(std::size_t row, BalanceSaveReport::Outcome)>& done = {});

}  // namespace sklad
