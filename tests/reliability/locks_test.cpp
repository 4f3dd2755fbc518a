// Locks between programs on one data folder: a write takes a write lock and a
// read a shared one, each only for its moment; another program's lock held
// too long stops the operation with a Russian error naming the table, and
// nothing is written.
#include "support.h"

#include "data/dbf.h"
#include "data/dbf_lock.h"
#include "data/errors.h"
#include "data/query.h"
#include "support/testing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <functional>

using namespace sklad;
using namespace sklad::reliability;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Another program holding a lock on a whole table file.
class LockHolder {
public:
    LockHolder(const QString& file, bool shared, int seconds = 20)
    {
        QStringList args{QStringLiteral("lock"), file, QString::number(seconds)};
        if (shared)
            args << QStringLiteral("shared");
        m_process.start(writerPath(), args);
        m_locked = m_process.waitForReadyRead(30000) && m_process.readAll().startsWith("locked");
    }
    ~LockHolder() { release(); }
    bool locked() const { return m_locked; }
    void release()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
    bool m_locked = false;
};

// Whether another program could take a write lock on the file right now.
bool othersCanLock(const QString& file)
{
    return runWriter({QStringLiteral("trylock"), file}) == 0;
}

void fill(Dataset& t, Kind kind, qint64 n)
{
    const QStringList names = fieldNames(kind);
    const QStringList texts = expectedTexts(kind, n);
    for (int i = 0; i < names.size(); ++i)
        t.fieldByName(names[i]).setText(texts[i]);
}

// A table of the kind with `records` records, written the way the saves do.
QString makeTable(const sklad::testing::DataFolder& folder, Kind kind, int records)
{
    Query create;
    create.setSql(createStatement(kind));
    create.execSql();
    const QString path = folder.file(tableFile(kind));
    auto file = dbf::File::open(path, true);
    QByteArray all;
    for (int k = 0; k < records; ++k) {
        QByteArray rec = file->blankRecord();
        const QStringList texts = expectedTexts(kind, k);
        for (int i = 0; i < texts.size(); ++i)
            file->store(rec, file->fieldIndex(fieldNames(kind)[i]), Value::text(texts[i]));
        all += rec;
    }
    if (records > 0)
        file->appendRecords(all);
    return path;
}

class TimeoutScope {
public:
    explicit TimeoutScope(int ms) { dbf::Lock::setTimeoutMs(ms); }
    ~TimeoutScope() { dbf::Lock::setTimeoutMs(3000); }
};

struct WriteCase {
    const char* name;
    Kind kind;
    // Opens what the operation needs (before the other program locks).
    std::function<std::unique_ptr<Dataset>(const QString& path)> prepare;
    // The write itself.
    std::function<void(Dataset&)> write;
};

std::unique_ptr<Dataset> tableOn(const QString& path)
{
    auto t = std::make_unique<Table>();
    t->setTableName(path);
    t->open();
    return t;
}

std::unique_ptr<Dataset> queryOn(const QString& path)
{
    auto q = std::make_unique<Query>();
    q->setSql(QStringLiteral("Select * from ") + Query::quoted(path) + QStringLiteral(" where NCHTO=:n"));
    q->setParam(QStringLiteral("n"), Value::text(productName(1)));
    q->open();
    return q;
}

const WriteCase writeCases[] = {
    {"receipt append", Kind::Receipts, tableOn,
     [](Dataset& t) {
         t.insert();
         fill(t, Kind::Receipts, 3);
         t.post();
     }},
    {"card overwrite", Kind::Balances, tableOn,
     [](Dataset& t) {
         ASSERT_TRUE(static_cast<Table&>(t).locate(QStringLiteral("NCHTO"), productName(1)));
         t.edit();
         t.fieldByName(QStringLiteral("OST")).setText(QStringLiteral("17"));
         t.post();
     }},
    {"live query edit", Kind::Receipts, queryOn,
     [](Dataset& q) {
         q.edit();
         q.fieldByName(QStringLiteral("NKOL")).setText(QStringLiteral("5"));
         q.post();
     }},
    {"card removal", Kind::Balances, queryOn, [](Dataset& q) { q.deleteRecord(); }},
};

TEST(Locks, AnotherProgramsWriteLockStopsEveryWriteAndNothingIsWritten)
{
    ASSERT_FALSE(writerPath().isEmpty()) << "SKLAD_TABLE_WRITER is not set";
    bool first = true;
    for (const WriteCase& c : writeCases) {
        SCOPED_TRACE(c.name);
        sklad::testing::DataFolder folder;
        const QString path = makeTable(folder, c.kind, 3);
        std::unique_ptr<Dataset> ds = c.prepare(path);
        const QByteArray before = bytesOf(path);
        // The first case waits the full three seconds; the others wait less.
        TimeoutScope timeout(first ? 3000 : 400);
        LockHolder holder(path, false);
        ASSERT_TRUE(holder.locked());
        QElapsedTimer waited;
        waited.start();
        try {
            c.write(*ds);
            ADD_FAILURE() << "wrote through another program's write lock";
        } catch (const EngineError& e) {
            EXPECT_TRUE(e.message().contains(tableFile(c.kind))) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("занята другой программой"))) << e.what();
        }
        if (first) {
            EXPECT_GE(waited.elapsed(), 2900) << "gave up before waiting about three seconds";
        }
        first = false;
        EXPECT_EQ(bytesOf(path), before) << "the table changed";

        // Once the other program lets go, the same operation goes through.
        holder.release();
        ds = c.prepare(path);
        c.write(*ds);
        EXPECT_NE(bytesOf(path), before);
        auto file = dbf::File::open(path);
        EXPECT_EQ(rawHeader(path).whole, qint64(file->recordCount()));
    }
}

TEST(Locks, AnotherProgramsWriteLockStopsReadsWithAnErrorNamingTheTable)
{
    sklad::testing::DataFolder folder;
    // More than one read's worth of records (reads go in 1 MiB pieces).
    const QString path = makeTable(folder, Kind::Balances, 12000);
    Query open;
    open.setSql(QStringLiteral("Select * from 'OSGP.DBF'"));
    open.open();
    TimeoutScope timeout(400);
    LockHolder holder(path, false);
    ASSERT_TRUE(holder.locked());

    auto expectReadRefused = [&](const char* what, const std::function<void()>& read) {
        SCOPED_TRACE(what);
        try {
            read();
            ADD_FAILURE() << "read through another program's write lock";
        } catch (const EngineError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("OSGP.DBF"))) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("прочитать её не удалось"))) << e.what();
        }
    };
    expectReadRefused("a new query", [] {
        Query q;
        q.setSql(QStringLiteral("Select NCHTO from 'OSGP.DBF'"));
        q.open();
    });
    expectReadRefused("records of an open result not read yet", [&] { open.setRecNo(11990); });
    holder.release();
    open.setRecNo(11990);
    EXPECT_EQ(open.fieldByName(QStringLiteral("NCHTO")).asString(), productName(11989));
}

TEST(Locks, AReadingProgramHoldsOffWritesButNotReads)
{
    sklad::testing::DataFolder folder;
    const QString path = makeTable(folder, Kind::Receipts, 3);
    Table t;
    t.setTableName(path);
    t.open();
    TimeoutScope timeout(400);
    LockHolder holder(path, true);
    ASSERT_TRUE(holder.locked());
    Query q;
    q.setSql(QStringLiteral("Select * from 'Prin.dbf'"));
    q.open();
    EXPECT_EQ(q.recordCount(), 3);
    t.insert();
    fill(t, Kind::Receipts, 3);
    EXPECT_THROW(t.post(), EngineError);
    holder.release();
    t.post();
    EXPECT_EQ(dbf::File::open(path)->recordCount(), 4u);
}

TEST(Locks, NoLockIsHeldWhileAResultMerelyStaysOpen)
{
    sklad::testing::DataFolder folder;
    const QString path = makeTable(folder, Kind::Receipts, 3);
    Query q;
    q.setSql(QStringLiteral("Select * from 'Prin.dbf' where NKL>=1"));
    q.open();
    q.next();
    EXPECT_TRUE(othersCanLock(path)) << "an open result";
    q.edit();
    q.fieldByName(QStringLiteral("NKOL")).setText(QStringLiteral("9"));
    EXPECT_TRUE(othersCanLock(path)) << "a record in edit mode";
    q.post();
    EXPECT_TRUE(othersCanLock(path)) << "after a post";
    Table t;
    t.setTableName(path);
    t.open();
    t.insert();
    fill(t, Kind::Receipts, 3);
    t.post();
    EXPECT_TRUE(othersCanLock(path)) << "a table after an append";
    EXPECT_TRUE(t.locate(QStringLiteral("NCHTO"), productName(3)));
    EXPECT_TRUE(othersCanLock(path)) << "a table after a locate";
}

} // namespace
