/*
 * Turns short lists of test records into dBASE files, and runs a statement build so that its
 * result can be compared and printed. The write functions map records to rows of Values, and
 * writeTable stores a row by position, so the values must stand in the order of the field list
 * beside them. writeStatementTables lays down a whole set and removes the optional tables a case
 * wants absent. overwriteField patches a table that already exists, so it comes after the writers.
 * buildWith packs the grid and the error text into an Outcome.
 */
#include "tables.h"

#include <QDate>
#include <QFile>

namespace sklad::testing {

namespace {

// Tests whether a number is present, not its size: 0 is stored as a number.
Value num(const Num& n)
{
    return n ? Value::number(*n) : Value();
}

Value text(const QString& t)
{
    return t.isEmpty() ? Value() : Value::text(t);
}

using Row = std::vector<Value>;

void writeTable(const QString& path, const std::vector<dbf::FieldDesc>& fields, const std::vector<Row>& rows)
{
    // The table of an earlier call goes first, so the file ends up with just the given rows.
    QFile::remove(path);
    dbf::File::create(path, fields);
    auto file = dbf::File::open(path, true);
    for (const Row& row : rows) {
        QByteArray record = file->blankRecord();
        // Value i goes to field i. A row shorter than the field list would leave the remaining
        // fields as blankRecord made them.
        for (size_t i = 0; i < row.size(); ++i)
            file->store(record, int(i), row[i]);
        file->append(record);
    }
}

dbf::FieldDesc c(const char* name, int length)
{
    return dbf::FieldDesc{QString::fromLatin1(name), 'C', length, 0, 0};
}

dbf::FieldDesc n(const char* name, int length, int decimals = 0)
{
    return dbf::FieldDesc{QString::fromLatin1(name), 'N', length, decimals, 0};
}

// A dBASE date takes eight characters, YYYYMMDD, so the width is fixed.
dbf::FieldDesc d(const char* name)
{
    return dbf::FieldDesc{QString::fromLatin1(name), 'D', 8, 0, 0};
}

}  // namespace

void writeIssues(const QString& folder, const std::vector<Issue>& records)
{
    std::vector<Row> rows;
    for (const Issue& r : records)
        rows.push_back({num(r.kol), text(r.name), num(r.ocn)});
    // Other systems' tables hold names longer than the 50 characters of ours.
    writeTable(folder + QStringLiteral("/RAS.dbf"), {n("KOL", 12, 3), c("NCHTO", 60), n("OCN", 12, 2)}, rows);
}

void writeHandovers(const QString& folder, const std::vector<Handover>& records)
{
    std::vector<Row> rows;
    // Each handover belongs to shop 01; the pending list's expected rows and shop totals rest on
    // that.
    for (const Handover& r : records)
        rows.push_back({Value::text(QStringLiteral("01")), text(r.name), num(r.kol), num(r.nakl), num(r.ocn)});
    writeTable(folder + QStringLiteral("/ARA.DBF"),
               {c("CI", 2), c("NCHTO", 60), n("KOL", 10), n("NAKL", 6), n("OCN", 12, 2)}, rows);
}

void writeCards(const QString& folder, const std::vector<Card>& records)
{
    std::vector<Row> rows;
    // Date, product code, weight, store, unit and shop are the same for each card, and the window
    // tests repeat them in their expected rows ("31.01.2024", "1,25", "72"). NKL is one character
    // wide here, so a storekeeper number must be a single digit.
    for (const Card& r : records)
        rows.push_back({text(r.card), Value::date(QDate(2024, 1, 31)), Value::text(QStringLiteral("ЧТО-1")),
                        text(r.name), num(r.ocn), Value::number(1.25), Value::text(QString::number(r.storekeeper)),
                        Value::text(QStringLiteral("72")), Value::text(QStringLiteral("01")),
                        Value::text(QStringLiteral("03")), num(r.ost), text(r.kzk)});
    writeTable(folder + QStringLiteral("/OSGP.DBF"),
               {c("NKART", 4), d("DOST"), c("CHTO", 18), c("NCHTO", 50), n("OCN", 12, 2), n("VES", 10, 3), c("NKL", 1),
                c("NSKL", 2), c("EI", 2), c("CI", 2), n("OST", 5), c("KZK", 6)},
               rows);
}

void writeReceipts(const QString& folder, const std::vector<Receipt>& records)
{
    std::vector<Row> rows;
    // The accepted quantity fills both KOL and NKOL. Note 12 and shop 01 are fixed, so a handover
    // is matched by these receipts when its nakl is 12.
    for (const Receipt& r : records)
        rows.push_back({Value::number(r.storekeeper), Value::text(QStringLiteral("12")), text(r.name),
                        Value::date(QDate(2024, 2, 1)), num(r.nkol), num(r.nkol), Value::text(QStringLiteral("01"))});
    writeTable(folder + QStringLiteral("/Prin.dbf"),
               {n("NKL", 2), c("NAKL", 4), c("NCHTO", 50), d("DOST"), n("KOL", 10), n("NKOL", 10), c("CI", 2)}, rows);
}

void overwriteField(const QString& path, int record, const char* field, const QByteArray& bytes)
{
    auto file = dbf::File::open(path, true);
    // `field` must name a column of this table, since its index is used at once to find the offset
    // and width.
    const int index = file->fieldIndex(QString::fromLatin1(field));
    const dbf::FieldDesc& desc = file->fields()[size_t(index)];
    QByteArray stored(file->record(quint32(record)), file->recordLength());
    // The padding also cuts longer input, so the record keeps its length and the neighbouring
    // fields stay put: three bytes for the 12 wide OCN become those three and nine blanks.
    stored.replace(desc.offset, desc.length, bytes.leftJustified(desc.length, ' ', true));
    file->rewrite(quint32(record), stored);
}

void writeStatementTables(const QString& folder, const StatementTables& tables)
{
    writeIssues(folder, tables.issues);
    writeHandovers(folder, tables.handovers);
    // Removing the file matters when a folder is used twice: a table from the earlier set would
    // otherwise still be read.
    if (tables.withCardsTable)
        writeCards(folder, tables.cards);
    else
        QFile::remove(folder + QStringLiteral("/OSGP.DBF"));
    if (tables.withReceiptsTable)
        writeReceipts(folder, tables.receipts);
    else
        QFile::remove(folder + QStringLiteral("/Prin.dbf"));
}

}  // namespace sklad::testing

#include "data/errors.h"
#include "data/query.h"
#include "reports/core/statement.h"

#include <ostream>

namespace sklad::testing {

Outcome outcomeOf(const TextTable& table, const QString& error)
{
    Outcome o;
    // Row 0, the header, is included; cells left beyond the row count are not.
    for (int r = 0; r < table.rowCount(); ++r)
        o.rows.push_back(table.row(r));
    o.error = error;
    return o;
}

Outcome buildWith(StatementFunction build, TextTable& grid, std::optional<int> storekeeper)
{
    Query q1, q2, q3, q4;
    QString error;
    try {
        build(grid, q1, q2, q3, q4, storekeeper);
    } catch (const Error& e) {
        // The rows written before the error stay in the grid and reach the Outcome too. An
        // exception of another type passes through to the test.
        error = e.message();
        // An empty error text means success in an Outcome, so a failure without a message gets a
        // text of its own.
        if (error.isEmpty())
            error = QStringLiteral("(error without a message)");
    }
    return outcomeOf(grid, error);
}

Outcome buildWithFastWalk(TextTable& grid, std::optional<int> storekeeper)
{
    return buildWith(&buildStatement, grid, storekeeper);
}

std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    for (const QStringList& row : outcome.rows)
        out << "  " << row.join(u'|').toStdString() << '\n';
    if (!outcome.error.isEmpty())
        out << "  error: " << outcome.error.toStdString() << '\n';
    return out;
}

}  // namespace sklad::testing
