// A save killed at a random moment (SIGKILL) must leave a table that our
// engine, python3-dbfread and GDAL all read, with every record that was
// posted before the kill present and whole.
#include "support.h"

#include "data/dbf.h"
#include "data/query.h"
#include "support/testing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <map>
#include <random>
#include <set>

#include <signal.h>

using namespace sklad;
using namespace sklad::reliability;

namespace {

constexpr int kKillsPerTable = 12;
constexpr int kRecordsPerSave = 5000;

struct Progress {
    qint64 lastPosted = -1;   // the highest record number whose post returned
    std::set<qint64> edited;  // cards whose overwrite was posted
};

Progress readProgress(const QString& path)
{
    Progress p;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return p;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("e "))
            p.edited.insert(line.mid(2).toLongLong());
        else if (!line.isEmpty())
            p.lastPosted = std::max(p.lastPosted, line.toLongLong());
    }
    return p;
}

qint64 lineCount(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().count('\n');
}

// How often a kill left the two states of an unfinished append.
int g_beyondCount = 0;
int g_countedDeleted = 0;
// The counted records marked deleted that earlier kills left in each table:
// a save goes on after them, so they add up until the table is made anew.
std::map<QString, qint64> g_deletedBefore;

// Checks the table after a kill; returns the number of records checked.
qint64 checkTable(Kind kind, const QString& path, const Progress& progress)
{
    const QStringList names = fieldNames(kind);
    const int quantity = int(names.indexOf(quantityField(kind)));

    // The header counts exactly the whole records, and nothing follows them
    // but the end-of-file byte. The one exception is a kill right after the
    // first write of an append: then the file holds one whole record more,
    // still marked deleted, which no reader shows and the next append writes
    // over. A kill after the count leaves a counted record marked deleted.
    const RawHeader h = rawHeader(path);
    EXPECT_TRUE(h.ok);
    EXPECT_TRUE(h.whole == h.count || h.whole == qint64(h.count) + 1)
        << "count " << h.count << ", whole records " << h.whole;
    EXPECT_LE(h.tail, 1) << "a record half written at the end";
    qint64 deleted = 0;
    {
        auto file = dbf::File::open(path);
        for (quint32 i = 0; i < file->recordCount(); ++i)
            deleted += dbf::File::isDeleted(file->record(i)) ? 1 : 0;
        if (h.whole > h.count) {
            QFile raw(path);
            EXPECT_TRUE(raw.open(QIODevice::ReadOnly));
            raw.seek(h.headerLength + qint64(h.count) * h.recordLength);
            EXPECT_EQ(raw.read(1), QByteArray("*")) << "the record beyond the count is not marked deleted";
        }
    }
    qint64& before = g_deletedBefore[path];
    EXPECT_LE(deleted - before, 1) << "more than one record of an unfinished append";
    g_beyondCount += h.whole > h.count ? 1 : 0;
    g_countedDeleted += int(deleted - before);
    before = deleted;
    const qint64 live = qint64(h.count) - deleted;
    EXPECT_GT(live, progress.lastPosted) << "a posted record is missing";

    auto expected = [&](qint64 k) {
        QStringList want = expectedTexts(kind, k);
        return want;
    };
    auto quantityMatches = [&](qint64 k, const QString& got) {
        const QString plain = expected(k)[quantity];
        if (kind != Kind::Balances)
            return got == plain;
        if (progress.edited.count(k))
            return got == editedQuantity(k);
        return got == plain || got == editedQuantity(k);  // an overwrite whose post did not return
    };

    // Our engine, through a query as every window reads.
    Query q;
    q.setSql(QStringLiteral("Select * from ") + Query::quoted(path));
    q.open();
    EXPECT_EQ(q.recordCount(), live);
    qint64 k = 0;
    int failures = 0;
    for (; !q.eof() && failures < 5; q.next(), ++k) {
        const QStringList want = expected(k);
        for (int i = 0; i < names.size(); ++i) {
            const QString got = q.fieldByName(names[i]).asString();
            const bool ok = i == quantity ? quantityMatches(k, got) : got == want[i];
            if (!ok) {
                ADD_FAILURE() << "record " << k << " field " << names[i].toStdString() << ": " << got.toStdString()
                              << " instead of " << want[i].toStdString();
                ++failures;
            }
        }
    }
    EXPECT_EQ(k, live);

    // python3-dbfread and GDAL's ogrinfo.
    QString error;
    QStringList rows = dbfreadRows(kind, path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    if (!rows.isEmpty()) {
        EXPECT_EQ(rows.takeFirst().toLongLong(), qint64(h.count)) << "dbfread's record count";
        EXPECT_EQ(rows.size(), live);
        for (qint64 r = 0; r < rows.size() && r < 100000; ++r) {
            const QString name = rows[r].section(u'|', 0, 0);
            const QString qty = rows[r].section(u'|', 1);
            if (name != productName(r) || !quantityMatches(r, qty)) {
                ADD_FAILURE() << "dbfread record " << r << ": " << rows[r].toStdString();
                break;
            }
        }
    }
    const QStringList features = ogrRows(kind, path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(features.size(), live) << "ogrinfo's features";
    for (qint64 r = 0; r < features.size(); ++r) {
        const QString name = features[r].section(u'|', 0, 0);
        const QString qty = features[r].section(u'|', 1);
        if (name != productName(r) || !quantityMatches(r, qty)) {
            ADD_FAILURE() << "ogrinfo feature " << r << ": " << features[r].toStdString();
            break;
        }
    }
    return live;
}

struct CrashCase {
    const char* name;      // the test's name
    const char* argument;  // the kind as the helper program takes it
    Kind kind;
    const char* program;  // the environment variable naming the helper
    bool freshTable;      // every save starts on a new table
};

QString programOf(const CrashCase& c)
{
    return QString::fromLocal8Bit(qgetenv(c.program));
}

class CrashDuringSave : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashDuringSave, KilledWriterLeavesEveryPostedRecordWhole)
{
    const CrashCase& c = GetParam();
    const QString program = programOf(c);
    ASSERT_FALSE(program.isEmpty()) << c.program << " is not set";
    sklad::testing::DataFolder folder;
    const Kind kind = c.kind;
    const QString path = folder.file(tableFile(kind));
    const QString progressPath = folder.file(QStringLiteral("progress.txt"));
    std::mt19937 random(20240315u + unsigned(kind));

    int kills = 0;
    qint64 checked = 0;
    for (int attempt = 0; kills < kKillsPerTable && attempt < 3 * kKillsPerTable; ++attempt) {
        QFile::remove(progressPath);
        // Every third save starts a new table; the others go on with the
        // records the killed ones left.
        if (kills % 3 == 0 || c.freshTable) {
            QFile::remove(path);
            g_deletedBefore.erase(path);
        }
        // The first kills come early (while the table is created and opened),
        // the rest after a random number of posted records.
        const qint64 target = kills < 2 ? 0 : qint64(random() % kRecordsPerSave);
        const int delayUs = int(random() % (kills < 2 ? 30000 : 2000));
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(program, {QStringLiteral("crash"), QString::fromLatin1(c.argument), folder.path(),
                               QString::number(kRecordsPerSave), progressPath});
        ASSERT_TRUE(writer.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        while (lineCount(progressPath) < target && writer.state() == QProcess::Running && waited.elapsed() < 60000)
            QThread::usleep(200);
        QThread::usleep(static_cast<unsigned long>(delayUs));
        if (writer.state() == QProcess::Running) {
            ::kill(pid_t(writer.processId()), SIGKILL);
            ++kills;
        }
        writer.waitForFinished();
        if (writer.exitStatus() == QProcess::NormalExit) {
            ASSERT_EQ(writer.exitCode(), 0) << "the writer failed on its own";
        }
        if (!QFile::exists(path))
            continue;  // killed before the table existed
        checked += checkTable(kind, path, readProgress(progressPath));
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_EQ(kills, kKillsPerTable);

    // A save after the last kill goes on from the records there, writing over
    // a record whose count never made it into the header.
    QFile::remove(progressPath);
    if (c.freshTable) {
        QFile::remove(path);
        g_deletedBefore.erase(path);
    }
    QProcess last;
    last.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    last.start(program, {QStringLiteral("crash"), QString::fromLatin1(c.argument), folder.path(), QStringLiteral("20"),
                         progressPath});
    ASSERT_TRUE(last.waitForFinished(120000));
    ASSERT_EQ(last.exitCode(), 0);
    EXPECT_EQ(rawHeader(path).whole, qint64(rawHeader(path).count));
    checked += checkTable(kind, path, readProgress(progressPath));
    std::printf("[ %s ] kills survived: %d, records checked: %lld; unfinished appends left beyond the count: %d, "
                "counted but still marked deleted: %d\n",
                c.name, kills, qlonglong(checked), g_beyondCount, g_countedDeleted);
}

// The same, deterministic: the writer is killed just before and just after
// each of its writes in turn (a preloaded library counts its pwrite calls),
// through the table's creation, appends and one card overwrite.
TEST(KillAtEveryWrite, SaveStoppedBeforeOrAfterAnyWriteLeavesAReadableTable)
{
    ASSERT_FALSE(writerPath().isEmpty() || shimPath().isEmpty()) << "SKLAD_TABLE_WRITER or SKLAD_KILL_SHIM is not set";
    struct Case {
        const char* name;
        Kind kind;
        int records;
        int writes;  // enough to pass the last write of the save
    };
    const Case cases[] = {{"receipts", Kind::Receipts, 3, 12}, {"balances", Kind::Balances, 9, 32}};
    int stops = 0;
    for (const Case& c : cases) {
        for (int n = 1; n <= c.writes; ++n) {
            for (const char* when : {"SKLAD_KILL_BEFORE_WRITE", "SKLAD_KILL_AFTER_WRITE"}) {
                SCOPED_TRACE(std::string(c.name) + " " + when + "=" + std::to_string(n));
                sklad::testing::DataFolder folder;
                const QString path = folder.file(tableFile(c.kind));
                const QString progressPath = folder.file(QStringLiteral("progress.txt"));
                QProcess writer;
                writer.setProcessEnvironment(withShim({{QString::fromLatin1(when), QString::number(n)}}));
                writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                writer.start(writerPath(), {QStringLiteral("crash"), QString::fromLatin1(c.name), folder.path(),
                                            QString::number(c.records), progressPath});
                ASSERT_TRUE(writer.waitForFinished(60000));
                const bool killed = writer.exitStatus() == QProcess::CrashExit;
                if (!killed) {
                    ASSERT_EQ(writer.exitCode(), 0) << "the writer failed on its own";
                    EXPECT_EQ(readProgress(progressPath).lastPosted, c.records - 1);
                    continue;
                }
                ++stops;
                if (!QFile::exists(path)) {
                    EXPECT_EQ(readProgress(progressPath).lastPosted, -1);
                    continue;
                }
                checkTable(c.kind, path, readProgress(progressPath));
                if (::testing::Test::HasFailure())
                    return;
                // The next save goes on from what the killed one left.
                if (std::string(when) == "SKLAD_KILL_AFTER_WRITE") {
                    ASSERT_EQ(runWriter({QStringLiteral("crash"), QString::fromLatin1(c.name), folder.path(),
                                         QStringLiteral("2"), progressPath}),
                              0);
                    const RawHeader h = rawHeader(path);
                    EXPECT_EQ(h.whole, qint64(h.count));
                    checkTable(c.kind, path, readProgress(progressPath));
                }
            }
        }
    }
    std::printf("[ every write ] saves stopped: %d\n", stops);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, CrashDuringSave,
    ::testing::Values(CrashCase{"balances", "balances", Kind::Balances, "SKLAD_TABLE_WRITER", false},
                      CrashCase{"receipts", "receipts", Kind::Receipts, "SKLAD_TABLE_WRITER", false},
                      CrashCase{"receipt_window", "receipt-window", Kind::ReceiptWindow, "SKLAD_WINDOW_SAVER", true},
                      CrashCase{"balance_window", "balance-window", Kind::BalanceWindow, "SKLAD_WINDOW_SAVER", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
