// Locks between programs on one data folder: a write takes a write lock and a
// read a shared one, each only for its moment; another program's lock held
// too long stops the operation with a Russian error naming the table, and
// nothing is written. Other xBase programs' record locks never stop a read.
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
    appendRecords(kind, path, records);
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

}  // namespace

namespace {

// Another program holding locks the way xBase programs take them (record
// locks, the append lock, the whole-file lock).
class XbaseLockHolder {
public:
    XbaseLockHolder(const QString& file, const QStringList& locks)
    {
        m_process.start(writerPath(), QStringList{QStringLiteral("xbase-lock"), file, QStringLiteral("30")} + locks);
        m_locked = m_process.waitForReadyRead(30000) && m_process.readAll().startsWith("locked");
    }
    ~XbaseLockHolder()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool locked() const { return m_locked; }

private:
    QProcess m_process;
    bool m_locked = false;
};

// A handovers table of another system: `records` records of products 0...
QString makeHandovers(const sklad::testing::DataFolder& folder, int records)
{
    const QString path = folder.file(QStringLiteral("ARA.DBF"));
    dbf::File::create(path, {dbf::field("CI", 'C', 2), dbf::field("NCHTO", 'C', 50), dbf::field("KOL", 'N', 10),
                             dbf::field("NAKL", 'N', 6), dbf::field("OCN", 'N', 12, 2)});
    auto file = dbf::File::open(path, true);
    for (int k = 0; k < records; ++k) {
        QByteArray rec = file->blankRecord();
        file->store(rec, 0, Value::text(QStringLiteral("01")));
        file->store(rec, 1, Value::text(productName(k)));
        file->store(rec, 2, Value::number(k + 1));
        file->store(rec, 3, Value::number(100 + k));
        file->store(rec, 4, Value::number(12.5));
        file->append(rec);
    }
    return path;
}

// Everything the windows read of a table: a query walked to its end, a table
// object's locate, and the file's records.
void readEverything(const QString& path, int records)
{
    Query q;
    q.setSql(QStringLiteral("Select * from ") + Query::quoted(path) + QStringLiteral(" where NCHTO like :p"));
    q.setParam(QStringLiteral("p"), Value::text(QStringLiteral("%ЧТО%")));
    q.open();
    EXPECT_EQ(q.recordCount(), records);
    int walked = 0;
    for (q.first(); !q.eof(); q.next())
        ++walked;
    EXPECT_EQ(walked, records);
    Table t;
    t.setTableName(path);
    t.open();
    EXPECT_TRUE(t.locate(QStringLiteral("NCHTO"), productName(records - 1)));
    auto file = dbf::File::open(path);
    EXPECT_EQ(file->recordCount(), quint32(records));
}

// Every kind of write, each on its own objects; returns the errors.
QStringList tryEveryWrite(const QString& path)
{
    QStringList errors;
    auto attempt = [&](const std::function<void()>& write) {
        try {
            write();
            errors << QString();
        } catch (const EngineError& e) {
            errors << e.message();
        }
    };
    const QString quantity = path.endsWith(u"OSGP.DBF") ? QStringLiteral("OST") : QStringLiteral("KOL");
    attempt([&] {
        Table t;
        t.setTableName(path);
        t.open();
        t.insert();
        t.fieldByName(QStringLiteral("NCHTO")).setText(productName(999));
        t.post();
    });
    attempt([&] {
        Table t;
        t.setTableName(path);
        t.open();
        t.edit();
        t.fieldByName(quantity).setText(QStringLiteral("77"));
        t.post();
    });
    attempt([&] {
        Query q;
        q.setSql(QStringLiteral("Select * from ") + Query::quoted(path));
        q.open();
        q.deleteRecord();
    });
    attempt([&] {
        auto file = dbf::File::open(path, true);
        const dbf::File::WriteLock held(*file);
    });
    return errors;
}

}  // namespace

// Beside another program that locks records the xBase way, reads go on at
// once, and writes wait for it and give up with "таблица занята другой
// программой", writing nothing; its append and whole-file locks hold off
// reads and writes alike. Both an xBase table of another system and our own.
TEST(Locks, XbaseRecordLocksLetReadsThroughAndHoldOffWrites)
{
    ASSERT_FALSE(writerPath().isEmpty()) << "SKLAD_TABLE_WRITER is not set";
    TimeoutScope timeout(200);
    for (const char* table : {"ARA.DBF", "OSGP.DBF"}) {
        SCOPED_TRACE(table);
        sklad::testing::DataFolder folder;
        const int records = 12000;  // more than one read's worth
        const QString path = QByteArray(table) == "ARA.DBF" ? makeHandovers(folder, records)
                                                            : makeTable(folder, Kind::Balances, records);
        const QByteArray before = bytesOf(path);
        {
            XbaseLockHolder holder(
                path, {QStringLiteral("record:1"), QStringLiteral("record:5"), QStringLiteral("record:11999")});
            ASSERT_TRUE(holder.locked());
            // A read that waited for the record locks would give up after
            // the short wait with an error.
            readEverything(path, records);
            for (const QString& error : tryEveryWrite(path)) {
                EXPECT_TRUE(error.contains(QString::fromLatin1(table))
                            && error.contains(QStringLiteral("занята другой программой")))
                    << error.toStdString();
            }
            EXPECT_EQ(bytesOf(path), before) << "a write went through another program's record lock";
        }
        for (const char* lock : {"header", "file"}) {
            SCOPED_TRACE(lock);
            XbaseLockHolder holder(path, {QString::fromLatin1(lock)});
            ASSERT_TRUE(holder.locked());
            try {
                readEverything(path, records);
                ADD_FAILURE() << "read through another program's " << lock << " lock";
            } catch (const EngineError& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("занята другой программой, прочитать её не удалось")))
                    << e.what();
            }
            for (const QString& error : tryEveryWrite(path))
                EXPECT_TRUE(error.contains(QStringLiteral("занята другой программой"))) << error.toStdString();
            EXPECT_EQ(bytesOf(path), before);
        }
        // With the other program gone, every write goes through, and other
        // readers agree with what was written.
        const QStringList errors = tryEveryWrite(path);
        EXPECT_EQ(errors, QStringList(4, QString()));
        auto file = dbf::File::open(path);
        EXPECT_EQ(file->recordCount(), quint32(records + 1));
        if (QByteArray(table) == "OSGP.DBF") {
            QString error;
            const QStringList rows = dbfreadRows(Kind::Balances, path, &error);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(rows.size(), records + 1);  // the count line, one record deleted, one added
            EXPECT_EQ(ogrRows(Kind::Balances, path, &error).size(), records) << error.toStdString();
        }
    }
}

// While we write, an xBase program can take none of its locks; our reads
// and writes leave no lock behind.
TEST(Locks, OurWritesKeepXbaseProgramsOut)
{
    sklad::testing::DataFolder folder;
    const QString path = makeHandovers(folder, 3);
    const QStringList xbaseLocks{QStringLiteral("record:2"), QStringLiteral("header"), QStringLiteral("file")};
    {
        auto file = dbf::File::open(path, true);
        const dbf::File::WriteLock held(*file);
        for (const QString& lock : xbaseLocks)
            EXPECT_EQ(runWriter({QStringLiteral("trylock"), path, lock}), 3) << lock.toStdString();
        // Reads and writes inside the write lock keep it.
        readEverything(path, 3);
        QByteArray rec(file->record(0), file->recordLength());
        file->rewrite(0, rec);
        file->append(rec);
        for (const QString& lock : xbaseLocks)
            EXPECT_EQ(runWriter({QStringLiteral("trylock"), path, lock}), 3) << lock.toStdString();
    }
    for (const QString& lock : xbaseLocks)
        EXPECT_EQ(runWriter({QStringLiteral("trylock"), path, lock}), 0) << lock.toStdString();
    EXPECT_TRUE(othersCanLock(path));
}
