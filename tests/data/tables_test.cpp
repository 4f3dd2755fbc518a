// Table files: the bytes we write, reading back, names found regardless of
// letter case, code pages, damaged files and locks.
#include "data/dbf.h"
#include "data/dbf_lock.h"
#include "data/errors.h"
#include "data/query.h"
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
    return {field("NKART", 'C', 4),   field("DOST", 'D', 8),    field("CHTO", 'C', 18), field("NCHTO", 'C', 50),
            field("OCN", 'N', 12, 2), field("VES", 'N', 10, 3), field("NKL", 'C', 1),   field("NSKL", 'C', 2),
            field("EI", 'C', 2),      field("CI", 'C', 2),      field("OST", 'N', 5),   field("KZK", 'C', 6)};
}

QByteArray readAll(const QString& path)
{
    // A failed open is reported with EXPECT, not ASSERT, because ASSERT can only return from a
    // void function. The caller then gets an empty array and carries on.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // Truncate replaces the whole content, so a shorter array leaves no tail of the old file. The
    // bytes are surely on disk only once `f` is destroyed on return. A failed ASSERT here leaves
    // this helper, not the test that called it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Another process that takes a write lock on the whole file at `path`, says
// "locked" and keeps the lock for `seconds`.
void startLockHolder(QProcess& holder, const QString& path, const QString& seconds)
{
    // It has to be a separate process, because POSIX record locks never conflict within one
    // process. The file is opened for update since an exclusive lock needs a writable descriptor,
    // and the print is flushed because output to a pipe would otherwise stay buffered until the
    // script ends. The lock goes when the process exits.
    holder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl,sys,time\nf=open(sys.argv[1],'r+b')\nfcntl.lockf(f,fcntl.LOCK_EX)\n"
                                 "print('locked',flush=True)\ntime.sleep(float(sys.argv[2]))\n"),
                  path, seconds});
}

void appendCard(dbf::File& file, const QString& number, const QString& name, double price, int quantity)
{
    // Only five of the twelve fields are stored. The others, KZK among them, keep the blank
    // record's padding, which the read-back test relies on. The file must be open for writing, and
    // each call appends one record.
    QByteArray record = file.blankRecord();
    file.store(record, file.fieldIndex(u"NKART"), Value::text(number));
    file.store(record, file.fieldIndex(u"DOST"), Value::date(QDate(2024, 3, 1)));
    file.store(record, file.fieldIndex(u"NCHTO"), Value::text(name));
    file.store(record, file.fieldIndex(u"OCN"), Value::number(price));
    file.store(record, file.fieldIndex(u"OST"), Value::number(quantity));
    file.append(record);
}

}  // namespace

// Checks the raw bytes at fixed offsets instead of reading through dbf::File, so a mistake made
// alike in the writing and the reading code can't hide. First the empty table is checked, then the
// same file after two appends.
TEST(Tables, CreatedFileHasTheHeaderOtherProgramsExpect)
{
    sklad::testing::DataFolder folder;
    const QString path = folder.file("OSGP.DBF");
    dbf::File::create(path, cardFields());
    const QByteArray bytes = readAll(path);
    // The fixed part of 32 bytes, 32 for each of the twelve descriptors and one terminator byte
    // make 417.
    const int headerLength = 32 + 32 * 12 + 1;
    // The leading 1 is the deletion flag that precedes the fields in every record; with the widths
    // the sum is 121.
    const int recordLength = 1 + 4 + 8 + 18 + 50 + 12 + 10 + 1 + 2 + 2 + 2 + 5 + 6;
    ASSERT_EQ(bytes.size(), headerLength + 1);
    EXPECT_EQ(quint8(bytes[0]), 0x03);
    // The date's year is stored as years since 1900, so 2024 gives 124; month and day follow in
    // the next two bytes.
    EXPECT_EQ(quint8(bytes[1]), 124);  // 2024, the pinned today
    EXPECT_EQ(quint8(bytes[2]), 3);
    EXPECT_EQ(quint8(bytes[3]), 15);
    EXPECT_EQ(bytes.mid(4, 4), QByteArray(4, '\0'));
    // Both lengths are 16-bit with the low byte first: 417 is 0x01A1, stored as A1 01. The quint8
    // casts are needed because plain char may be signed, and A1 would then widen to a negative
    // number and spoil the sum.
    EXPECT_EQ(quint8(bytes[8]) | (quint8(bytes[9]) << 8), headerLength);
    EXPECT_EQ(quint8(bytes[10]) | (quint8(bytes[11]) << 8), recordLength);
    // The language-driver byte: 0xC9 marks the table as Windows-1251, the code page the name's
    // bytes are checked in below.
    EXPECT_EQ(quint8(bytes[29]), 0xC9);
    // NCHTO: the fourth descriptor, C 50 with the decimals byte 0.
    const QByteArray nchto = bytes.mid(32 + 3 * 32, 32);
    // The length 6 is given explicitly so that the NUL after the name is compared too; the name
    // must end there.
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
    // Only one end byte is counted after two appends, so each append has to write over the old
    // 0x1A and put a new one after its record: 417 + 2 * 121 + 1 = 660.
    ASSERT_EQ(after.size(), headerLength + 2 * recordLength + 1);
    EXPECT_EQ(quint8(after[4]), 2);
    EXPECT_EQ(quint8(after.back()), 0x1A);
    // Windows-1251 bytes for the name.
    EXPECT_TRUE(after.contains(QByteArray("\xc1\xee\xeb\xf2 \xcc\x38\xf5\x32\x30")));
}

// The writer and the reader are two objects on one file, opened while it is still empty. The final
// checks use a third object opened after all the writes, so they see what reached the file and not
// what the writer holds in memory.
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

    // The record count is taken at open and kept, so three appends by another object don't show
    // until refresh() is called.
    EXPECT_EQ(reader->recordCount(), 0u);
    reader->refresh();  // sees the other writer's records
    ASSERT_EQ(reader->recordCount(), 3u);

    // This constructor copies the bytes, so the record can be edited without touching the memory
    // that record() points into. Only OST is changed; the other fields go back as they were read.
    QByteArray second(writer->record(1), writer->recordLength());
    writer->store(second, writer->fieldIndex(u"OST"), Value::number(99));
    writer->rewrite(1, second);
    // Deleting only sets the record's flag. The record keeps its place and its number, which is
    // why the count below is still 3 and the later records are still found at 1 and 2.
    writer->markDeleted(0);

    auto file = dbf::File::open(path);
    ASSERT_EQ(file->recordCount(), 3u);
    EXPECT_TRUE(dbf::File::isDeleted(file->record(0)));
    EXPECT_FALSE(dbf::File::isDeleted(file->record(1)));
    // Field names are looked up regardless of letter case: the descriptor says NCHTO. An unknown
    // name gives -1, not an exception.
    const int name = file->fieldIndex(u"nchto");
    const int ost = file->fieldIndex(u"OST");
    const int kzk = file->fieldIndex(u"KZK");
    EXPECT_EQ(file->fieldIndex(u"NOPE"), -1);
    EXPECT_EQ(file->text(file->record(1), name), QStringLiteral("Шайба 8"));
    EXPECT_EQ(file->value(file->record(1), ost), Value::number(99));
    EXPECT_EQ(file->text(file->record(2), name), QStringLiteral("Ёлочный зажим «Ъ»"));
    EXPECT_EQ(forms::text(file->value(file->record(2), file->fieldIndex(u"DOST"))), QStringLiteral("01.03.2024"));
    // appendCard never stores KZK, so the field is all padding: it counts as blank and its value
    // is null, not an empty text.
    EXPECT_TRUE(file->isBlank(file->record(2), kzk));
    EXPECT_TRUE(file->value(file->record(2), kzk).isNull());

    // Writes through a read-only table are refused.
    EXPECT_THROW(file->append(file->blankRecord()), EngineError);
    // Records are numbered from 0, so with three of them 3 is the first number out of range.
    EXPECT_THROW(file->record(3), EngineError);
}

// The write lock of a read-modify-write: what was read before it is read
// again from the file under it, so a record another writer deleted reads as
// deleted and one appended is counted; writes inside it go through.
TEST(Tables, AWriteLockReadsTheFileAgainUnderIt)
{
    sklad::testing::DataFolder folder;
    const QString path = folder.file("OSGP.DBF");
    dbf::File::create(path, cardFields());
    auto saver = dbf::File::open(path, true);
    appendCard(*saver, QStringLiteral("1"), QStringLiteral("Болт М8х20"), 12.5, 3);
    appendCard(*saver, QStringLiteral("2"), QStringLiteral("Шайба 8"), 0.4, 100);
    ASSERT_FALSE(dbf::File::isDeleted(saver->record(0)));

    // Another workplace removes the first card and adds a third.
    {
        auto other = dbf::File::open(path, true);
        other->markDeleted(0);
        appendCard(*other, QStringLiteral("3"), QStringLiteral("Гайка М8"), 1, 7);
    }
    // The saver still works from what it read at open: two records, the first not deleted. A
    // read-modify-write based on this state would miss both changes of the other workplace.
    EXPECT_EQ(saver->recordCount(), 2u);
    EXPECT_FALSE(dbf::File::isDeleted(saver->record(0))) << "the first read is kept until the lock";
    {
        // Taking the lock is what brings the saver up to date; no refresh() is called. Whatever is
        // to be changed must therefore be read after this line, as card 2 is below. A pointer or
        // copy taken earlier may be out of date.
        const dbf::File::WriteLock held(*saver);
        ASSERT_EQ(saver->recordCount(), 3u);
        EXPECT_TRUE(dbf::File::isDeleted(saver->record(0)));
        EXPECT_EQ(saver->text(saver->record(2), saver->fieldIndex(u"NCHTO")), QStringLiteral("Гайка М8"));
        QByteArray card(saver->record(1), saver->recordLength());
        saver->store(card, saver->fieldIndex(u"OST"), Value::number(101));
        saver->rewrite(1, card);
        appendCard(*saver, QStringLiteral("4"), QStringLiteral("Винт М6"), 2, 5);
        // A nested lock, and other objects opened and closed on the file, change nothing.
        const dbf::File::WriteLock again(*saver);
        // The temporary File is opened and closed within this statement while both locks are held.
        // It counts the two first cards, the other workplace's third and the fourth just appended;
        // the deleted card is still among them.
        EXPECT_EQ(dbf::File::open(path)->recordCount(), 4u);
    }
    auto file = dbf::File::open(path);
    ASSERT_EQ(file->recordCount(), 4u);
    EXPECT_TRUE(dbf::File::isDeleted(file->record(0)));
    EXPECT_EQ(file->value(file->record(1), file->fieldIndex(u"OST")), Value::number(101));
    EXPECT_EQ(file->text(file->record(3), file->fieldIndex(u"NCHTO")), QStringLiteral("Винт М6"));

    // Only a table open for writing can be held for a write.
    EXPECT_THROW({ const dbf::File::WriteLock held(*file); }, EngineError);
}

TEST(Tables, ManyRecordsReadInOrder)
{
    sklad::testing::DataFolder folder;
    const QString path = folder.file("BIG.DBF");
    // A record is 1 + 8 + 30 = 39 bytes, so 100000 of them make about 3.9 MB.
    dbf::File::create(path, {field("N", 'N', 8), field("T", 'C', 30)});
    auto file = dbf::File::open(path, true);
    QByteArray records;
    QByteArray record = file->blankRecord();
    const int count = 100000;  // several read chunks
    for (int i = 0; i < count; ++i) {
        file->store(record, 0, Value::number(i));
        file->store(record, 1, Value::text(QStringLiteral("запись %1").arg(i)));
        // The records are joined with nothing between them, in the layout they have in the file,
        // and handed over in one call. The single `record` buffer can be reused because += copies
        // its bytes.
        records += record;
    }
    EXPECT_EQ(file->appendRecords(records), 0u);
    auto reader = dbf::File::open(path);
    ASSERT_EQ(reader->recordCount(), quint32(count));
    for (quint32 i = 0; i < quint32(count); i += 1) {
        // The pointer is used at once and not kept across the next record() call, since another
        // read may replace the data behind it.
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
    // resolve() returns the name as it is spelled on disk, not as it was asked for, and an empty
    // string if no spelling exists. open() uses that name too, as path() shows.
    EXPECT_EQ(dbf::File::resolve(folder.file("OSGP.dbf")), folder.file("OSGP.DBF"));
    EXPECT_EQ(dbf::File::resolve(folder.file("osgp.DbF")), folder.file("OSGP.DBF"));
    EXPECT_EQ(dbf::File::resolve(folder.file("PRIN.DBF")), folder.file("Prin.dbf"));
    EXPECT_EQ(dbf::File::open(folder.file("OSGP.dbf"))->path(), folder.file("OSGP.DBF"));
    EXPECT_TRUE(dbf::File::resolve(folder.file("ARA.DBF")).isEmpty());

    // An exact match wins over another spelling.
    dbf::File::create(folder.file("ara.dbf"), {field("A", 'C', 1)});
    // The second spelling is made with a plain file copy because File::create refuses a name that
    // exists in any letter case. The two files can stand side by side only on a case-sensitive
    // file system.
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
    // One record is put in first so that the refused create can be told from one that replaced the
    // file: an emptied table would count 0 records instead of 1.
    appendCard(*osgp, QStringLiteral("1"), QStringLiteral("Болт"), 1, 1);
    EXPECT_THROW(dbf::File::create(folder.file("osgp.dbf"), cardFields()), EngineError);
    EXPECT_EQ(dbf::File::open(folder.file("OSGP.DBF"))->recordCount(), 1u);
}

// A table of a name field (C 60) and a number, marked `languageByte`, with
// one record for each text, stored by the converter `codec`.
void makeCodePageTable(const QString& path, quint8 languageByte, const char* codec, const QStringList& texts)
{
    // The table is made with File::create only for its header. The records are then put together
    // byte by byte, so the texts reach the file without passing through the encoding in store(),
    // which is what the test examines.
    dbf::File::create(path, {field("NCHTO", 'C', 60), field("KOL", 'N', 5)});
    QByteArray bytes = readAll(path);
    bytes[29] = char(languageByte);
    // Drops the end byte so that the records follow the header directly; it is put back after the
    // last one.
    bytes.chop(1);
    for (const QString& text : texts) {
        const QByteArray encoded = QStringEncoder(codec).encode(text);
        // Guards the table of cases itself: a letter missing from the code page would be replaced
        // in encoding, and the later comparison would then fail for the wrong reason.
        ASSERT_EQ(QStringDecoder(codec).decode(encoded), text) << "the case's text is not in its code page";
        // 66 is the deletion flag, 60 bytes of name and 5 of number. The space in the first byte
        // means the record is not deleted, and the number starts at 1 + 60 = 61.
        QByteArray record(66, ' ');
        ASSERT_LE(encoded.size(), 60);
        std::memcpy(record.data() + 1, encoded.constData(), size_t(encoded.size()));
        std::memcpy(record.data() + 61, "    7", 5);
        bytes += record;
    }
    bytes += '\x1A';
    // Only the lowest byte of the 32-bit record count is set; the other three are still zero from
    // create. That is enough for the handful of texts in a case.
    bytes[4] = char(texts.size());
    writeAll(path, bytes);
}

// Which code page a table's texts are read and written in: a .cpg file beside
// another program's table, the language-driver byte, and for an unmarked table
// the DOS 866 test of its bytes; never a .cpg file beside our own tables; an
// unknown mark refused. A character the code page lacks is never written.
TEST(Tables, CodePageOfEveryKindOfTable)
{
    sklad::testing::DataFolder folder;
    const QString cyrillic = QStringLiteral("Шпилька Ёж");
    struct CodePageCase {
        const char* title;
        const char* file;
        quint8 languageByte;
        const char* cpg;                // nullptr: no .cpg file
        const char* stored;             // the converter the test stores its texts with
        const char* read;               // the converter the table must be read with; nullptr: refused
        QStringList texts;              // the records' names (the first one is written back too)
        const char* fixture = nullptr;  // a table file of tests/data/fixtures instead of one made here
    };
    const QStringList russianMixed{cyrillic, QStringLiteral("Кронштейн опоры двигателя"), QStringLiteral("Вал d=25")};
    const QStringList russianUpper{QStringLiteral("БОЛТ М10Х30"), QStringLiteral("ГАЙКА М10"),
                                   QStringLiteral("ШАЙБА 10")};
    const QStringList russianLower{QStringLiteral("втулка опоры"), QStringLiteral("кольцо уплотнительное")};
    const CodePageCase cases[] = {
        {"DOS 437 (0x01)", "ARA.DBF", 0x01, nullptr, "IBM437", "IBM437", {QStringLiteral("Grüße ½ ÿ Ç")}},
        {"DOS 437, a regional mark (0x1B)", "ARA.DBF", 0x1B, nullptr, "IBM437", "IBM437", {QStringLiteral("Café")}},
        {"DOS 850 (0x02)", "ARA.DBF", 0x02, nullptr, "IBM850", "IBM850", {QStringLiteral("Smørrebrød Ø Ã")}},
        {"DOS 852 (0x64)", "ARA.DBF", 0x64, nullptr, "IBM852", "IBM852", {QStringLiteral("Łódź Čeština")}},
        {"DOS 866 (0x26)", "ARA.DBF", 0x26, nullptr, "IBM866", "IBM866", russianMixed},
        {"DOS 866 (0x65)", "RAS.dbf", 0x65, nullptr, "IBM866", "IBM866", russianMixed},
        {"Windows 1250 (0xC8)", "ARA.DBF", 0xC8, nullptr, "windows-1250", "windows-1250", {QStringLiteral("Łódź ő ű")}},
        {"Windows 1251 (0xC9)", "ARA.DBF", 0xC9, nullptr, "windows-1251", "windows-1251", russianMixed},
        {"Windows 1252 (0x03)",
         "ARA.DBF",
         0x03,
         nullptr,
         "windows-1252",
         "windows-1252",
         {QStringLiteral("Crème brûlée €")}},
        {"Windows 1252 (0x57)", "ARA.DBF", 0x57, nullptr, "windows-1252", "windows-1252", {QStringLiteral("Œuvre ‰")}},
        {"unmarked, Windows-1251 texts", "ARA.DBF", 0x00, nullptr, "windows-1251", "windows-1251", russianMixed},
        {"unmarked, Windows-1251 capitals", "KACZCH.DBF", 0x00, nullptr, "windows-1251", "windows-1251", russianUpper},
        {"unmarked, Windows-1251 lower case", "ARA.DBF", 0x00, nullptr, "windows-1251", "windows-1251", russianLower},
        {"unmarked, DOS 866 texts", "ARA.DBF", 0x00, nullptr, "IBM866", "IBM866", russianMixed},
        {"unmarked, DOS 866 capitals", "KACZCH.DBF", 0x00, nullptr, "IBM866", "IBM866", russianUpper},
        {"unmarked, DOS 866 lower case", "RAS.dbf", 0x00, nullptr, "IBM866", "IBM866", russianLower},
        // The DOS 866 test at its limits: 19 of 20 bytes above 0x7F in its
        // letter ranges, and at most half of them Windows-1251 letters.
        {"unmarked, 19 of 20 high bytes DOS 866 letters",
         "ARA.DBF",
         0x00,
         nullptr,
         "IBM866",
         "IBM866",
         {QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТ░")}},
        {"unmarked, 18 of 20 high bytes in the DOS 866 letter ranges",
         "ARA.DBF",
         0x00,
         nullptr,
         "windows-1251",
         "windows-1251",
         {QStringLiteral("——————————————————№№")}},
        {"unmarked, half the high bytes also Windows-1251 letters",
         "ARA.DBF",
         0x00,
         nullptr,
         "IBM866",
         "IBM866",
         {QStringLiteral("АБВГДЕЖЗИЙрстуфхцчшщ")}},
        {"unmarked, 11 of 20 high bytes Windows-1251 letters",
         "ARA.DBF",
         0x00,
         nullptr,
         "windows-1251",
         "windows-1251",
         {QStringLiteral("абвгдежзийк—…•™§©®‰–")}},
        {"unmarked, no letters beyond ASCII",
         "ARA.DBF",
         0x00,
         nullptr,
         "windows-1251",
         "windows-1251",
         {QStringLiteral("M10 BOLT")}},
        {"unmarked, DOS 866 saved by a spreadsheet",
         "ARA.DBF",
         0x00,
         nullptr,
         "IBM866",
         "IBM866",
         {QStringLiteral("Болт М10х30 ст.45"), QStringLiteral("Кронштейн опоры двигателя"),
          QStringLiteral("Вал d=25 ГОСТ 1050"), QStringLiteral("шайба пружинная 10"),
          QStringLiteral("Ёлка \"Ъ\", щётка; ЭЮЯ эюя")},
         "ara_dos866_spreadsheet.dbf"},
        {"cpg 866 over the byte", "ARA.DBF", 0xC9, "866\r\n", "IBM866", "IBM866", russianMixed},
        {"cpg CP1251 over the byte", "ARA.DBF", 0x26, "CP1251", "windows-1251", "windows-1251", russianMixed},
        {"cpg ANSI 1251 on an unmarked table", "ARA.DBF", 0x00, "ANSI 1251\n", "windows-1251", "windows-1251",
         russianLower},
        {"cpg UTF-8", "ARA.DBF", 0x00, "UTF-8", "UTF-8", "UTF-8", russianMixed},
        {"cpg over an unknown mark", "ARA.DBF", 0x7D, "1251", "windows-1251", "windows-1251", russianMixed},
        {"our balances with a cpg 1252 beside", "OSGP.DBF", 0xC9, "1252", "windows-1251", "windows-1251", russianMixed},
        {"our receipts with a cpg UTF-8 beside", "Prin.dbf", 0xC9, "UTF-8", "windows-1251", "windows-1251",
         russianMixed},
        {"our balances, lower-case name, cpg 866", "osgp.dbf", 0xC9, "866", "windows-1251", "windows-1251",
         russianMixed},
        {"unknown mark 0x7D", "ARA.DBF", 0x7D, nullptr, "windows-1251", nullptr, russianMixed},
        {"unknown mark 0x04", "RAS.dbf", 0x04, nullptr, "windows-1251", nullptr, russianMixed},
    };
    int n = 0;
    for (const CodePageCase& c : cases) {
        SCOPED_TRACE(c.title);
        sklad::testing::DataFolder own(QStringLiteral("case%1").arg(n++));
        const QString path = own.file(QString::fromLatin1(c.file));
        if (c.fixture) {
            ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(qgetenv("SKLAD_SOURCE_DIR"))
                                        + QStringLiteral("/tests/data/fixtures/") + QString::fromLatin1(c.fixture),
                                    path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        } else {
            makeCodePageTable(path, c.languageByte, c.stored, c.texts);
        }
        const QString cpgPath = path.left(path.size() - 4) + QStringLiteral(".cpg");
        if (c.cpg)
            writeAll(cpgPath, c.cpg);
        if (!c.read) {
            try {
                dbf::File::open(path);
                ADD_FAILURE() << "a table with an unknown code-page mark was read";
            } catch (const EngineError& e) {
                EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.file))) << e.what();
                EXPECT_TRUE(e.message().contains(QStringLiteral("неизвестная кодовая страница"))) << e.what();
                const QString mark = QStringLiteral("0x")
                                     + QString::number(c.languageByte, 16).toUpper().rightJustified(2, u'0');
                EXPECT_TRUE(e.message().contains(mark)) << e.what();
            }
            continue;
        }
        auto file = dbf::File::open(path, true);
        const int name = file->fieldIndex(u"NCHTO");
        ASSERT_GE(name, 0);
        for (int i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(file->text(file->record(quint32(i)), name), c.texts[i]);

        // Written texts go in the code page the table is read in.
        QByteArray second = file->blankRecord();
        file->store(second, name, Value::text(c.texts[0]));
        EXPECT_EQ(file->raw(second.constData(), name).toByteArray().trimmed(),
                  QStringEncoder(c.read).encode(c.texts[0]));
        // A character the code page lacks: an invalid value naming the field, nothing stored.
        const QString foreign = QStringLiteral("中");
        const QByteArray before = second;
        try {
            file->store(second, name, Value::text(c.texts[0].left(3) + foreign));
            if (QByteArray(c.read) != "UTF-8")
                ADD_FAILURE() << "stored a character the code page lacks";
        } catch (const InvalidValueError& e) {
            EXPECT_NE(QByteArray(c.read), "UTF-8");
            EXPECT_TRUE(e.message().contains(QStringLiteral("NCHTO"))) << e.what();
            EXPECT_TRUE(e.message().contains(foreign)) << e.what();
            EXPECT_EQ(second, before);
        }
        // Our own tables: a new card is found by the name of the old one.
        if (QByteArray(c.file).toUpper() == "OSGP.DBF" || QByteArray(c.file).toUpper() == "PRIN.DBF") {
            file->append(second);
            Query q;
            q.setSql(QStringLiteral("Select * from ") + Query::quoted(path) + QStringLiteral(" where NCHTO = :n"));
            q.setParam(QStringLiteral("n"), Value::text(c.texts[0]));
            q.open();
            EXPECT_EQ(q.recordCount(), 2);
        }
    }
}

// A folder that holds two tables (or two .cpg files) whose names differ only
// in letter case: the name asked for exactly is the one opened, by the file
// layer, a table object and a statement alike; a name matching neither
// exactly finds one that matches ignoring case. The tables read through a
// .cpg are marked with another code page than the one they are stored in,
// so reading one without its own .cpg would garble its name.
TEST(Tables, AnExactNameWinsOverATwinInAnotherLetterCase)
{
    struct Twin {
        const char* file;
        quint8 languageByte;
        const char* stored;  // the converter its text is stored with
        const char* text;
    };
    struct Cpg {
        const char* file;
        const char* text;
    };
    struct TwinCase {
        const char* title;
        std::vector<Twin> tables;
        std::vector<Cpg> cpgs;
        const char* asked;
        const char* read;  // the text read from the table opened
    };
    const Twin upper{"RAS.dbf", 0xC9, "windows-1251", "РАСХОД ЗАГЛАВНЫЙ"};
    const Twin lower{"ras.dbf", 0x65, "IBM866", "расход строчный"};
    const Twin upper866{"RAS.dbf", 0xC9, "IBM866", "РАСХОД ЗАГЛАВНЫЙ"};  // read right only by its .cpg
    const Twin lower1251{"ras.dbf", 0x65, "windows-1251", "расход строчный"};
    const TwinCase cases[] = {
        {"two tables, the lower-case name asked", {upper, lower}, {}, "ras.dbf", "расход строчный"},
        {"two tables, the upper-case name asked", {upper, lower}, {}, "RAS.dbf", "РАСХОД ЗАГЛАВНЫЙ"},
        {"two tables and two .cpg files, lower case",
         {upper866, lower1251},
         {{"RAS.cpg", "866"}, {"ras.cpg", "1251"}},
         "ras.dbf",
         "расход строчный"},
        {"two tables and two .cpg files, upper case",
         {upper866, lower1251},
         {{"RAS.cpg", "866"}, {"ras.cpg", "1251"}},
         "RAS.dbf",
         "РАСХОД ЗАГЛАВНЫЙ"},
        {"one table and two .cpg files",
         {upper866},
         {{"RAS.cpg", "866"}, {"ras.cpg", "1251"}},
         "RAS.dbf",
         "РАСХОД ЗАГЛАВНЫЙ"},
        {"one table, its .cpg in another letter case", {upper866}, {{"ras.cpg", "866"}}, "RAS.dbf", "РАСХОД ЗАГЛАВНЫЙ"},
        {"one table asked in another letter case", {lower}, {}, "RAS.DBF", "расход строчный"},
    };
    int n = 0;
    for (const TwinCase& c : cases) {
        SCOPED_TRACE(c.title);
        sklad::testing::DataFolder folder(QStringLiteral("twins%1").arg(n++));
        for (const Twin& t : c.tables) {
            // Made under a name of its own, since a table is never created
            // beside one of the same name in another letter case.
            const QString made = folder.file(QStringLiteral("made.dbf"));
            makeCodePageTable(made, t.languageByte, t.stored, {QString::fromUtf8(t.text)});
            ASSERT_TRUE(QFile::rename(made, folder.file(QString::fromLatin1(t.file))));
        }
        for (const Cpg& cpg : c.cpgs)
            writeAll(folder.file(QString::fromLatin1(cpg.file)), cpg.text);
        const QString asked = QString::fromLatin1(c.asked);
        const QString read = QString::fromUtf8(c.read);

        auto file = dbf::File::open(folder.file(asked));
        EXPECT_EQ(file->text(file->record(0), file->fieldIndex(u"NCHTO")), read);

        Table table;
        table.setTableName(folder.file(asked));
        table.open();
        EXPECT_EQ(table.fieldByName(QStringLiteral("NCHTO")).asString(), read);

        Query query;
        query.setSql(QStringLiteral("Select NCHTO from ") + Query::quoted(asked));
        query.open();
        EXPECT_EQ(query.fieldByName(QStringLiteral("NCHTO")).asString(), read);
    }
}

TEST(Tables, OtherFieldTypesAndFoxProHeadersReadWithoutComplaint)
{
    sklad::testing::DataFolder folder;
    // A table with L, M and I fields beside ours.
    const QString path = folder.file("EXTRA.DBF");
    dbf::File::create(
        path, {field("NCHTO", 'C', 10), field("FLAG", 'C', 1), field("MEMO", 'C', 10), field("OCN", 'N', 6, 2)});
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
        {"header length too small", patched([](QByteArray& b) {
             b[8] = 20;
             b[9] = 0;
         }),
         "неверная длина заголовка"},
        {"header length cuts a descriptor", patched([](QByteArray& b) { b[8] = 50; }), "описание поля обрезано"},
        {"no descriptors", patched([](QByteArray& b) { b[32] = 0x0D; }), "нет описаний полей"},
        {"record length shorter than the fields", patched([](QByteArray& b) { b[10] = 10; }),
         "не сходится с описаниями полей"},
        {"record length zero", patched([](QByteArray& b) {
             b[10] = 0;
             b[11] = 0;
         }),
         "не сходится с описаниями полей"},
        {"not a table at all", QByteArray("This is plain text, not a table at all. ").repeated(4),
         "неизвестная версия"},
        {"zero-width field", patched([](QByteArray& b) {
             b[32 + 16] = 0;
             b[10] = 6;
         }),
         "нулевой длины"},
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
    // The name holds "%1", which the message keeps as it is.
    const QString cut = folder.file("CUT%1.DBF");
    writeAll(cut, patched([](QByteArray& b) {
                 b[4] = 10;
                 b.chop(1 + 8);  // the end byte and half of the last record
             }));
    auto file = dbf::File::open(cut);
    ASSERT_EQ(file->recordCount(), 2u);
    EXPECT_EQ(forms::text(file->value(file->record(1), 1)), QStringLiteral("1"));
    try {
        file->record(2);
        ADD_FAILURE() << "read a record beyond the file";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Файл ") + QDir::toNativeSeparators(cut) + QStringLiteral(": нет записи 3"));
    }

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
    // A short wait, so that the write that has to be refused doesn't hold up the test run.
    dbf::Lock::setTimeoutMs(400);

    // Another process holds a write lock on the whole file.
    QProcess holder;
    startLockHolder(holder, path, QStringLiteral("30"));
    // The holder prints only after it has the lock, so waiting for its output makes sure the write
    // below really meets a locked file. Its 30 seconds far outlast the 400 ms wait.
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
    // The whole file is compared, so a refused append may not have touched the header's record
    // count or date either.
    EXPECT_EQ(readAll(path), before);
    holder.kill();
    // The lock is released when the process ends, and the same QProcess can't be started again
    // until it has finished.
    holder.waitForFinished();

    // A lock released within the wait: the write goes through.
    startLockHolder(holder, path, QStringLiteral("0.2"));
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    // The wait is now much longer than the 0.2 seconds the lock is kept, so the append has to wait
    // and then succeed. The count of 1 also confirms that the refused card was not written later.
    dbf::Lock::setTimeoutMs(3000);
    appendCard(*file, QStringLiteral("1"), QStringLiteral("Болт"), 1, 1);
    EXPECT_EQ(dbf::File::open(path)->recordCount(), 1u);
    holder.waitForFinished();
}
