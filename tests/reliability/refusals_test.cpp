// Where the surroundings lie: a file system that refuses locks, a header that
// counts other records than the file holds, control characters in a stored
// name; and the daily copies of the program's own tables that a damaged
// folder is restored from.
#include "support.h"

#include "data/backup.h"
#include "data/dbf.h"
#include "data/errors.h"
#include "data/query.h"
#include "support/testing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <functional>

using namespace sklad;
using namespace sklad::reliability;

namespace {

QString saverPath()
{
    return QString::fromLocal8Bit(qgetenv("SKLAD_WINDOW_SAVER"));
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The header's record count set to `count`, the records left as they are.
void setHeaderCount(const QString& path, quint32 count)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(4);
    const char bytes[4] = {char(count & 0xff), char((count >> 8) & 0xff), char((count >> 16) & 0xff),
                           char(count >> 24)};
    ASSERT_EQ(f.write(bytes, 4), 4);
}

void create(Kind kind)
{
    Query q;
    q.setSql(createStatement(kind));
    q.execSql();
}

// A window's save in its own process (window_saver crash KIND FOLDER COUNT):
// the exit code and standard error.
int windowSave(const char* kind, const QString& folder, int count, const QProcessEnvironment& environment, QString* err)
{
    const sklad::testing::Run r = sklad::testing::run(saverPath(),
                                                      {QStringLiteral("crash"), QString::fromLatin1(kind), folder,
                                                       QString::number(count),
                                                       folder + QStringLiteral("/progress.txt")},
                                                      sklad::testing::RunOptions().withEnvironment(environment));
    if (err)
        *err = r.err;
    return r.code;
}

// sklad-cli with `args`: the exit code and standard output.
int cli(const QStringList& args, const QProcessEnvironment& environment, QByteArray* out, QString* err = nullptr)
{
    const sklad::testing::Run r = sklad::testing::run(sklad::testing::cliPath(), args,
                                                      sklad::testing::RunOptions().withEnvironment(environment));
    if (out)
        *out = r.out;
    if (err)
        *err = r.err;
    return r.code;
}

// The issues RAS.dbf the statement reads, empty: the windows' saves write
// the other tables.
void createIssues(const QString& folder)
{
    dbf::File::create(folder + QStringLiteral("/RAS.dbf"),
                      {dbf::field("KOL", 'N', 10), dbf::field("NCHTO", 'C', 50), dbf::field("OCN", 'N', 12, 2)});
}

// The day folders of a backup folder, and the files in one.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Three receipts and three cards saved by the windows on a share that takes
// locks, and the issues beside them: the tables the refused saves must keep.
void saveThreeOfEach(const QString& folder)
{
    const QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    QString err;
    ASSERT_EQ(windowSave("receipt-window", folder, 3, plain, &err), 0) << err.toStdString();
    ASSERT_EQ(windowSave("balance-window", folder, 3, plain, &err), 0) << err.toStdString();
    createIssues(folder);
}

const QString kDay = dbf::backup::dayName(sklad::testing::pinnedToday());

}  // namespace

// On a share that refuses byte-range locks, a receipt save and a balance
// save write nothing and say why and what to do; the statement is still read.
TEST(NoLocks, SavesWriteNothingAndSayWhyReadsGoOn)
{
    ASSERT_FALSE(saverPath().isEmpty() || shimPath().isEmpty() || sklad::testing::cliPath().isEmpty());
    sklad::testing::DataFolder folder;
    const QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    QString err;
    ASSERT_NO_FATAL_FAILURE(saveThreeOfEach(folder.path()));
    const QString receipts = folder.file(QStringLiteral("Prin.dbf"));
    const QString balances = folder.file(QStringLiteral("OSGP.DBF"));
    const QByteArray receiptsBefore = bytesOf(receipts);
    const QByteArray balancesBefore = bytesOf(balances);
    QByteArray statement;
    ASSERT_EQ(cli({QStringLiteral("statement"), QStringLiteral("--data"), folder.path()}, plain, &statement), 0);

    const struct {
        const char* error;
        const char* window;
        QString table;
    } cases[] = {
        {"ENOLCK", "receipt-window", QStringLiteral("Prin.dbf")},
        {"EOPNOTSUPP", "receipt-window", QStringLiteral("Prin.dbf")},
        {"EINVAL", "receipt-window", QStringLiteral("Prin.dbf")},
        {"ENOLCK", "balance-window", QStringLiteral("OSGP.DBF")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.error);
        const QProcessEnvironment refused = withShim(
            {{QStringLiteral("SKLAD_LOCKS_REFUSED"), QString::fromLatin1(c.error)}});
        EXPECT_EQ(windowSave(c.window, folder.path(), 3, refused, &err), 1);
        EXPECT_TRUE(err.contains(QStringLiteral("Папка данных не поддерживает блокировки записей (файл ")))
            << err.toStdString();
        EXPECT_TRUE(err.contains(c.table + QStringLiteral(", ") + QString::fromLatin1(c.error) + u')'))
            << err.toStdString();
        EXPECT_TRUE(
            err.contains(QStringLiteral("сохранение отменено, чтобы не потерять данные другого рабочего места")));
        EXPECT_TRUE(err.contains(QStringLiteral("nobrl")) && err.contains(QStringLiteral("NFS")));
        EXPECT_EQ(bytesOf(receipts), receiptsBefore);
        EXPECT_EQ(bytesOf(balances), balancesBefore);

        QByteArray out;
        EXPECT_EQ(cli({QStringLiteral("statement"), QStringLiteral("--data"), folder.path()}, refused, &out, &err), 0)
            << err.toStdString();
        EXPECT_EQ(out, statement);
    }

    // On a new data folder neither save leaves a table of its own behind.
    sklad::testing::DataFolder fresh;
    for (const QString& name : {QStringLiteral("ARA.DBF"), QStringLiteral("KACZCH.DBF"), QStringLiteral("RAS.dbf")})
        ASSERT_TRUE(QFile::copy(folder.file(name), fresh.file(name)));
    const QProcessEnvironment refused = withShim({{QStringLiteral("SKLAD_LOCKS_REFUSED"), QStringLiteral("ENOLCK")}});
    for (const char* window : {"receipt-window", "balance-window"}) {
        SCOPED_TRACE(window);
        EXPECT_EQ(windowSave(window, fresh.path(), 3, refused, &err), 1);
        EXPECT_TRUE(err.contains(QStringLiteral("Папка данных не поддерживает блокировки записей")))
            << err.toStdString();
    }
    EXPECT_EQ(entries(fresh.path()), (QStringList{"ARA.DBF", "KACZCH.DBF", "RAS.dbf", "progress.txt"}));
}

// What a write makes of a header against its file: the differences other
// writers leave are allowed, every other one refused before anything is
// written; reading follows the header.
TEST(HeaderCount, AWriteIsRefusedUnlessTheHeaderAgreesWithTheFile)
{
    sklad::testing::DataFolder folder;
    const QString path = folder.file(QStringLiteral("OSGP.DBF"));
    create(Kind::Balances);
    appendRecords(Kind::Balances, path, 3);
    const QByteArray three = bytesOf(path);  // 3 records and the end-of-file byte
    const RawHeader h = rawHeader(path);
    ASSERT_EQ(h.count, 3u);
    const QByteArray records = three.left(h.headerLength + 3 * h.recordLength);
    QByteArray deletedFourth = records.right(h.recordLength);
    deletedFourth[0] = '*';

    const struct {
        const char* what;
        QByteArray file;
        quint32 count;
        bool refused;
        qint64 read;  // records a read finds
    } cases[] = {
        {"3 over 3 and the end-of-file byte", three, 3, false, 3},
        {"3 over 3 without the end-of-file byte", records, 3, false, 3},
        {"3 over 3 and part of an uncounted record", records + records.right(h.recordLength / 2), 3, false, 3},
        {"4 over 3 and part of the last record", records + records.right(h.recordLength / 2), 4, false, 3},
        {"3 over 3 and a whole uncounted record marked deleted", records + deletedFourth + '\x1a', 3, false, 3},
        {"0 over 3", three, 0, true, 0},
        {"2 over 3", three, 2, true, 2},
        {"4 over 3 and the end-of-file byte", three, 4, true, 3},
        {"5 over 3", three, 5, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.file);
        setHeaderCount(path, c.count);
        const QByteArray before = bytesOf(path);
        EXPECT_EQ(dbf::File::open(path)->recordCount(), quint32(c.read));
        QString error;
        try {
            auto file = dbf::File::open(path, true);
            file->append(file->blankRecord());
        } catch (const EngineError& e) {
            error = e.message();
        }
        if (c.refused) {
            EXPECT_EQ(error, QStringLiteral("Файл %1: таблица повреждена: в заголовке %2 записей, в файле 3; запись в "
                                            "таблицу не выполнена. Восстановите таблицу из резервной копии (папка "
                                            "backup в папке данных) или исправьте число записей в её заголовке")
                                 .arg(QDir::toNativeSeparators(path))
                                 .arg(c.count));
            EXPECT_EQ(bytesOf(path), before);
        } else {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(rawHeader(path).count, quint32(c.read + 1));
        }
    }
}

// The windows' saves on a header counting 0 and 5 over 3 records: refused,
// the file byte for byte; the statement and the balances list read what the
// header counts.
TEST(HeaderCount, TheWindowsSavesAreRefusedAndTheListsReadTheHeader)
{
    ASSERT_FALSE(saverPath().isEmpty() || sklad::testing::cliPath().isEmpty());
    sklad::testing::DataFolder folder;
    const QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    QString err;
    ASSERT_NO_FATAL_FAILURE(saveThreeOfEach(folder.path()));
    const QString receipts = folder.file(QStringLiteral("Prin.dbf"));
    const QString balances = folder.file(QStringLiteral("OSGP.DBF"));
    const QByteArray receiptsBefore = bytesOf(receipts);
    const QByteArray balancesBefore = bytesOf(balances);
    QByteArray out;
    // The statement of the three records, and of none.
    QByteArray statementOf[2];
    ASSERT_EQ(cli({QStringLiteral("statement"), QStringLiteral("--data"), folder.path()}, plain, &statementOf[1], &err),
              0)
        << err.toStdString();
    for (const auto& [path, bytes] : {std::pair{receipts, receiptsBefore}, std::pair{balances, balancesBefore}}) {
        writeBytes(path, bytes.left(rawHeader(path).headerLength) + '\x1a');
        setHeaderCount(path, 0);
    }
    ASSERT_EQ(cli({QStringLiteral("statement"), QStringLiteral("--data"), folder.path()}, plain, &statementOf[0], &err),
              0)
        << err.toStdString();
    ASSERT_NE(statementOf[0], statementOf[1]);
    for (const quint32 count : {0u, 5u}) {
        SCOPED_TRACE(count);
        for (const auto& [window, path, bytes] : {std::tuple{"receipt-window", receipts, receiptsBefore},
                                                  std::tuple{"balance-window", balances, balancesBefore}}) {
            SCOPED_TRACE(window);
            writeBytes(path, bytes);
            setHeaderCount(path, count);
            const QByteArray damaged = bytesOf(path);
            EXPECT_EQ(windowSave(window, folder.path(), 3, plain, &err), 1);
            EXPECT_TRUE(err.contains(QStringLiteral("%1: таблица повреждена: в заголовке %2 записей, в файле 3")
                                         .arg(QFileInfo(path).fileName())
                                         .arg(count)))
                << err.toStdString();
            EXPECT_EQ(bytesOf(path), damaged);
        }
        // Both tables damaged alike now: the lists read the records the header counts.
        const int read = count == 0 ? 0 : 3;
        ASSERT_EQ(cli({QStringLiteral("balances"), QStringLiteral("--data"), folder.path()}, plain, &out, &err), 0)
            << err.toStdString();
        EXPECT_EQ(QString::fromUtf8(out).count(QStringLiteral("оцинкованное")), read) << out.toStdString();
        ASSERT_EQ(cli({QStringLiteral("statement"), QStringLiteral("--data"), folder.path()}, plain, &out, &err), 0)
            << err.toStdString();
        EXPECT_EQ(out, statementOf[read ? 1 : 0]);
    }
}

// A name holding NUL and ESC: to a terminal as spaces, to a pipe as stored.
TEST(ControlCharacters, ShownAsSpacesOnATerminalAndKeptInAPipe)
{
    ASSERT_FALSE(sklad::testing::cliPath().isEmpty());
    sklad::testing::DataFolder folder;
    create(Kind::Balances);
    const QString path = folder.file(QStringLiteral("OSGP.DBF"));
    const QString name = QStringLiteral("Болт") + QChar(0) + QStringLiteral("М8\x1b[2J\x1b[31mкрасный");
    {
        auto file = dbf::File::open(path, true);
        QByteArray record = file->blankRecord();
        file->store(record, file->fieldIndex(u"NCHTO"), Value::text(name));
        file->store(record, file->fieldIndex(u"NKL"), Value::text(QStringLiteral("1")));
        file->store(record, file->fieldIndex(u"OST"), Value::number(5));
        file->append(record);
    }
    QString shown = name;
    shown.replace(QChar(0), u' ').replace(QChar(0x1b), u' ');
    const QStringList commands[] = {{QStringLiteral("dump"), path},
                                    {QStringLiteral("balances"), QStringLiteral("--data"), folder.path()}};
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.front().toStdString());
        // A pseudo-terminal, read to its end.
        const QString terminal = sklad::testing::runPython(QStringLiteral(R"(
import os, pty, subprocess, sys
master, slave = pty.openpty()
p = subprocess.Popen(sys.argv[1:], stdout=slave, stderr=subprocess.DEVNULL)
os.close(slave)
out = b''
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
sys.exit(p.wait()) if p.wait() else sys.stdout.buffer.write(out)
)"),
                                                           QStringList{sklad::testing::cliPath()} + args);
        EXPECT_TRUE(terminal.contains(shown)) << terminal.toStdString();
        EXPECT_FALSE(terminal.contains(QChar(0x1b)) || terminal.contains(QChar(0)));

        QByteArray piped;
        ASSERT_EQ(cli(args, QProcessEnvironment::systemEnvironment(), &piped), 0);
        EXPECT_TRUE(piped.contains(name.toUtf8())) << piped.toStdString();
    }
}

// The day's copy: made before the first write of the day, once, with the
// .cpg file; old days removed; a copy that cannot be made stops the write.
TEST(DailyCopy, OneADayBeforeItsFirstWriteOldOnesGoAFailedOneStopsTheSave)
{
    sklad::testing::DataFolder folder;
    const QString path = folder.file(QStringLiteral("OSGP.DBF"));
    const QString root = folder.file(QStringLiteral("backup"));
    // Yesterday's work.
    services().pinToday(sklad::testing::pinnedToday().addDays(-1));
    create(Kind::Balances);
    writeBytes(folder.file(QStringLiteral("OSGP.cpg")), "1251\n");
    appendRecords(Kind::Balances, path, 2);
    QDir(root).removeRecursively();
    services().pinToday(sklad::testing::pinnedToday());
    const QByteArray before = bytesOf(path);

    appendRecords(Kind::Balances, path, 1);
    appendRecords(Kind::Balances, path, 1);
    EXPECT_EQ(entries(root), QStringList{kDay});
    EXPECT_EQ(entries(root + u'/' + kDay), (QStringList{"OSGP.DBF", "OSGP.cpg"}));
    EXPECT_EQ(bytesOf(root + u'/' + kDay + QStringLiteral("/OSGP.DBF")), before);
    EXPECT_EQ(bytesOf(root + u'/' + kDay + QStringLiteral("/OSGP.cpg")), QByteArray("1251\n"));
    QString error;
    QStringList rows = dbfreadRows(Kind::Balances, root + u'/' + kDay + QStringLiteral("/OSGP.DBF"), &error);
    ASSERT_FALSE(rows.isEmpty()) << error.toStdString();
    EXPECT_EQ(rows.front(), QStringLiteral("2"));

    // The next day: a copy of its own; the days more than 60 days back go.
    const QDate next = sklad::testing::pinnedToday().addDays(1);
    for (const int back : {61, 60, 200})
        QDir().mkpath(root + u'/' + dbf::backup::dayName(next.addDays(-back)) + QStringLiteral("/x"));
    QDir().mkpath(root + QStringLiteral("/не день"));
    const QByteArray beforeNext = bytesOf(path);
    services().pinToday(next);
    appendRecords(Kind::Balances, path, 1);
    EXPECT_EQ(entries(root), (QStringList{dbf::backup::dayName(next.addDays(-60)), kDay, dbf::backup::dayName(next),
                                          QStringLiteral("не день")}));
    EXPECT_EQ(bytesOf(root + u'/' + dbf::backup::dayName(next) + QStringLiteral("/OSGP.DBF")), beforeNext);

    // A copy that cannot be made: the write is refused, the table as it was.
    const QDate third = next.addDays(1);
    services().pinToday(third);
    writeBytes(root + u'/' + dbf::backup::dayName(third), "не папка");
    const QByteArray beforeThird = bytesOf(path);
    error.clear();
    try {
        appendRecords(Kind::Balances, path, 1);
    } catch (const EngineError& e) {
        error = e.message();
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("Файл %1: не удаётся сделать резервную копию таблицы в папке")
                                     .arg(QDir::toNativeSeparators(path))))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("сохранение отменено, в таблицу ничего не записано")));
    EXPECT_EQ(bytesOf(path), beforeThird);

    // The folder of the settings, taken inside the data folder.
    QFile::remove(root + u'/' + dbf::backup::dayName(third));
    dbf::backup::setFolderSetting(QStringLiteral("копии"));
    appendRecords(Kind::Balances, path, 1);
    dbf::backup::setFolderSetting(QString());
    services().pinToday(sklad::testing::pinnedToday());
    EXPECT_EQ(
        bytesOf(folder.file(QStringLiteral("копии/") + dbf::backup::dayName(third) + QStringLiteral("/OSGP.DBF"))),
        beforeThird);
    EXPECT_FALSE(QFileInfo::exists(root + u'/' + dbf::backup::dayName(third)));
}

namespace {

// Runs the race RACE of window_saver (writer 0 first, then the two
// workplaces at once), calling `meanwhile` until both have ended.
void race(const QString& name, const QString& folder, int count, const std::function<void()>& meanwhile = {})
{
    const QStringList args{QStringLiteral("race"), name, folder, QString::number(count)};
    const sklad::testing::Run first = sklad::testing::run(saverPath(), args + QStringList{QStringLiteral("0")});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    QProcess workplaces[2];
    for (int w = 0; w < 2; ++w) {
        workplaces[w].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        workplaces[w].start(saverPath(), args + QStringList{QString::number(w + 1)});
        ASSERT_TRUE(workplaces[w].waitForStarted());
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 240000
           && (workplaces[0].state() != QProcess::NotRunning || workplaces[1].state() != QProcess::NotRunning)) {
        if (meanwhile)
            meanwhile();
        for (QProcess& w : workplaces)
            w.waitForFinished(20);
    }
    for (QProcess& w : workplaces) {
        if (!w.waitForFinished(1000))
            w.kill();
        EXPECT_EQ(w.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(w.exitCode(), 0) << "a workplace failed";
    }
}

// The table as dbfread and ogrinfo read it: the header's count, every
// record of the file and nothing torn.
void expectReadWhole(Kind kind, const QString& path)
{
    const RawHeader h = rawHeader(path);
    EXPECT_EQ(h.whole, qint64(h.count)) << "count and file disagree";
    EXPECT_LE(h.tail, 1);
    QString error;
    QStringList rows = dbfreadRows(kind, path, &error);
    ASSERT_FALSE(rows.isEmpty()) << error.toStdString();
    EXPECT_EQ(rows.takeFirst(), QString::number(h.count));
    const QStringList ogr = ogrRows(kind, path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(ogr.size(), rows.size());
    EXPECT_EQ(QStringList(ogr).join(u'\n').toStdString(), rows.join(u'\n').toStdString());
}

}  // namespace

// Two workplaces saving on a new day: one copy of each table in that day's
// folder, the table as it was before the day's first write.
TEST(DailyCopy, TwoWorkplacesOnANewDayMakeOneCopyOfEachTable)
{
    ASSERT_FALSE(saverPath().isEmpty());
    sklad::testing::DataFolder folder;
    create(Kind::Receipts);
    create(Kind::Balances);
    appendRecords(Kind::Receipts, folder.file(QStringLiteral("Prin.dbf")), 40);
    appendRecords(Kind::Balances, folder.file(QStringLiteral("OSGP.DBF")), 30);
    const QString root = folder.file(QStringLiteral("backup"));
    QDir(root).removeRecursively();  // yesterday's work
    const QByteArray receipts = bytesOf(folder.file(QStringLiteral("Prin.dbf")));
    const QByteArray balances = bytesOf(folder.file(QStringLiteral("OSGP.DBF")));

    race(QStringLiteral("receipts"), folder.path(), 30);
    race(QStringLiteral("new-cards"), folder.path(), 3);
    ASSERT_NE(bytesOf(folder.file(QStringLiteral("Prin.dbf"))), receipts);
    ASSERT_NE(bytesOf(folder.file(QStringLiteral("OSGP.DBF"))), balances);
    EXPECT_EQ(entries(root), QStringList{kDay});
    const QString day = root + u'/' + kDay;
    EXPECT_EQ(entries(day), (QStringList{"OSGP.DBF", "Prin.dbf"}));
    EXPECT_EQ(bytesOf(day + QStringLiteral("/Prin.dbf")), receipts);
    EXPECT_EQ(bytesOf(day + QStringLiteral("/OSGP.DBF")), balances);
    QString error;
    const QStringList rows = dbfreadRows(Kind::Receipts, day + QStringLiteral("/Prin.dbf"), &error);
    ASSERT_EQ(rows.size(), 41) << error.toStdString();
    EXPECT_EQ(rows.front(), QStringLiteral("40"));
    EXPECT_EQ(dbfreadRows(Kind::Balances, day + QStringLiteral("/OSGP.DBF"), &error).size(), 31) << error.toStdString();
}

// sklad-cli backup while two workplaces make 500 receipt saves: every copy
// is whole, as dbfread and ogrinfo read it.
TEST(CopyOnDemand, TakenDuringSavesIsNeverTorn)
{
    ASSERT_FALSE(saverPath().isEmpty() || sklad::testing::cliPath().isEmpty());
    sklad::testing::DataFolder folder;
    create(Kind::Balances);
    appendRecords(Kind::Balances, folder.file(QStringLiteral("OSGP.DBF")), 20);
    QStringList copies;
    QString failure;
    auto copy = [&] {
        if (copies.size() >= 60 || !QFile::exists(folder.file(QStringLiteral("Prin.dbf"))))
            return;
        const QString target = folder.file(QStringLiteral("копия %1").arg(copies.size()));
        QByteArray out;
        QString err;
        if (cli({QStringLiteral("backup"), QStringLiteral("--data"), folder.path(), QStringLiteral("-o"), target},
                QProcessEnvironment::systemEnvironment(), &out, &err)
            != 0)
            failure = err;
        else
            copies << target;
    };
    race(QStringLiteral("receipts"), folder.path(), 250, copy);
    EXPECT_EQ(failure, QString());
    std::printf("[ copy on demand ] %lld copies taken during the saves\n", qlonglong(copies.size()));
    ASSERT_GE(copies.size(), 3);
    for (const QString& target : copies) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(entries(target), (QStringList{"OSGP.DBF", "Prin.dbf"}));
        expectReadWhole(Kind::Receipts, target + QStringLiteral("/Prin.dbf"));
        expectReadWhole(Kind::Balances, target + QStringLiteral("/OSGP.DBF"));
    }

    // Without -o: a folder of its own, named by the day and the time, in the backup folder.
    QByteArray out;
    ASSERT_EQ(cli({QStringLiteral("backup"), QStringLiteral("--data"), folder.path()},
                  QProcessEnvironment::systemEnvironment(), &out),
              0);
    const QStringList printed = QString::fromUtf8(out).trimmed().split(u'\n');
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[0].startsWith(folder.file(QStringLiteral("backup/"))) && printed[0].endsWith(u"/OSGP.DBF"))
        << printed[0].toStdString();
    EXPECT_EQ(bytesOf(printed[1]), bytesOf(folder.file(QStringLiteral("Prin.dbf"))));
}
