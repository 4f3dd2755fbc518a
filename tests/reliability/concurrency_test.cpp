// Two storekeepers saving receipts into one data folder at once: every record
// of both lands whole, none is lost, and a reader meanwhile never sees a torn
// record or a count beyond the file.
#include "support.h"

#include "data/dbf.h"
#include "data/query.h"
#include "support/testing.h"

#include <QFile>
#include <QProcess>

#include <map>

using namespace sklad;
using namespace sklad::reliability;

namespace {

constexpr int kPerWriter = 10000;

TEST(SeveralStorekeepers, TwoAppendingAtOnceLeaveEveryRecordWholeAndAReaderSeesNoTornRecord)
{
    ASSERT_FALSE(writerPath().isEmpty()) << "SKLAD_TABLE_WRITER is not set";
    sklad::testing::DataFolder folder;
    const Kind kind = Kind::Receipts;
    const QString path = folder.file(tableFile(kind));
    const QString stop = folder.file(QStringLiteral("stop"));
    Query create;
    create.setSql(createStatement(kind));
    create.execSql();

    QProcess reader;
    reader.setProcessChannelMode(QProcess::SeparateChannels);
    reader.start(writerPath(),
                 {QStringLiteral("read"), QStringLiteral("receipts"), folder.path(), QStringLiteral("600"), stop});
    ASSERT_TRUE(reader.waitForStarted());
    QProcess writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers[w].start(writerPath(), {QStringLiteral("append"), QStringLiteral("receipts"), folder.path(),
                                        QString::number(kPerWriter), QString::number(w + 1)});
        ASSERT_TRUE(writers[w].waitForStarted());
    }
    for (QProcess& w : writers) {
        ASSERT_TRUE(w.waitForFinished(240000));
        EXPECT_EQ(w.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(w.exitCode(), 0);
    }
    QFile(stop).open(QIODevice::WriteOnly);
    ASSERT_TRUE(reader.waitForFinished(120000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QStringList seen =
        QString::fromUtf8(reader.readAllStandardOutput()).simplified().split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_GE(seen[0].toLongLong(), 1) << "the reader never read the table";

    // Exactly the records of both, whole, each writer's in the order written.
    const RawHeader h = rawHeader(path);
    EXPECT_EQ(h.count, quint32(2 * kPerWriter));
    EXPECT_EQ(h.whole, qint64(h.count));
    EXPECT_LE(h.tail, 1);
    const QStringList names = fieldNames(kind);
    Query q;
    q.setSql(QStringLiteral("Select * from 'Prin.dbf'"));
    q.open();
    EXPECT_EQ(q.recordCount(), 2 * kPerWriter);
    std::map<qint64, qint64> next{{1, 0}, {2, 0}};
    int failures = 0;
    for (; !q.eof() && failures < 5; q.next()) {
        const qint64 n = q.fieldByName(QStringLiteral("KOL")).asInteger();
        const qint64 writer = n / 1000000;
        const qint64 i = n % 1000000;
        if (!next.count(writer) || next[writer] != i) {
            ADD_FAILURE() << "record " << q.recNo() << " holds " << n << " out of order";
            ++failures;
            continue;
        }
        ++next[writer];
        const QStringList want = expectedTexts(kind, n);
        for (int f = 0; f < names.size(); ++f)
            if (q.fieldByName(names[f]).asString() != want[f]) {
                ADD_FAILURE() << "record " << q.recNo() << " field " << names[f].toStdString() << " torn";
                ++failures;
            }
    }
    EXPECT_EQ(next[1], kPerWriter);
    EXPECT_EQ(next[2], kPerWriter);

    // The other programs agree.
    QString error;
    const QStringList rows = dbfreadRows(kind, path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(rows.size(), 2 * kPerWriter + 1);
    EXPECT_EQ(ogrRows(kind, path, &error).size(), 2 * kPerWriter);
    std::printf("[ two storekeepers ] %u records; the reader read the table %s times, %s records in all\n", h.count,
                qPrintable(seen[0]), qPrintable(seen[1]));
}

}  // namespace

namespace {

// Runs `args` in two table_writer processes at once and waits for both.
void runTwice(const QStringList& args)
{
    QProcess writers[2];
    for (QProcess& w : writers) {
        w.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        w.start(writerPath(), args);
        ASSERT_TRUE(w.waitForStarted());
    }
    for (QProcess& w : writers) {
        ASSERT_TRUE(w.waitForFinished(240000));
        EXPECT_EQ(w.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(w.exitCode(), 0);
    }
}

}  // namespace

// Two workplaces each adding 1 to the same record 500 times, every time
// reading it and writing it back under the table's write lock: not one
// addition is lost.
TEST(SeveralStorekeepers, ReadModifyWritesUnderTheWriteLockLoseNoAddition)
{
    ASSERT_FALSE(writerPath().isEmpty()) << "SKLAD_TABLE_WRITER is not set";
    sklad::testing::DataFolder folder;
    Query create;
    create.setSql(createStatement(Kind::Receipts));
    create.execSql();
    ASSERT_EQ(runWriter({QStringLiteral("append"), QStringLiteral("receipts"), folder.path(), QStringLiteral("1"),
                         QStringLiteral("0")}),
              0);
    runTwice({QStringLiteral("increment"), QStringLiteral("receipts"), folder.path(), QStringLiteral("500")});
    const QString path = folder.file(tableFile(Kind::Receipts));
    QString error;
    const QString record = productName(0) + QStringLiteral("|1000");
    EXPECT_EQ(dbfreadRows(Kind::Receipts, path, &error).join(u'\n').toStdString(), ("1\n" + record).toStdString())
        << error.toStdString();
    EXPECT_EQ(ogrRows(Kind::Receipts, path, &error).join(u'\n').toStdString(), record.toStdString())
        << error.toStdString();
}

// Two workplaces saving the same ten products 500 times each through a
// table object, each save finding the card by name under the write lock and
// raising it, or appending it when there is none: one card per product, and
// every save counted.
TEST(SeveralStorekeepers, FindOrAppendUnderTheWriteLockNeverDoublesACard)
{
    ASSERT_FALSE(writerPath().isEmpty()) << "SKLAD_TABLE_WRITER is not set";
    sklad::testing::DataFolder folder;
    Query create;
    create.setSql(createStatement(Kind::Balances));
    create.execSql();
    runTwice({QStringLiteral("upsert"), QStringLiteral("balances"), folder.path(), QStringLiteral("500"),
              QStringLiteral("10")});
    const QString path = folder.file(tableFile(Kind::Balances));
    QStringList expected;
    for (int k = 0; k < 10; ++k)
        expected << productName(k) + QStringLiteral("|100");
    QString error;
    QStringList rows = dbfreadRows(Kind::Balances, path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.takeFirst(), QStringLiteral("10")) << "cards in the file";
    rows.sort();
    expected.sort();
    EXPECT_EQ(rows.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    QStringList ogr = ogrRows(Kind::Balances, path, &error);
    ogr.sort();
    EXPECT_EQ(ogr.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << error.toStdString();
}

// ---- two workplaces running the windows' own saves on one folder ----

namespace {

QString saverPath()
{
    return QString::fromLocal8Bit(qgetenv("SKLAD_WINDOW_SAVER"));
}

// Starts a program of the tests with `args`.
void start(QProcess& p, const QString& program, const QStringList& args)
{
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    ASSERT_TRUE(p.waitForStarted());
}

// Waits for a program started by start(); it must end normally with status 0.
// Returns its standard output.
QString finish(QProcess& p, const char* who)
{
    const bool ended = p.waitForFinished(280000);
    if (!ended)
        p.kill();
    EXPECT_TRUE(ended) << who << " did not end";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << who;
    EXPECT_EQ(p.exitCode(), 0) << who << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Writes the tables of another system that the race needs, then runs both
// workplaces of it at once.
void race(const QString& name, const QString& folder, int count)
{
    ASSERT_FALSE(saverPath().isEmpty()) << "SKLAD_WINDOW_SAVER is not set";
    const QStringList args{QStringLiteral("race"), name, folder, QString::number(count)};
    const sklad::testing::Run first = sklad::testing::run(saverPath(), args + QStringList{QStringLiteral("0")});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    QProcess workplaces[2];
    for (int w = 0; w < 2; ++w)
        start(workplaces[w], saverPath(), args + QStringList{QString::number(w + 1)});
    for (QProcess& w : workplaces)
        finish(w, "a workplace");
}

// The records of a table file as they are stored, deleted ones included.
struct Stored {
    bool deleted;
    QString name;
    QString quantity;
};

std::vector<Stored> storedRecords(Kind kind, const QString& path)
{
    auto file = dbf::File::open(path);
    const int name = file->fieldIndex(QStringLiteral("NCHTO"));
    const int quantity = file->fieldIndex(quantityField(kind));
    std::vector<Stored> records;
    for (quint32 i = 0; i < file->recordCount(); ++i) {
        const char* rec = file->record(i);
        records.push_back({dbf::File::isDeleted(rec), file->text(rec, name), forms::text(file->value(rec, quantity))});
    }
    return records;
}

// "NCHTO|quantity" of the records that are not deleted, sorted, as dbfread
// and ogrinfo must read them too.
QStringList liveRows(const std::vector<Stored>& records)
{
    QStringList rows;
    for (const Stored& r : records)
        if (!r.deleted)
            rows << r.name + u'|' + r.quantity;
    rows.sort();
    return rows;
}

// dbfread and ogrinfo read the `live` rows; dbfread reads `records` as the
// header's record count.
void expectOthersRead(Kind kind, const QString& path, const QStringList& live, qint64 records)
{
    QString error;
    QStringList rows = dbfreadRows(kind, path, &error);
    ASSERT_FALSE(rows.isEmpty()) << error.toStdString();
    EXPECT_EQ(rows.takeFirst(), QString::number(records)) << "records in the header";
    rows.sort();
    EXPECT_EQ(rows.join(u'\n').toStdString(), live.join(u'\n').toStdString()) << "dbfread";
    QStringList ogr = ogrRows(kind, path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ogr.sort();
    EXPECT_EQ(ogr.join(u'\n').toStdString(), live.join(u'\n').toStdString()) << "ogrinfo";
}

}  // namespace

// Two receipt windows each saving 500 times 1 unit of one product, under one
// delivery note, date and storekeeper, from the moment both start (the
// receipts table made by whichever comes first): one receipt of 1,000.
TEST(TwoWorkplaces, ReceiptSavesOfOneKeyAddUpToEveryUnit)
{
    sklad::testing::DataFolder folder;
    constexpr int saves = 500;
    race(QStringLiteral("receipts"), folder.path(), saves);
    if (::testing::Test::HasFailure())
        return;
    const QString path = folder.file(tableFile(Kind::Receipts));
    const std::vector<Stored> records = storedRecords(Kind::Receipts, path);
    const QStringList live = liveRows(records);
    EXPECT_EQ(live.join(u'\n').toStdString(), (productName(0) + QStringLiteral("|1000")).toStdString());
    expectOthersRead(Kind::Receipts, path, live, qint64(records.size()));
}

// Two main windows saving the same products at the same moments, 20 new
// products a round for 50 rounds, the two starting each round together: one
// card per product, never a second one beside the other workplace's.
TEST(TwoWorkplaces, BalanceSavesOfTheSameNewProductsMakeOneCardEach)
{
    sklad::testing::DataFolder folder;
    constexpr int rounds = 50;
    race(QStringLiteral("new-cards"), folder.path(), rounds);
    if (::testing::Test::HasFailure())
        return;
    const QString path = folder.file(tableFile(Kind::Balances));
    const std::vector<Stored> records = storedRecords(Kind::Balances, path);
    std::map<QString, int> cards;
    for (const Stored& r : records) {
        EXPECT_FALSE(r.deleted) << r.name.toStdString();
        EXPECT_TRUE(r.quantity == u"1" || r.quantity == u"2")
            << r.name.toStdString() << " " << r.quantity.toStdString();
        ++cards[r.name];
    }
    int doubled = 0;
    for (const auto& [name, n] : cards)
        doubled += n > 1;
    EXPECT_EQ(doubled, 0) << "products with more than one card";
    EXPECT_EQ(cards.size(), size_t(rounds * 20));
    expectOthersRead(Kind::Balances, path, liveRows(records), qint64(records.size()));
}

// A main window saving five products 1,000 times while another workplace
// removes their cards, one at a time under the table's write lock, noting
// what each removed card held: a removed card never takes a quantity
// afterwards, so every deleted record holds what it held when it was
// removed; the last quantity saved of each product is in its one live card,
// unless that card was removed after the save.
TEST(TwoWorkplaces, ACardRemovedWhileASaveRunsIsNeverWrittenBackDeleted)
{
    ASSERT_FALSE(writerPath().isEmpty()) << "SKLAD_TABLE_WRITER is not set";
    ASSERT_FALSE(saverPath().isEmpty()) << "SKLAD_WINDOW_SAVER is not set";
    sklad::testing::DataFolder folder;
    constexpr int saves = 1000;
    constexpr int products = 5;
    const QStringList args{QStringLiteral("race"), QStringLiteral("removed-cards"), folder.path(),
                           QString::number(saves)};
    ASSERT_EQ(sklad::testing::run(saverPath(), args + QStringList{QStringLiteral("0")}).code, 0);
    const QString logPath = folder.file(QStringLiteral("removed.log"));
    QProcess remover, saver;
    start(remover, writerPath(),
          {QStringLiteral("remove"), QStringLiteral("balances"), folder.path(), QString::number(products), logPath});
    start(saver, saverPath(), args + QStringList{QStringLiteral("1")});
    const QString last = finish(saver, "the saver");
    finish(remover, "the remover");
    if (::testing::Test::HasFailure())
        return;

    // What the remover found in each card it removed.
    std::map<qint64, QString> removed;
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        EXPECT_TRUE(removed.emplace(parts[0].toLongLong(), QString::fromLatin1(parts[1])).second)
            << "record " << parts[0].toStdString() << " removed twice";
    }
    EXPECT_GE(removed.size(), size_t(10)) << "the remover hardly ran beside the saves";

    const QString path = folder.file(tableFile(Kind::Balances));
    const std::vector<Stored> records = storedRecords(Kind::Balances, path);
    std::map<QString, QString> liveCard;
    int writtenDeleted = 0;
    for (size_t r = 0; r < records.size(); ++r) {
        const Stored& card = records[r];
        if (!card.deleted) {
            EXPECT_TRUE(liveCard.emplace(card.name, card.quantity).second)
                << "a second card of " << card.name.toStdString();
            continue;
        }
        const auto found = removed.find(qint64(r));
        if (found == removed.end() || found->second != card.quantity) {
            if (++writtenDeleted <= 5)
                ADD_FAILURE() << "deleted record " << r << " holds " << card.quantity.toStdString()
                              << ", removed holding "
                              << (found == removed.end() ? std::string("(never removed)")
                                                         : found->second.toStdString());
        }
    }
    EXPECT_EQ(writtenDeleted, 0) << "deleted records that took a quantity after their removal";

    // The last save of each product: in its live card, or in a card removed
    // after it.
    const QStringList lines = last.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), products);
    for (const QString& line : lines) {
        const QString name = productName(line.section(u' ', 0, 0).toLongLong());
        const QString quantity = line.section(u' ', 1, 1);
        const auto live = liveCard.find(name);
        const bool inLiveCard = live != liveCard.end() && live->second == quantity;
        bool removedAfter = false;
        for (const auto& [r, held] : removed)
            removedAfter = removedAfter || (records[size_t(r)].name == name && held == quantity);
        EXPECT_TRUE(inLiveCard || removedAfter)
            << name.toStdString() << ": the last quantity " << quantity.toStdString()
            << " is in no live card and in no removed one";
    }
    expectOthersRead(Kind::Balances, path, liveRows(records), qint64(records.size()));
    std::printf("[ removed cards ] %zu cards removed during %d saves\n", removed.size(), saves);
}
