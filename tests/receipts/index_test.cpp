// The receipt window's look-ups, each built by one walk of a table, compared
// with a plain walk of the table per question on random tables.
#include "receipt_tables.h"

#include "data/errors.h"
#include "data/query.h"
#include "receipts/core/receipt_index.h"

#include <functional>
#include <random>

using namespace sklad;
using namespace sklad::testing;

namespace {

// What a look-up gives: its number, or the text of the error it ends in.
template <class F>
QString outcome(F f)
{
    try {
        return QString::number(f());
    } catch (const Error& e) {
        return QStringLiteral("error: ") + e.message();
    }
}

const QStringList names{"Болт", "Болт М8", "Болт М80", "Б", "Гайка", "Гайка М8", "Шайба", "Винт", "болт"};

class IndexTest : public ::testing::Test {
protected:
    // Receipts of the names above; with `blanks`, some fields are left blank.
    void randomReceipts(unsigned seed, int count, bool blanks, bool blankName = false)
    {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        std::vector<Receipt> rows;
        for (int i = 0; i < count; ++i) {
            Receipt r{num(1 + pick(5)), txt(QString::number(1 + pick(4))), txt(names[pick(int(names.size()))]),
                      day(10 + pick(4)), num(100), num(pick(50)), txt("1")};
            if (blanks && pick(40) == 0)
                r.accepted = Value();
            if (blanks && pick(60) == 0)
                r.note = Value();
            if (blanks && pick(60) == 0)
                r.date = Value();
            rows.push_back(r);
        }
        if (blankName)
            rows[size_t(count * 2 / 3)].name = Value();
        prin.close();
        QFile::remove(folder.file(QStringLiteral("Prin.dbf")));
        writeReceipts(folder.file(QStringLiteral("Prin.dbf")), rows);
        prin.setSql(QStringLiteral("Select * from 'Prin.dbf'"));
        prin.open();
    }

    DataFolder folder;
    Query prin;
};

} // namespace

TEST_F(IndexTest, AcceptedSumsAreThoseOfAWalkPerHandover)
{
    for (const auto& [seed, blanks, blankName] : {std::tuple{1u, false, false}, {2u, true, false}, {3u, true, true}}) {
        randomReceipts(seed, 400, blanks, blankName);
        const receipts::AcceptedSums sums(prin);
        for (const QString& name : names + QStringList{"Нет такого"}) {
            for (qint64 nakl = 0; nakl <= 5; ++nakl) {
                const QString indexed = outcome([&] { return sums.sum(name, [nakl] { return nakl; }); });
                const QString walked = outcome([&] {
                    qint64 sum = 0;
                    for (prin.first(); !prin.eof(); prin.next()) {
                        if (prin.fieldByName(QStringLiteral("NCHTO")).asString() == name
                            && prin.fieldByName(QStringLiteral("NAKL")).asInteger() == nakl)
                            sum += prin.fieldByName(QStringLiteral("NKOL")).asInteger();
                    }
                    return sum;
                });
                EXPECT_EQ(indexed, walked) << seed << " " << name.toStdString() << " " << nakl;
            }
        }
    }
}

TEST_F(IndexTest, ProductTotalsAreThoseOfAWalkPerReceipt)
{
    for (const auto& [seed, blanks, blankName] : {std::tuple{4u, false, false}, {5u, true, false}, {6u, true, true}}) {
        randomReceipts(seed, 300, blanks, blankName);
        const receipts::ProductTotals totals(prin);
        for (const QString& name : names + QStringList{"Нет такого"}) {
            const QString indexed = outcome([&] { return totals.total(name); });
            const QString walked = outcome([&] {
                qint64 sum = 0;
                for (prin.first(); !prin.eof(); prin.next())
                    if (prin.fieldByName(QStringLiteral("NCHTO")).asString() == name)
                        sum += prin.fieldByName(QStringLiteral("NKOL")).asInteger();
                return sum;
            });
            EXPECT_EQ(indexed, walked) << seed << " " << name.toStdString();
        }
    }
}

TEST_F(IndexTest, ReceiptKeyGivesTheLastRecordAWalkFinds)
{
    randomReceipts(7, 500, false);
    receipts::ReceiptKeys keys(prin);
    auto walk = [&](const QString& name, QDate date, qint64 storekeeper) {
        qint64 last = 0;
        for (prin.first(); !prin.eof(); prin.next())
            if (prin.fieldByName(QStringLiteral("NCHTO")).asString() == name
                && prin.fieldByName(QStringLiteral("DOST")).asDate() == date
                && prin.fieldByName(QStringLiteral("NKL")).asInteger() == storekeeper)
                last = prin.recNo();
        return last;
    };
    for (const QString& name : names)
        for (int d = 9; d <= 14; ++d)
            for (qint64 k = 1; k <= 5; ++k)
                EXPECT_EQ(keys.find(name, QDate(2024, 3, d), k), walk(name, QDate(2024, 3, d), k))
                    << name.toStdString() << " " << d << " " << k;
    // A record written later joins the keys as the last one.
    keys.add(QStringLiteral("Болт"), QDate(2024, 3, 9), 2, 501);
    EXPECT_EQ(keys.find(QStringLiteral("Болт"), QDate(2024, 3, 9), 2), 501);
}

TEST_F(IndexTest, FirstHandoverIsTheRecordATableSearchFinds)
{
    std::mt19937 rng(8);
    std::vector<Handover> rows;
    for (int i = 0; i < 300; ++i) {
        QString name = names[int(rng() % unsigned(names.size()))];
        if (rng() % 3 == 0)
            name += QString(QChar(u'а' + int(rng() % 4)));
        rows.push_back({txt("01"), rng() % 50 == 0 ? Value() : txt(name), num(i % 7), num(i), num(1.5 + i)});
    }
    writeHandovers(folder.file(QStringLiteral("ARA.DBF")), rows);
    Table table;
    table.setTableName(folder.file(QStringLiteral("ARA.DBF")));
    table.open();
    const receipts::FirstHandover first(table);
    QStringList prefixes = names;
    prefixes << "" << "Бол" << "Болт " << "Болт М" << "Гайкаа" << "Я" << "Болтб" << "ё";
    for (const QString& prefix : prefixes) {
        const receipts::FirstHandover::Found found = first.find(prefix);
        if (!table.locate(QStringLiteral("NCHTO"), prefix, true)) {
            EXPECT_EQ(found.position, 0) << prefix.toStdString();
            continue;
        }
        EXPECT_EQ(found.position, table.recNo()) << prefix.toStdString();
        EXPECT_EQ(found.quantity(), table.fieldByName(QStringLiteral("KOL")).asString()) << prefix.toStdString();
        EXPECT_EQ(found.price(), table.fieldByName(QStringLiteral("OCN")).asFloat()) << prefix.toStdString();
    }
}
