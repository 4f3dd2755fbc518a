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
    reader.start(writerPath(), {QStringLiteral("read"), QStringLiteral("receipts"), folder.path(),
                                QStringLiteral("600"), stop});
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
    const QStringList seen = QString::fromUtf8(reader.readAllStandardOutput()).simplified().split(u' ', Qt::SkipEmptyParts);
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

} // namespace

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

} // namespace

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
    EXPECT_EQ(ogrRows(Kind::Receipts, path, &error).join(u'\n').toStdString(), record.toStdString()) << error.toStdString();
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
