#pragma once

// Small statement tables for the tests: issues, handovers, balance cards and
// receipts written as dBASE files into the program folder.

#include "data/dbf.h"
#include "data/value.h"
#include "tests/support/print_qstring.h"

#include <QString>

#include <optional>
#include <ostream>
#include <vector>

namespace sklad::testing {

// A number field value; nullopt leaves the field blank. An empty name, too,
// is stored as a blank field.
using Num = std::optional<double>;

struct Issue {
    QString name;
    Num kol;
    Num ocn;
};

struct Handover {
    QString name;
    Num ocn;
    Num kol = 1;
    Num nakl = 1;
};

struct Card {
    QString name;
    Num ost;
    Num ocn;
    int storekeeper = 1;
    QString card = QStringLiteral("1");
    QString kzk = QStringLiteral("К1");
};

struct Receipt {
    QString name;
    Num nkol;
    int storekeeper = 1;
};

struct StatementTables {
    std::vector<Issue> issues;
    std::vector<Handover> handovers;
    std::vector<Card> cards;
    std::vector<Receipt> receipts;
    bool withReceiptsTable = true;
    bool withCardsTable = true;
};

void writeIssues(const QString& folder, const std::vector<Issue>& records);
void writeHandovers(const QString& folder, const std::vector<Handover>& records);
void writeCards(const QString& folder, const std::vector<Card>& records);
void writeReceipts(const QString& folder, const std::vector<Receipt>& records);
// Writes the four tables (a missing one when asked) into `folder`, replacing
// any there.
void writeStatementTables(const QString& folder, const StatementTables& tables);
// Stores `bytes` (padded with blanks to the width) as field `field` of
// record `record` (0-based) of the table at `path`, as a damaged or foreign
// table may hold them.
void overwriteField(const QString& path, int record, const char* field, const QByteArray& bytes);

}  // namespace sklad::testing

#include "data/texttable.h"

#include <QStringList>

namespace sklad {
class Query;
}

namespace sklad::testing {

// What a build left: every row within the row count, and the error message
// (empty on success).
struct Outcome {
    std::vector<QStringList> rows;
    QString error;
    bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(const TextTable& table, const QString& error);
// Builds a statement with four fresh queries into `grid`: what is left there
// and the error's message.
using StatementFunction = void (*)(TextTable&, Query&, Query&, Query&, Query&, std::optional<int>);
Outcome buildWith(StatementFunction build, TextTable& grid, std::optional<int> storekeeper);
// Builds the statement with four fresh queries into `grid`.
Outcome buildWithFastWalk(TextTable& grid, std::optional<int> storekeeper);
std::ostream& operator<<(std::ostream& out, const Outcome& outcome);

}  // namespace sklad::testing
