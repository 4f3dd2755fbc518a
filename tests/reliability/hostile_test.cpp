// Hostile surroundings: a read-only data folder, a table replaced by a
// directory, a table cut short or extended by another program while it is
// read, a full disk. Each ends the operation with a Russian error naming the
// table; the tables that were there stay readable and nothing stored is lost.
#include "support.h"

#include "data/dbf.h"
#include "data/errors.h"
#include "data/query.h"
#include "data/value.h"
#include "support/testing.h"

#include <QProcess>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

#include <sys/mount.h>
#include <unistd.h>

using namespace sklad;
using namespace sklad::reliability;

namespace {

// A tmpfs of `size` mounted on a folder for the test's life (root only).
class SmallDisk {
public:
    SmallDisk(const QString& folder, const QByteArray& size) : m_folder(QFile::encodeName(folder))
    {
        if (::geteuid() != 0)
            return;
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, ("size=" + size).constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    bool grow(const QByteArray& size)
    {
        return ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT, ("size=" + size).constData()) == 0;
    }
    bool makeReadOnly()
    {
        return ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

bool isRussian(const QString& text)
{
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]{4,}"));
    return text.contains(cyrillic);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Appends records k = from .. to-1 through a table object, the way the saves
// do; returns the error that stopped it (empty when all went in).
QString save(Kind kind, const QString& path, qint64 from, qint64 to)
{
    try {
        Table t;
        t.setTableName(path);
        t.open();
        const QStringList names = fieldNames(kind);
        for (qint64 k = from; k < to; ++k) {
            t.insert();
            const QStringList texts = expectedTexts(kind, k);
            for (int i = 0; i < names.size(); ++i)
                t.fieldByName(names[i]).setText(texts[i]);
            t.post();
        }
    } catch (const EngineError& e) {
        return e.message();
    }
    return QString();
}

void create(Kind kind)
{
    Query q;
    q.setSql(createStatement(kind));
    q.execSql();
}

// Every record of the table is record k of records.h, and there are `count`.
void expectIntact(Kind kind, const QString& path, qint64 count)
{
    const RawHeader h = rawHeader(path);
    EXPECT_EQ(h.whole, qint64(h.count)) << "count and file disagree";
    EXPECT_LE(h.tail, 1);
    Query q;
    q.setSql(QStringLiteral("Select * from ") + Query::quoted(path));
    q.open();
    EXPECT_EQ(q.recordCount(), count);
    const QStringList names = fieldNames(kind);
    qint64 k = 0;
    for (; !q.eof(); q.next(), ++k) {
        const QStringList want = expectedTexts(kind, k);
        for (int i = 0; i < names.size(); ++i)
            if (q.fieldByName(names[i]).asString() != want[i]) {
                ADD_FAILURE() << "record " << k << " field " << names[i].toStdString() << " changed";
                return;
            }
    }
    EXPECT_EQ(k, count);
}

template <typename F> QString engineError(F&& operation)
{
    try {
        operation();
    } catch (const EngineError& e) {
        return e.message();
    }
    return QString();
}

TEST(Hostile, ReadOnlyDataFolder)
{
    sklad::testing::DataFolder folder;
    SmallDisk disk(folder.path(), "1m");
    if (::geteuid() == 0 && !disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    create(Kind::Balances);
    const QString balances = folder.file(QStringLiteral("OSGP.DBF"));
    ASSERT_EQ(save(Kind::Balances, balances, 0, 5), QString());
    const QByteArray before = bytesOf(balances);
    if (disk.mounted()) {
        ASSERT_TRUE(disk.makeReadOnly());
    } else {
        QFile::setPermissions(balances, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
    }

    const QString created = engineError([] { create(Kind::Receipts); });
    EXPECT_TRUE(isRussian(created) && created.contains(QStringLiteral("Prin.dbf"))) << created.toStdString();
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("Prin.dbf"))));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "a file was left behind";

    const QString appended = save(Kind::Balances, balances, 5, 6);
    EXPECT_TRUE(isRussian(appended) && appended.contains(QStringLiteral("OSGP.DBF"))) << appended.toStdString();
    const QString edited = engineError([&] {
        Query q;
        q.setSql(QStringLiteral("Select * from 'OSGP.DBF'"));
        q.open();
        q.edit();
        q.fieldByName(QStringLiteral("OST")).setText(QStringLiteral("1"));
        q.post();
    });
    EXPECT_TRUE(isRussian(edited) && edited.contains(QStringLiteral("OSGP.DBF"))) << edited.toStdString();

    EXPECT_EQ(bytesOf(balances), before);
    expectIntact(Kind::Balances, balances, 5);
    std::printf("[ read-only folder ] create: %s\n  append: %s\n  edit: %s\n", qPrintable(created),
                qPrintable(appended), qPrintable(edited));
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(Hostile, TableReplacedByADirectory)
{
    sklad::testing::DataFolder folder;
    create(Kind::Receipts);
    const QString receipts = folder.file(QStringLiteral("Prin.dbf"));
    ASSERT_EQ(save(Kind::Receipts, receipts, 0, 3), QString());
    ASSERT_TRUE(QDir().mkdir(folder.file(QStringLiteral("OSGP.DBF"))));

    const QString selected = engineError([] {
        Query q;
        q.setSql(QStringLiteral("Select * from 'OSGP.DBF'"));
        q.open();
    });
    EXPECT_TRUE(isRussian(selected) && selected.contains(QStringLiteral("OSGP.DBF"))) << selected.toStdString();
    const QString opened = save(Kind::Balances, folder.file(QStringLiteral("OSGP.DBF")), 0, 1);
    EXPECT_TRUE(isRussian(opened) && opened.contains(QStringLiteral("OSGP.DBF"))) << opened.toStdString();
    const QString created = engineError([] { create(Kind::Balances); });
    EXPECT_TRUE(isRussian(created) && created.contains(QStringLiteral("OSGP.DBF"))) << created.toStdString();
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("OSGP.DBF"))).isDir());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "a file was left behind";

    // A table replaced by a directory while a result on it stays open.
    Query q;
    q.setSql(QStringLiteral("Select * from 'Prin.dbf'"));
    q.open();
    ASSERT_TRUE(QFile::rename(receipts, folder.file(QStringLiteral("moved.dbf"))));
    ASSERT_TRUE(QDir().mkdir(receipts));
    const QString reopened = engineError([&] { q.first(); });
    EXPECT_TRUE(isRussian(reopened) && reopened.contains(QStringLiteral("Prin.dbf"))) << reopened.toStdString();
    ASSERT_TRUE(QDir().rmdir(receipts));
    ASSERT_TRUE(QFile::rename(folder.file(QStringLiteral("moved.dbf")), receipts));
    expectIntact(Kind::Receipts, receipts, 3);
    std::printf("[ directory ] select: %s\n  save: %s\n  create: %s\n  open result: %s\n", qPrintable(selected),
                qPrintable(opened), qPrintable(created), qPrintable(reopened));
}

struct Change {
    const char* name;
    // What the other program does to the file (header length, record length).
    std::function<void(QFile&, int, int)> apply;
    qint64 remaining;  // whole records a fresh read finds; -1: the file is refused
    // A save is refused: the header counts other whole records than the
    // file holds (records readers that read to the end would show).
    bool saveRefused = false;
};

constexpr qint64 kRecords = 12000;  // more than one read's worth

TEST(Hostile, TableCutShortOrExtendedWhileARecordWalkIsUnderWay)
{
    const Change changes[] = {
        {"cut to half", [](QFile& f, int h, int r) { f.resize(h + qint64(r) * kRecords / 2); }, kRecords / 2, true},
        {"cut inside a record", [](QFile& f, int h, int r) { f.resize(h + qint64(r) * 7000 + r / 2); }, 7000, true},
        {"cut inside its last record", [](QFile& f, int h, int r) { f.resize(h + qint64(r) * (kRecords - 1) + r / 2); },
         kRecords - 1},
        {"cut into the header", [](QFile& f, int, int) { f.resize(20); }, -1},
        {"cut to nothing", [](QFile& f, int, int) { f.resize(0); }, -1},
        {"extended with stray bytes",
         [](QFile& f, int, int) {
             f.seek(f.size());
             f.write(QByteArray(1000, '\x7f'));
         },
         kRecords, true},
        {"extended by a record and its count",
         [](QFile& f, int h, int r) {
             // Another program copies the first record to the end and counts it.
             f.seek(h);
             const QByteArray first = f.read(r);
             f.seek(h + qint64(r) * kRecords);
             f.write(first + '\x1a');
             f.seek(4);
             const quint32 n = kRecords + 1;
             const char count[4] = {char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff), char(n >> 24)};
             f.write(count, 4);
         },
         kRecords + 1},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        sklad::testing::DataFolder folder;
        create(Kind::Balances);
        const QString path = folder.file(QStringLiteral("OSGP.DBF"));
        appendRecords(Kind::Balances, path, kRecords);
        const RawHeader h = rawHeader(path);

        // A window walks the records; another program changes the file.
        Query q;
        q.setSql(QStringLiteral("Select NCHTO, OST from 'OSGP.DBF'"));
        q.open();
        for (int i = 0; i < 100; ++i)
            q.next();
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            c.apply(f, h.headerLength, h.recordLength);
        }
        qint64 k = 100;
        const QString walk = engineError([&] {
            for (; !q.eof(); q.next(), ++k)
                if (q.fieldByName(QStringLiteral("NCHTO")).asString() != productName(k % kRecords)) {
                    ADD_FAILURE() << "record " << k << " read torn";
                    break;
                }
        });
        if (!walk.isEmpty()) {
            EXPECT_TRUE(isRussian(walk) && walk.contains(QStringLiteral("OSGP.DBF"))) << walk.toStdString();
        }

        // A fresh read sees the whole records that are left.
        const QString fresh = engineError([&] {
            Query again;
            again.setSql(QStringLiteral("Select * from 'OSGP.DBF'"));
            again.open();
            EXPECT_EQ(again.recordCount(), c.remaining);
        });
        if (c.remaining < 0) {
            EXPECT_TRUE(isRussian(fresh) && fresh.contains(QStringLiteral("OSGP.DBF"))) << fresh.toStdString();
        } else if (c.saveRefused) {
            EXPECT_EQ(fresh, QString());
            // A save is refused, naming the file and both counts, and writes nothing.
            const RawHeader changed = rawHeader(path);
            const QByteArray bytes = bytesOf(path);
            const QString refusal = save(Kind::Balances, path, c.remaining, c.remaining + 1);
            EXPECT_TRUE(
                refusal.contains(QStringLiteral("OSGP.DBF: таблица повреждена: в заголовке %1 записей, в файле %2")
                                     .arg(changed.count)
                                     .arg(changed.whole)))
                << refusal.toStdString();
            EXPECT_EQ(bytesOf(path), bytes);
        } else {
            EXPECT_EQ(fresh, QString());
            // A save goes on after the whole records, and the count covers it.
            EXPECT_EQ(save(Kind::Balances, path, c.remaining, c.remaining + 1), QString());
            const RawHeader after = rawHeader(path);
            EXPECT_EQ(after.count, quint32(c.remaining + 1));
            EXPECT_EQ(after.whole, qint64(after.count));
        }
        std::printf("[ %s ] walk: %s; fresh read: %s\n", c.name,
                    walk.isEmpty() ? "ended without error" : qPrintable(walk),
                    fresh.isEmpty() ? qPrintable(QString::number(c.remaining) + QStringLiteral(" records"))
                                    : qPrintable(fresh));
    }
}

TEST(Hostile, FullDisk)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small disk needs root to mount";
    sklad::testing::DataFolder folder;
    SmallDisk disk(folder.path(), "256k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    create(Kind::Receipts);
    const QString receipts = folder.file(QStringLiteral("Prin.dbf"));

    // A save of 5000 receipts runs out of room part way; the receipt it
    // could not store leaves the file exactly as it was before it.
    QString full;
    {
        Table t;
        t.setTableName(receipts);
        t.open();
        const QStringList names = fieldNames(Kind::Receipts);
        for (qint64 k = 0; k < 5000 && full.isEmpty(); ++k) {
            const QByteArray before = bytesOf(receipts);
            t.insert();
            const QStringList texts = expectedTexts(Kind::Receipts, k);
            for (int i = 0; i < names.size(); ++i)
                t.fieldByName(names[i]).setText(texts[i]);
            try {
                t.post();
            } catch (const EngineError& e) {
                full = e.message();
                EXPECT_EQ(bytesOf(receipts), before) << "the failed save changed the file";
                EXPECT_TRUE(bytesOf(receipts).endsWith('\x1a'));
            }
        }
    }
    EXPECT_TRUE(isRussian(full) && full.contains(QStringLiteral("Prin.dbf"))) << full.toStdString();
    EXPECT_TRUE(full.contains(QStringLiteral("на диске нет места"))) << full.toStdString();
    const qint64 stored = rawHeader(receipts).count;
    EXPECT_GT(stored, 100);
    EXPECT_LT(stored, 5000);
    expectIntact(Kind::Receipts, receipts, stored);

    // The first save of balances cannot create its table: no file is left.
    {
        QFile filler(folder.file(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {}
    }
    const QString created = engineError([] { create(Kind::Balances); });
    EXPECT_TRUE(isRussian(created) && created.contains(QStringLiteral("OSGP.DBF"))) << created.toStdString();
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("OSGP.DBF"))));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "a file was left behind";
    expectIntact(Kind::Receipts, receipts, stored);

    // With room again the save goes on after the records stored.
    QFile::remove(folder.file(QStringLiteral("filler")));
    ASSERT_TRUE(disk.grow("1m"));
    const QString again = save(Kind::Receipts, receipts, stored, stored + 10);
    EXPECT_TRUE(again.isEmpty()) << again.toStdString();
    expectIntact(Kind::Receipts, receipts, stored + 10);
    std::printf("[ full disk ] %lld receipts stored; save: %s\n  create: %s\n", qlonglong(stored), qPrintable(full),
                qPrintable(created));
}

}  // namespace

namespace {

// What other programs read in a table: dbfread's and GDAL's rows.
void expectOthersRead(Kind kind, const QString& path, qint64 records)
{
    QString error;
    const QStringList rows = dbfreadRows(kind, path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(rows.size(), records + 1);
    EXPECT_EQ(ogrRows(kind, path, &error).size(), records) << error.toStdString();
}

}  // namespace

// A disk that fills up during a write, made by the fault library wherever a
// small disk cannot be mounted: whichever write of an append or a rewrite
// fails, the file is left byte for byte as it was, its end-of-file byte and
// header included, and the error says so in Russian.
TEST(Hostile, AWriteThatFillsTheDiskLeavesTheFileAsItWas)
{
    ASSERT_FALSE(writerPath().isEmpty() || shimPath().isEmpty()) << "SKLAD_TABLE_WRITER or SKLAD_KILL_SHIM is not set";
    struct Case {
        const char* name;
        QStringList args;  // table_writer's arguments after the folder
        int writes;        // pwrite calls of the save
    };
    const Case cases[] = {
        {"receipt append", {QStringLiteral("append"), QStringLiteral("receipts")}, 3},
        {"receipt rewrite", {QStringLiteral("increment"), QStringLiteral("receipts")}, 2},
    };
    for (const Case& c : cases) {
        for (int n = 1; n <= c.writes; ++n) {
            SCOPED_TRACE(std::string(c.name) + ", write " + std::to_string(n));
            sklad::testing::DataFolder folder;
            create(Kind::Receipts);
            const QString path = folder.file(QStringLiteral("Prin.dbf"));
            ASSERT_EQ(save(Kind::Receipts, path, 0, 3), QString());
            const QByteArray before = bytesOf(path);
            QStringList args{c.args[0], c.args[1], folder.path(), QStringLiteral("1")};
            if (c.args[0] == u"append")
                args << QStringLiteral("7");
            const sklad::testing::Run r = sklad::testing::run(
                writerPath(), args,
                sklad::testing::RunOptions().withEnvironment(
                    withShim({{QStringLiteral("SKLAD_FULL_AT_WRITE"), QString::number(n)}})));
            const int code = r.code;
            QString err = r.err;
            EXPECT_EQ(code, 1) << err.toStdString();
            EXPECT_TRUE(err.contains(QStringLiteral("Prin.dbf")) && err.contains(QStringLiteral("на диске нет места")))
                << err.toStdString();
            EXPECT_EQ(bytesOf(path), before) << "the failed write changed the file";
            expectIntact(Kind::Receipts, path, 3);
            expectOthersRead(Kind::Receipts, path, 3);
            // With room again the same save goes through.
            EXPECT_EQ(runWriter(args, nullptr, &err), 0) << err.toStdString();
            EXPECT_NE(bytesOf(path), before);
        }
    }
}

// sklad-cli dump on a table that another program cuts short while it is
// read: the command fails and writes nothing to its output, whichever read
// the cut comes before; when it comes after the last read, the output is
// the whole table.
TEST(Hostile, DumpOfATableCutWhileItIsReadWritesNothing)
{
    const QString cli = sklad::testing::cliPath();
    if (cli.isEmpty() || shimPath().isEmpty())
        GTEST_SKIP() << "sklad-cli or the fault library is not built";
    sklad::testing::DataFolder folder;
    create(Kind::Balances);
    const QString path = folder.file(QStringLiteral("OSGP.DBF"));
    appendRecords(Kind::Balances, path, kRecords);
    const QByteArray whole = bytesOf(path);
    const RawHeader h = rawHeader(path);
    ASSERT_GT(h.size, 1 << 20) << "the table must take more than one read";
    int failed = 0;
    for (const int hit : {1, 2, 3}) {
        SCOPED_TRACE(hit);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(whole);
        f.close();
        // Cut to half at the hit-th read from the first megabyte on.
        const sklad::testing::Run r = sklad::testing::run(
            cli, {QStringLiteral("dump"), path},
            sklad::testing::RunOptions().withEnvironment(
                withShim({{QStringLiteral("SKLAD_CUT_AT_READ"), QString::number(1 << 20)},
                          {QStringLiteral("SKLAD_CUT_TO"), QString::number(h.size / 2)},
                          {QStringLiteral("SKLAD_CUT_HIT"), QString::number(hit)}})));
        const int code = r.code;
        const QByteArray& out = r.out;
        const QString& err = r.err;
        if (code == 0) {
            EXPECT_EQ(out.count("\r\n"), kRecords + 1) << "an output that is not the whole table";
        } else {
            ++failed;
            EXPECT_EQ(code, 1) << err.toStdString();
            EXPECT_TRUE(out.isEmpty()) << out.size() << " bytes written to the output";
            EXPECT_TRUE(err.contains(QStringLiteral("OSGP.DBF")) && isRussian(err)) << err.toStdString();
        }
    }
    EXPECT_GE(failed, 1) << "the cut never met a read";
}
