#pragma once

#include <QString>
#include <QStringList>

namespace sklad::reliability {

// The two tables the program writes, as the crash and concurrency tests fill
// them: record k of a table always holds the same values, so a reader can
// tell a whole record from a torn or misplaced one by its position alone.
// ReceiptWindow: the receipt window's own save (storekeeper 1 for all);
// BalanceWindow: the main window's balance save (one balance date for all).
enum class Kind { Balances, Receipts, ReceiptWindow, BalanceWindow };

// The balances card file OSGP.DBF (as opposed to the receipts Prin.dbf).
inline bool isBalances(Kind kind)
{
    return kind == Kind::Balances || kind == Kind::BalanceWindow;
}

QString tableFile(Kind kind);        // "OSGP.DBF" or "Prin.dbf"
QString createStatement(Kind kind);  // the creation statement the saves run
QStringList fieldNames(Kind kind);
QString quantityField(Kind kind);  // "OST" or "NKOL"

// The text form (Russian settings) of every field of record k, in field order.
QStringList expectedTexts(Kind kind, qint64 k);
// The balance writer also overwrites some cards: the quantity OST of card k
// after such an edit.
QString editedQuantity(qint64 k);
// The product name of record k; unique per k, so it names the record.
QString productName(qint64 k);

// Parses "balances", "receipts", "receipt-window", "balance-window".
bool kindFromName(const QString& name, Kind& kind);

}  // namespace sklad::reliability
