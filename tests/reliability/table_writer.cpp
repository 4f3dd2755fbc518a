// A helper program for the reliability tests: writes, reads or locks the
// program's tables the way the program does, so that a test can kill it,
// run two at once or hold a lock against it.
//
//   table_writer crash KIND FOLDER COUNT PROGRESS
//       appends COUNT records (record k as records.h describes) through the
//       table object, continuing after the records already there; after each
//       post returns it writes "k" to PROGRESS. The balance writer also
//       overwrites the quantity of card k-5 after every seventh card
//       (locate, edit, post) and writes "e k-5".
//   table_writer append KIND FOLDER COUNT WRITER
//       appends COUNT records numbered WRITER*1000000 + i through the table
//       object, the way two storekeepers' saves on one folder do.
//   table_writer read KIND FOLDER SECONDS [STOPFILE]
//       keeps reading the table through a query for SECONDS (or until
//       STOPFILE exists) and checks that
//       every record is whole and the header never counts records beyond the
//       file; prints the number of reads and records read.
//   table_writer lock FILE SECONDS [shared]
//       holds a POSIX write lock (a read lock with "shared") on the whole
//       FILE for SECONDS; prints "locked" once it holds it.
//   table_writer trylock FILE [LOCK]
//       tries once to take a write lock on the whole FILE (or one xBase
//       lock, as for xbase-lock): exit status 0 when it got it, 3 when
//       another program holds a lock in the way.
//   table_writer xbase-lock FILE SECONDS LOCK...
//       holds the locks an xBase program (Clipper, Harbour) takes, each a
//       write lock: "record:N" the byte 1,000,000,000 + N of record N,
//       "header" the byte 1,000,000,000 of an append, "file" the whole-file
//       lock from 1,000,000,001 on, 1,000,000,000 bytes; prints "locked"
//       once it holds them all, and keeps them for SECONDS.
//   table_writer increment KIND FOLDER COUNT
//       COUNT times: under the table's write lock, reads the quantity (OST
//       or NKOL) of the first record, adds 1 and rewrites the record.
//   table_writer upsert KIND FOLDER COUNT NAMES
//       COUNT saves of the products 0 .. NAMES-1 in turn through a table
//       object, each under the write lock: the record found by name gets
//       its quantity raised by 1, a product not found is appended with 1.
//   table_writer remove KIND FOLDER NAMES LOG
//       another workplace removing cards while a save runs: meets the
//       saver (the files "removed-cards-2" and "removed-cards-1" in FOLDER),
//       then until the file "stop" is there, under the table's write lock,
//       finds the first record of the products 0 .. NAMES-1 in turn that is
//       not deleted, writes "index quantity" of it to LOG and marks it
//       deleted; a pause of up to 2 ms after each.
// KIND is "balances" or "receipts". Exit status 0 on success, 1 on an error
// of the program (message on stderr), 2 on a check that failed.
#include "records.h"
#include "support.h"

#include "data/dbf.h"
#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sklad;
using namespace sklad::reliability;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: table_writer crash|append|read|lock|trylock|xbase-lock|increment|upsert|remove ...\n");
    return 1;
}

void report(int fd, const QByteArray& line)
{
    const QByteArray bytes = line + '\n';
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        std::perror("progress");
}

void ensureTable(Kind kind, const QString& folder)
{
    if (!dbf::File::resolve(folder + u'/' + tableFile(kind)).isEmpty())
        return;
    Query q;
    q.setSql(createStatement(kind));
    q.execSql();
}

void fill(Table& t, Kind kind, qint64 n)
{
    const QStringList names = fieldNames(kind);
    const QStringList texts = expectedTexts(kind, n);
    for (int i = 0; i < names.size(); ++i)
        t.fieldByName(names[i]).setText(texts[i]);
}

int crash(Kind kind, const QString& folder, qint64 count, const QString& progress)
{
    const int fd = ::open(QFile::encodeName(progress).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("progress");
        return 1;
    }
    ensureTable(kind, folder);
    Table t;
    t.setTableName(folder + u'/' + tableFile(kind));
    t.open();
    qint64 k = t.recordCount();
    for (qint64 i = 0; i < count; ++i, ++k) {
        t.insert();
        fill(t, kind, k);
        t.post();
        if (t.recNo() != k + 1) {
            std::fprintf(stderr, "record %lld landed at position %lld\n", qlonglong(k), qlonglong(t.recNo()));
            return 2;
        }
        report(fd, QByteArray::number(k));
        if (kind == Kind::Balances && k % 7 == 0 && k >= 5) {
            if (!t.locate(QStringLiteral("NCHTO"), productName(k - 5))) {
                std::fprintf(stderr, "card %lld not found\n", qlonglong(k - 5));
                return 2;
            }
            t.edit();
            t.fieldByName(QStringLiteral("OST")).setText(editedQuantity(k - 5));
            t.post();
            report(fd, "e " + QByteArray::number(k - 5));
        }
    }
    ::close(fd);
    return 0;
}

int append(Kind kind, const QString& folder, qint64 count, qint64 writer)
{
    Table t;
    t.setTableName(folder + u'/' + tableFile(kind));
    t.open();
    for (qint64 i = 0; i < count; ++i) {
        t.insert();
        fill(t, kind, writer * 1000000 + i);
        t.post();
    }
    return 0;
}

// Reads the header's count and then the file's size, in this order: a writer
// stores a record before the count that covers it, so the count read first
// must never cover more than the size read after.
bool countWithinFile(const QString& path, quint32& count, qint64& whole)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    unsigned char h[12];
    struct stat st {};
    const bool ok = ::pread(fd, h, sizeof h, 0) == sizeof h && ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!ok)
        return true;
    count = quint32(h[4]) | quint32(h[5]) << 8 | quint32(h[6]) << 16 | quint32(h[7]) << 24;
    const int headerLength = h[8] | h[9] << 8;
    const int recordLength = h[10] | h[11] << 8;
    whole = (qint64(st.st_size) - headerLength) / recordLength;
    return count <= whole;
}

int read(Kind kind, const QString& folder, double seconds, const QString& stopFile)
{
    const QString path = folder + u'/' + tableFile(kind);
    const QStringList names = fieldNames(kind);
    QElapsedTimer timer;
    timer.start();
    qint64 reads = 0;
    qint64 records = 0;
    while (timer.elapsed() < qint64(seconds * 1000) && (stopFile.isEmpty() || !QFile::exists(stopFile))) {
        quint32 count = 0;
        qint64 whole = 0;
        if (!countWithinFile(path, count, whole)) {
            std::fprintf(stderr, "header counts %u records, the file holds %lld\n", count, qlonglong(whole));
            return 2;
        }
        Query q;
        q.setSql(QStringLiteral("Select * from ") + Query::quoted(tableFile(kind)));
        q.open();
        for (; !q.eof(); q.next()) {
            const QString name = q.fieldByName(QStringLiteral("NCHTO")).asString();
            const QString number = name.section(u'-', 1).section(u' ', 0, 0);
            bool ok = false;
            const qint64 n = number.toLongLong(&ok);
            const QStringList want = expectedTexts(kind, n);
            for (int i = 0; ok && i < names.size(); ++i)
                ok = q.fieldByName(names[i]).asString() == want[i];
            if (!ok) {
                std::fprintf(stderr, "torn record %lld: %s\n", qlonglong(q.recNo()), qPrintable(name));
                return 2;
            }
            ++records;
        }
        ++reads;
    }
    std::printf("%lld %lld\n", qlonglong(reads), qlonglong(records));
    return 0;
}

// Holds write locks (read locks with `shared`) on the ranges for SECONDS,
// saying "locked" once it holds them all.
int holdLocks(const QString& file, double seconds, const std::vector<struct flock>& ranges)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror("lock");
        return 1;
    }
    for (struct flock fl : ranges) {
        if (::fcntl(fd, F_SETLKW, &fl) != 0) {
            std::perror("lock");
            return 1;
        }
    }
    std::printf("locked\n");
    std::fflush(stdout);
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
    ::close(fd);
    return 0;
}

int lock(const QString& file, double seconds, bool shared)
{
    struct flock fl {};
    fl.l_type = shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    return holdLocks(file, seconds, {fl});
}

// The range an xBase program locks: "record:N", "header" or "file".
bool xbaseRange(const QString& lockName, struct flock& fl)
{
    constexpr off_t base = 1000000000;
    fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (lockName == u"header") {
        fl.l_start = base;
        fl.l_len = 1;
    } else if (lockName == u"file") {
        fl.l_start = base + 1;
        fl.l_len = base;
    } else if (lockName.startsWith(u"record:")) {
        fl.l_start = base + lockName.mid(7).toLongLong();
        fl.l_len = 1;
    } else {
        return false;
    }
    return true;
}

int tryLock(const QString& file, const QString& lockName)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror("trylock");
        return 1;
    }
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (!lockName.isEmpty() && !xbaseRange(lockName, fl))
        return usage();
    const int got = ::fcntl(fd, F_SETLK, &fl);
    ::close(fd);
    return got == 0 ? 0 : 3;
}

int xbaseLock(const QString& file, double seconds, const QStringList& locks)
{
    std::vector<struct flock> ranges;
    for (const QString& lockName : locks) {
        struct flock fl {};
        if (!xbaseRange(lockName, fl))
            return usage();
        ranges.push_back(fl);
    }
    return holdLocks(file, seconds, ranges);
}

int increment(Kind kind, const QString& folder, qint64 count)
{
    auto file = dbf::File::open(folder + u'/' + tableFile(kind), true);
    const int quantity = file->fieldIndex(quantityField(kind));
    for (qint64 i = 0; i < count; ++i) {
        const dbf::File::WriteLock held(*file);
        QByteArray record(file->record(0), file->recordLength());
        file->store(record, quantity, Value::number(file->value(record.constData(), quantity).numberValue() + 1));
        file->rewrite(0, record);
    }
    return 0;
}

int upsert(Kind kind, const QString& folder, qint64 count, qint64 names)
{
    Table t;
    t.setTableName(folder + u'/' + tableFile(kind));
    t.open();
    const QString quantity = quantityField(kind);
    for (qint64 i = 0; i < count; ++i) {
        const qint64 k = i % names;
        const Dataset::WriteLock held(t);
        if (t.locate(QStringLiteral("NCHTO"), productName(k))) {
            t.edit();
            t.fieldByName(quantity).setNumber(t.fieldByName(quantity).asFloat() + 1);
        } else {
            t.insert();
            fill(t, kind, k);
            t.fieldByName(quantity).setNumber(1);
        }
        t.post();
    }
    return 0;
}

int removeCards(Kind kind, const QString& folder, qint64 names, const QString& logPath)
{
    if (!meet(folder, QStringLiteral("removed-cards-2"), QStringLiteral("removed-cards-1"))) {
        std::fprintf(stderr, "the saver never came\n");
        return 1;
    }
    const QString path = folder + u'/' + tableFile(kind);
    const QString stop = folder + QStringLiteral("/stop");
    while (dbf::File::resolve(path).isEmpty() && !QFile::exists(stop))
        QThread::usleep(200);
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(logPath));
        return 1;
    }
    auto file = dbf::File::open(dbf::File::resolve(path), true);
    const int name = file->fieldIndex(QStringLiteral("NCHTO"));
    const int quantity = file->fieldIndex(quantityField(kind));
    std::mt19937 random(std::random_device{}());
    for (qint64 i = 0; !QFile::exists(stop); ++i) {
        const QString wanted = productName(i % names);
        QByteArray removed;
        {
            const dbf::File::WriteLock held(*file);
            for (quint32 r = 0; r < file->recordCount(); ++r) {
                const char* rec = file->record(r);
                if (dbf::File::isDeleted(rec) || file->text(rec, name) != wanted)
                    continue;
                removed = QByteArray::number(r) + ' ' + forms::text(file->value(rec, quantity)).toLatin1() + '\n';
                file->markDeleted(r);
                break;
            }
        }
        log.write(removed);
        log.flush();
        QThread::usleep(random() % 2000);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if ((args.size() == 3 || args.size() == 4) && args[1] == u"trylock")
        return tryLock(args[2], args.value(3));
    if (args.size() < 4)
        return usage();
    services().setRegional(RegionalSettings::russian());
    services().pinToday(QDate(2024, 3, 15));
    const QString mode = args[1];
    try {
        if (mode == u"lock")
            return lock(args[2], args[3].toDouble(), args.size() > 4 && args[4] == u"shared");
        if (mode == u"xbase-lock")
            return xbaseLock(args[2], args[3].toDouble(), args.mid(4));
        Kind kind;
        if (!kindFromName(args[2], kind) || args.size() < 5)
            return usage();
        const QString folder = QDir(args[3]).absolutePath();
        services().setProgramFolder(folder);
        if (mode == u"crash" && args.size() == 6)
            return crash(kind, folder, args[4].toLongLong(), args[5]);
        if (mode == u"append" && args.size() == 6)
            return append(kind, folder, args[4].toLongLong(), args[5].toLongLong());
        if (mode == u"read")
            return read(kind, folder, args[4].toDouble(), args.value(5));
        if (mode == u"increment")
            return increment(kind, folder, args[4].toLongLong());
        if (mode == u"remove" && args.size() == 6)
            return removeCards(kind, folder, args[4].toLongLong(), args[5]);
        if (mode == u"upsert" && args.size() == 6)
            return upsert(kind, folder, args[4].toLongLong(), args[5].toLongLong());
        return usage();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
