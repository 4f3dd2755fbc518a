// Table files: the bytes we write, reading back, names found regardless of
// letter case, code pages, damaged files and locks.
#include "data/dbf.h"
#include "data/dbf_lock.h"
#include "data/errors.h"
#include "support/testing.h"

#include <QFile>
#include <QProcess>

#include <cstring>

using namespace sklad;

namespace {

using dbf::field;

// The balances card file's fields.
std::vector<dbf::FieldDesc> cardFields()
{
    return {field("NKART", 'C', 4), field("DOST", 'D', 8),     field("CHTO", 'C', 18), field("NCHTO", 'C', 50),
            field("OCN", 'N', 12, 2), field("VES", 'N', 10, 3), field("NKL", 'C', 1),   field("NSKL", 'C', 2),
            field("EI", 'C', 2),      field("CI", 'C', 2),      field("OST", 'N', 5),   field("KZK", 'C', 6)};
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Another process that takes a write lock on the whole file at `path`, says
// "locked" and keeps the lock for `seconds`.
void startLockHolder(QProcess& holder, const QString& path, const QString& seconds)
{
    holder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl,sys,time\nf=open(sys.argv[1],'r+b')\nfcntl.lockf(f,fcntl.LOCK_EX)\n"
                                 "print('locked',flush=True)\ntime.sleep(float(sys.argv[2]))\n"),
                  path, seconds});
}

void appendCard(dbf::File& file, const QString& number, const QString& name, double price, int quantity)
{
    QByteArray record = file.blankRecord();
    file.store(record, file.fieldIndex(u"NKART"), Value::text(number));
    file.store(record, file.fieldIndex(u"DOST"), Value::date(QDate(2024, 3, 1)));
    file.store(record, file.fieldIndex(u"NCHTO"), Value::text(name));
    file.store(record, file.fieldIndex(u"OCN"), Value::number(price));
    file.store(record, file.fieldIndex(u"OST"), Value::number(quantity));
    file.append(record);
}

} // namespace

TEST(Tables, CreatedFileHasTheHeaderOtherProgramsExpect)
{
    sklad::testing::DataFolder folder;
    const QString path = folder.file("OSGP.DBF");
    dbf::File::create(path, cardFields());
    const QByteArray bytes = readAll(path);
    const int headerLength = 32 + 32 * 12 + 1;
    const int recordLength = 1 + 4 + 8 + 18 + 50 + 12 + 10 + 1 + 2 + 2 + 2 + 5 + 6;
    ASSERT_EQ(bytes.size(), headerLength + 1);
    EXPECT_EQ(quint8(bytes[0]), 0x03);
    EXPECT_EQ(quint8(bytes[1]), 124);  // 2024, the pinned today
    EXPECT_EQ(quint8(bytes[2]), 3);
    EXPECT_EQ(quint8(bytes[3]), 15);
    EXPECT_EQ(bytes.mid(4, 4), QByteArray(4, '\0'));
    EXPECT_EQ(quint8(bytes[8]) | (quint8(bytes[9]) << 8), headerLength);
    EXPECT_EQ(quint8(bytes[10]) | (quint8(bytes[11]) << 8), recordLength);
    EXPECT_EQ(quint8(bytes[29]), 0xC9);
    // NCHTO: the fourth descriptor, C 50 with the decimals byte 0.
    const QByteArray nchto = bytes.mid(32 + 3 * 32, 32);
    EXPECT_EQ(nchto.left(6), QByteArray("NCHTO\0", 6));
    EXPECT_EQ(nchto[11], 'C');
    EXPECT_EQ(quint8(nchto[16]), 50);
    EXPECT_EQ(quint8(nchto[17]), 0);
    const QByteArray ocn = bytes.mid(32 + 4 * 32, 32);
    EXPECT_EQ(ocn[11], 'N');
    EXPECT_EQ(quint8(ocn[16]), 12);
    EXPECT_EQ(quint8(ocn[17]), 2);
    EXPECT_EQ(quint8(bytes[headerLength - 1]), 0x0D);
    EXPECT_EQ(quint8(bytes[headerLength]), 0x1A);

    auto file = dbf::File::open(path, true);
    appendCard(*file, QStringLiteral("1"), QStringLiteral("Болт М8х20"), 12.5, 3);
    appendCard(*file, QStringLiteral("2"), QStringLiteral("Гайка М8"), 1.25, 10);
    const QByteArray after = readAll(path);
    ASSERT_EQ(after.size(), headerLength + 2 * recordLength + 1);
    EXPECT_EQ(quint8(after[4]), 2);
    EXPECT_EQ(quint8(after.back()), 0x1A);
    // Windows-1251 bytes for the name.
    EXPECT_TRUE(after.contains(QByteArray("\xc1\xee\xeb\xf2 \xcc\x38\xf5\x32\x30")));
}

TEST(Tables, AppendRewriteDeleteAndReadBack)
{
    sklad::testing::DataFolder folder;
    const QString path = folder.file("OSGP.DBF");
    dbf::File::create(path, cardFields());
    auto writer = dbf::File::open(path, true);
    auto reader = dbf::File::open(path);
    appendCard(*writer, QStringLiteral("1"), QStringLiteral("Болт М8х20"), 12.5, 3);
    appendCard(*writer, QStringLiteral("2"), QStringLiteral("Шайба 8"), 0.4, 100);
    appendCard(*writer, QStringLiteral("3"), QStringLiteral("Ёлочный зажим «Ъ»"), 7, 1);

    EXPECT_EQ(reader->recordCount(), 0u);
    reader->refresh();  // sees the other writer's records
    ASSERT_EQ(reader->recordCount(), 3u);

    QByteArray second(writer->record(1), writer->recordLength());
    writer->store(second, writer->fieldIndex(u"OST"), Value::number(99));
    writer->rewrite(1, second);
    writer->markDeleted(0);

    auto file = dbf::File::open(path);
    ASSERT_EQ(file->recordCount(), 3u);
    EXPECT_TRUE(dbf::File::isDeleted(file->record(0)));
    EXPECT_FALSE(dbf::File::isDeleted(file->record(1)));
    const int name = file->fieldIndex(u"nchto");
    const int ost = file->fieldIndex(u"OST");
    const int kzk = file->fieldIndex(u"KZK");
    EXPECT_EQ(file->fieldIndex(u"NOPE"), -1);
    EXPECT_EQ(file->text(file->record(1), name), QStringLiteral("Шайба 8"));
    EXPECT_EQ(file->value(file->record(1), ost), Value::number(99));
    EXPECT_EQ(file->text(file->record(2), name), QStringLiteral("Ёлочный зажим «Ъ»"));
    EXPECT_EQ(forms::text(file->value(file->record(2), file->fieldIndex(u"DOST"))), QStringLiteral("01.03.2024"));
    EXPECT_TRUE(file->isBlank(file->record(2), kzk));
    EXPECT_TRUE(file->value(file->record(2), kzk).isNull());

    // Writes through a read-only table are refused.
    EXPECT_THROW(file->append(file->blankRecord()), EngineError);
    EXPECT_THROW(file->record(3), EngineError);
}

TEST(Tables, ManyRecordsReadInOrder)
{
    sklad::testing::DataFolder folder;
    const QString path = folder.file("BIG.DBF");
    dbf::File::create(path, {field("N", 'N', 8), field("T", 'C', 30)});
    auto file = dbf::File::open(path, true);
    QByteArray records;
    QByteArray record = file->blankRecord();
    const int count = 100000;  // several read chunks
    for (int i = 0; i < count; ++i) {
        file->store(record, 0, Value::number(i));
        file->store(record, 1, Value::text(QStringLiteral("запись %1").arg(i)));
        records += record;
    }
    EXPECT_EQ(file->appendRecords(records), 0u);
    auto reader = dbf::File::open(path);
    ASSERT_EQ(reader->recordCount(), quint32(count));
    for (quint32 i = 0; i < quint32(count); i += 1) {
        const char* r = reader->record(i);
        ASSERT_EQ(forms::text(reader->value(r, 0)), QString::number(i));
    }
    // Random access backwards still gives the right records.
    EXPECT_EQ(reader->text(reader->record(7), 1), QStringLiteral("запись 7"));
    EXPECT_EQ(reader->text(reader->record(99999), 1), QStringLiteral("запись 99999"));
}

TEST(Tables, NamesFoundRegardlessOfLetterCase)
{
    sklad::testing::DataFolder folder;
    dbf::File::create(folder.file("OSGP.DBF"), cardFields());
    dbf::File::create(folder.file("Prin.dbf"), {field("NKL", 'N', 2)});
    EXPECT_TRUE(QFile::exists(folder.file("OSGP.DBF")));
    EXPECT_TRUE(QFile::exists(folder.file("Prin.dbf")));
    EXPECT_EQ(dbf::File::resolve(folder.file("OSGP.dbf")), folder.file("OSGP.DBF"));
    EXPECT_EQ(dbf::File::resolve(folder.file("osgp.DbF")), folder.file("OSGP.DBF"));
    EXPECT_EQ(dbf::File::resolve(folder.file("PRIN.DBF")), folder.file("Prin.dbf"));
    EXPECT_EQ(dbf::File::open(folder.file("OSGP.dbf"))->path(), folder.file("OSGP.DBF"));
    EXPECT_TRUE(dbf::File::resolve(folder.file("ARA.DBF")).isEmpty());

    // An exact match wins over another spelling.
    dbf::File::create(folder.file("ara.dbf"), {field("A", 'C', 1)});
    QFile::copy(folder.file("ara.dbf"), folder.file("ARA.DBF"));
    EXPECT_EQ(dbf::File::resolve(folder.file("ARA.DBF")), folder.file("ARA.DBF"));
    EXPECT_EQ(dbf::File::resolve(folder.file("ara.dbf")), folder.file("ara.dbf"));

    // A missing table is an error naming it; creating over an existing one
    // (in any spelling) is refused and leaves it as it was.
    try {
        dbf::File::open(folder.file("RAS.dbf"));
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().contains(u"RAS.dbf")) << e.what();
        EXPECT_TRUE(e.message().contains(u"таблица не найдена")) << e.what();
    }
    auto osgp = dbf::File::open(folder.file("OSGP.DBF"), true);
    appendCard(*osgp, QStringLiteral("1"), QStringLiteral("Болт"), 1, 1);
    EXPECT_THROW(dbf::File::create(folder.file("osgp.dbf"), cardFields()), EngineError);
    EXPECT_EQ(dbf::File::open(folder.file("OSGP.DBF"))->recordCount(), 1u);
}

TEST(Tables, CodePageFromTheLanguageByteOrTheCpgFile)
{
    sklad::testing::DataFolder folder;
    const QString word = QStringLiteral("Шпилька Ёж");
    struct CodePageCase {
        const char* title;
        quint8 languageByte;
        const char* cpg;  // nullptr: no .cpg file
        const char* codec;
    };
    const CodePageCase cases[] = {
        {"byte 0xC9", 0xC9, nullptr, "windows-1251"},
        {"byte 0x26", 0x26, nullptr, "IBM866"},
        {"byte 0x65", 0x65, nullptr, "IBM866"},
        {"no mark", 0x00, nullptr, "windows-1251"},
        {"cpg 866 over the byte", 0xC9, "866\r\n", "IBM866"},
        {"cpg CP1251", 0x26, "CP1251", "windows-1251"},
        {"cpg ANSI 1251", 0x00, "ANSI 1251\n", "windows-1251"},
        {"cpg UTF-8", 0x00, "UTF-8", "UTF-8"},
    };
    int n = 0;
    for (const CodePageCase& c : cases) {
        SCOPED_TRACE(c.title);
        const QString path = folder.file(QStringLiteral("CP%1.DBF").arg(n++));
        dbf::File::create(path, {field("NCHTO", 'C', 30)});
        QByteArray bytes = readAll(path);
        bytes[29] = char(c.languageByte);
        const QByteArray encoded = QStringEncoder(c.codec).encode(word);
        QByteArray record(31, ' ');
        std::memcpy(record.data() + 1, encoded.constData(), size_t(encoded.size()));
        bytes.chop(1);
        bytes += record;
        bytes += '\x1A';
        bytes[4] = 1;
        writeAll(path, bytes);
        if (c.cpg)
            writeAll(path.left(path.size() - 4) + QStringLiteral(".cpg"), c.cpg);
        auto file = dbf::File::open(path, true);
        EXPECT_EQ(file->text(file->record(0), 0), word);
        // Written texts go in the same code page; a missing character becomes '?'.
        QByteArray second = file->blankRecord();
        file->store(second, 0, Value::text(word + QStringLiteral("€")));
        const QByteArray expected = QStringEncoder(c.codec).encode(word) + (QByteArray(c.codec) == "UTF-8" ? "€" : (QByteArray(c.codec) == "IBM866" ? "?" : "\x88"));
        EXPECT_EQ(file->raw(second.constData(), 0).toByteArray().trimmed(), expected);
    }
}

TEST(Tables, OtherFieldTypesAndFoxProHeadersReadWithoutComplaint)
{
    sklad::testing::DataFolder folder;
    // A table with L, M and I fields beside ours.
    const QString path = folder.file("EXTRA.DBF");
    dbf::File::create(path, {field("NCHTO", 'C', 10), field("FLAG", 'C', 1), field("MEMO", 'C', 10),
                             field("OCN", 'N', 6, 2)});
    {
        auto file = dbf::File::open(path, true);
        QByteArray r = file->blankRecord();
        file->store(r, 0, Value::text(QStringLiteral("Вал")));
        file->store(r, 1, Value::text(QStringLiteral("T")));
        file->store(r, 2, Value::text(QStringLiteral("0000000012")));
        file->store(r, 3, Value::number(5.5));
        file->append(r);
    }
    QByteArray bytes = readAll(path);
    bytes[32 + 32 + 11] = 'L';
    bytes[32 + 64 + 11] = 'M';
    bytes[0] = char(0x83);
    writeAll(path, bytes);
    {
        auto file = dbf::File::open(path);
        EXPECT_EQ(file->fields()[1].type, 'L');
        EXPECT_EQ(file->value(file->record(0), 1), Value::text(QStringLiteral("T")));
        EXPECT_EQ(forms::text(file->value(file->record(0), 2)), QStringLiteral("0000000012"));
        EXPECT_EQ(forms::text(file->value(file->record(0), 3)), QStringLiteral("5,5"));
    }

    // FoxPro: 263 bytes of backlink after the terminator, before the records.
    const QString fox = folder.file("FOX.DBF");
    dbf::File::create(fox, {field("NCHTO", 'C', 10), field("KOL", 'N', 5)});
    {
        auto file = dbf::File::open(fox, true);
        QByteArray r = file->blankRecord();
        file->store(r, 0, Value::text(QStringLiteral("Ось")));
        file->store(r, 1, Value::number(7));
        file->append(r);
    }
    bytes = readAll(fox);
    const int oldHeader = 32 + 64 + 1;
    QByteArray foxBytes = bytes.left(oldHeader) + QByteArray(263, '\0') + bytes.mid(oldHeader);
    foxBytes[0] = 0x30;
    foxBytes[8] = char((oldHeader + 263) & 0xFF);
    foxBytes[9] = char((oldHeader + 263) >> 8);
    foxBytes.chop(1);  // and no end byte
    writeAll(fox, foxBytes);
    auto file = dbf::File::open(fox);
    ASSERT_EQ(file->recordCount(), 1u);
    EXPECT_EQ(file->text(file->record(0), 0), QStringLiteral("Ось"));
    EXPECT_EQ(forms::text(file->value(file->record(0), 1)), QStringLiteral("7"));
}

// Damaged files: each gives an error that names the file, never a crash.
TEST(Tables, DamagedFilesGiveAnErrorNamingTheFile)
{
    sklad::testing::DataFolder folder;
    const QString good = folder.file("GOOD.DBF");
    dbf::File::create(good, {field("NCHTO", 'C', 10), field("KOL", 'N', 5)});
    {
        auto file = dbf::File::open(good, true);
        QByteArray r = file->blankRecord();
        file->store(r, 0, Value::text(QStringLiteral("Ось")));
        for (int i = 0; i < 3; ++i) {
            file->store(r, 1, Value::number(i));
            file->append(r);
        }
    }
    const QByteArray base = readAll(good);  // header 97 bytes, records of 16
    auto patched = [&](std::function<void(QByteArray&)> change) {
        QByteArray b = base;
        change(b);
        return b;
    };
    struct DamageCase {
        const char* title;
        QByteArray bytes;
        const char* reason;
    };
    const DamageCase cases[] = {
        {"empty file", QByteArray(), "файл короче заголовка"},
        {"shorter than the fixed header", base.left(20), "файл короче заголовка"},
        {"shorter than its header length", base.left(80), "файл короче заголовка"},
        {"header length too small", patched([](QByteArray& b) { b[8] = 20; b[9] = 0; }), "неверная длина заголовка"},
        {"header length cuts a descriptor", patched([](QByteArray& b) { b[8] = 50; }), "описание поля обрезано"},
        {"no descriptors", patched([](QByteArray& b) { b[32] = 0x0D; }), "нет описаний полей"},
        {"record length shorter than the fields", patched([](QByteArray& b) { b[10] = 10; }),
         "не сходится с описаниями полей"},
        {"record length zero", patched([](QByteArray& b) { b[10] = 0; b[11] = 0; }), "не сходится с описаниями полей"},
        {"not a table at all", QByteArray("This is plain text, not a table at all. ").repeated(4), "неизвестная версия"},
        {"zero-width field", patched([](QByteArray& b) { b[32 + 16] = 0; b[10] = 6; }), "нулевой длины"},
    };
    int n = 0;
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.title);
        const QString path = folder.file(QStringLiteral("BAD%1.DBF").arg(n++));
        writeAll(path, c.bytes);
        try {
            auto file = dbf::File::open(path);
            ADD_FAILURE() << "opened";
        } catch (const EngineError& e) {
            EXPECT_TRUE(e.message().contains(QFileInfo(path).fileName())) << e.what();
            EXPECT_TRUE(e.message().contains(u"таблица повреждена")) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.what();
        }
    }

    // A header count beyond the file: only the whole records present are read.
    const QString cut = folder.file("CUT.DBF");
    writeAll(cut, patched([](QByteArray& b) {
        b[4] = 10;
        b.chop(1 + 8);  // the end byte and half of the last record
    }));
    auto file = dbf::File::open(cut);
    ASSERT_EQ(file->recordCount(), 2u);
    EXPECT_EQ(forms::text(file->value(file->record(1), 1)), QStringLiteral("1"));
    EXPECT_THROW(file->record(2), EngineError);

    // No terminator, the descriptors filling the header exactly: read as GDAL does.
    const QString noEnd = folder.file("NOEND.DBF");
    writeAll(noEnd, patched([](QByteArray& b) {
        b.remove(96, 1);
        b[8] = 96;
    }));
    EXPECT_EQ(dbf::File::open(noEnd)->recordCount(), 3u);

    // A file cut short by another program while we read it.
    const QString shrinking = folder.file("SHRINK.DBF");
    writeAll(shrinking, base);
    auto reader = dbf::File::open(shrinking);
    QFile::resize(shrinking, 97);
    try {
        reader->record(0);
        ADD_FAILURE() << "read a record that is gone";
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().contains(u"SHRINK.DBF")) << e.what();
    }
}

TEST(Tables, WriteWaitsForAnotherProgramsLockAndGivesUp)
{
    sklad::testing::DataFolder folder;
    const QString path = folder.file("OSGP.DBF");
    dbf::File::create(path, cardFields());
    auto file = dbf::File::open(path, true);
    dbf::Lock::setTimeoutMs(400);

    // Another process holds a write lock on the whole file.
    QProcess holder;
    startLockHolder(holder, path, QStringLiteral("30"));
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_TRUE(holder.readAll().startsWith("locked"));
    const QByteArray before = readAll(path);
    try {
        appendCard(*file, QStringLiteral("1"), QStringLiteral("Болт"), 1, 1);
        ADD_FAILURE() << "wrote through another program's lock";
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().contains(u"OSGP.DBF")) << e.what();
        EXPECT_TRUE(e.message().contains(u"занята")) << e.what();
    }
    EXPECT_EQ(readAll(path), before);
    holder.kill();
    holder.waitForFinished();

    // A lock released within the wait: the write goes through.
    startLockHolder(holder, path, QStringLiteral("0.2"));
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    dbf::Lock::setTimeoutMs(3000);
    appendCard(*file, QStringLiteral("1"), QStringLiteral("Болт"), 1, 1);
    EXPECT_EQ(dbf::File::open(path)->recordCount(), 1u);
    holder.waitForFinished();
}
