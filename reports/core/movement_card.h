#pragma once

#include "data/texttable.h"
#include "decimal.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sklad {

// The movement card of one product: every record behind its row of the
// movement statement, so that each figure of the row can be traced. The
// columns of its table:
enum CardColumn {
    CardSection = 0,  // «Цена», «Остаток начальный», «Приход», «Итого приход», …
    CardRecord,       // the record's number in its table
    CardDate,         // balance date, date of acceptance
    CardDocument,     // «карточка № 12», «накладная 254»
    CardPerson,       // storekeeper number, or «цех 03» for a handover
    CardHanded,       // quantity handed over (receipts and handovers)
    CardAccepted,     // accepted (a receipt), accepted so far (a handover)
    CardRemaining,    // still to accept (a handover)
    CardQuantity,     // the quantity the statement counts
    CardPrice,        // the product's price; an issue's own price
    CardValue,        // quantity × the product's price, to the kopeck
    CardFixedColumns  // then the further fields of the issues table, by their names
};

// The headers of the fixed columns.
QStringList cardHeaders();

struct MovementCard {
    QString product;      // the name as the statement's row shows it
    Decimal price;        // the row's price
    QString priceSource;  // «карточка № 12», «сдача, накладная 254», «расход, запись 17 файла RAS.dbf»; empty: no price
    // The sums, as the statement's row has them; none where the storekeeper's
    // statement leaves the cell empty.
    std::optional<Decimal> opening, receipts;
    Decimal issues, closing;
    Decimal openingValue, receiptsValue, issuesValue, closingValue;
    // Row 0 the headers; the price line, the opening, the receipts and their
    // sum, the issues and their sum, the handovers and their sum, the closing.
    TextTable table;
    int fixedColumns = CardFixedColumns;  // the columns before the issues' own fields

    // «Цена 12,50 — карточка № 12».
    QString priceLine() const;
};

// Builds the card of the product named `name` for the full statement (no
// storekeeper) or a storekeeper's (1..5). A record belongs to the product as
// it belongs to a statement row: its name equals `name` on the first 50
// characters, letter case ignored. The price is the row's price by the
// statement's rule, and the card's sums and values are those of the row, to
// the kopeck: the value of a sum is the sum times the price rounded to
// kopecks (a half up), the closing value opening + receipts − issues of the
// values. Each record's own value is its quantity times the price rounded the
// same way. A handover's accepted quantity and what remains of it are those
// the receipt window lists (every storekeeper's receipts of that product and
// note). Throws sklad::Error when a table cannot be read, or when no
// issue, handover or balance card has that product («… нет в ведомости»).
MovementCard buildMovementCard(const QString& name, std::optional<int> storekeeper = std::nullopt);

}  // namespace sklad
