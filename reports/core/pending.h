#pragma once

#include "data/texttable.h"

#include <QString>
#include <QStringList>

namespace sklad {

// The handovers still to be accepted: every handover of ARA.DBF of which
// something remains to accept, by shop, with a subtotal per shop and a total.
enum PendingColumn {
    PendingShop = 0,     // shop; «Итого по цеху 01:» and «Итого:» in the sums rows
    PendingNote,         // delivery note
    PendingProduct,      // product name
    PendingHanded,       // handed over
    PendingAccepted,     // accepted so far
    PendingRemaining,    // still to accept
    PendingLastReceipt,  // date of the last receipt of that product and note; empty: none
    PendingColumnCount
};

QStringList pendingHeaders();

// What remains of each handover is what the receipt window lists for it: its
// KOL less every receipt of its product (at the width Prin.dbf keeps) and
// delivery note, any storekeeper; the handovers where it is above 0 make the
// list. They are grouped by shop in the order of the shop codes, each shop's
// in table order, the shop's sums row after them, and the total row last.
// With `shop` (not empty) the list holds that shop's handovers only (the code
// as typed, «1» for «01» too). A missing Prin.dbf (no receipt yet) counts as
// empty. Throws sklad::Error when a table cannot be read.
void buildPending(TextTable& grid, const QString& shop = QString());

// The sums row of a shop or the total row (their first cell starts with «Итого»).
bool isPendingSumsRow(const TextTable& grid, int row);

}  // namespace sklad
