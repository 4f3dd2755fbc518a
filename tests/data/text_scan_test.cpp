// The table scan: whole tables read as text by worker threads must give what
// reading record after record gives, in the same order, and stop where that
// reading stops.
#include "data/dbf.h"
#include "data/dbf_scan.h"
#include "data/errors.h"
#include "support/testing.h"

#include <QFile>

#include <cstring>

using namespace sklad;

namespace {

using dbf::field;

struct Row {
    quint32 index;
    std::vector<QString> fields;  // a null QString for a blank field
    bool operator==(const Row&) const = default;
};

// Records of about 2 KB, so that a few hundred of them fill several of the
// scan's pieces; every fifth record deleted.
QString makeTable(sklad::testing::DataFolder& folder, int records)
{
    const QString path = folder.file("WIDE.DBF");
    dbf::File::create(path, {field("NAME", 'C', 200), field("CODE", 'C', 20), field("PRICE", 'N', 12, 2),
                             field("DAY", 'D', 8), field("NOTE", 'C', 254), field("F1", 'C', 254),
                             field("F2", 'C', 254), field("F3", 'C', 254), field("F4", 'C', 254),
                             field("F5", 'C', 254), field("F6", 'C', 254)});
    auto file = dbf::File::open(path, true);
    QByteArray batch;
    for (int i = 0; i < records; ++i) {
        QByteArray record = file->blankRecord();
        file->store(record, 0, Value::text(QStringLiteral("Изделие №%1 «ёлка»").arg(i)));
        if (i % 3)
            file->store(record, 1, Value::text(QStringLiteral("ABC.%1").arg(i * 7)));
        file->store(record, 2, Value::number(i * 1.25 - 100));
        if (i % 4)
            file->store(record, 3, Value::date(QDate(2024, 1, 1).addDays(i)));
        file->store(record, 4 + i % 7, Value::text(QString(i % 250, QChar(u'Ж'))));
        if (i % 5 == 4)
            record[0] = '*';
        batch += record;
    }
    file->appendRecords(batch);
    return path;
}

// What reading record after record gives.
std::vector<Row> readOneByOne(dbf::File& file)
{
    std::vector<Row> rows;
    dbf::RowText text;
    for (quint32 i = 0; i < file.recordCount(); ++i) {
        const char* record = file.record(i);
        if (dbf::File::isDeleted(record))
            continue;
        file.readRow(record, text);
        Row row{i, {}};
        for (int k = 0; k < text.fieldCount(); ++k)
            row.fields.push_back(text.field(k).toString());
        rows.push_back(row);
    }
    return rows;
}

// What the scan gives up to its end or its error (`error` tells which).
std::vector<Row> readByScan(dbf::File& file, int threads, QString* error = nullptr)
{
    std::vector<Row> rows;
    dbf::TextScan scan(file, threads);
    try {
        while (scan.next()) {
            for (int r = 0; r < scan.rows(); ++r) {
                Row row{scan.recordIndex(r), {}};
                for (int k = 0; k < scan.fieldCount(); ++k)
                    row.fields.push_back(scan.field(r, k).toString());
                rows.push_back(row);
            }
        }
    } catch (const Error& e) {
        if (!error)
            throw;
        *error = e.message();
    }
    return rows;
}

TEST(TextScan, GivesEveryLiveRecordInOrderAsReadingOneByOne)
{
    sklad::testing::DataFolder folder;
    const QString path = makeTable(folder, 700);
    auto file = dbf::File::open(path);
    const std::vector<Row> expected = readOneByOne(*file);
    ASSERT_EQ(expected.size(), 560u);
    EXPECT_TRUE(expected[1].fields[1] == QStringLiteral("ABC.7"));
    EXPECT_TRUE(expected[0].fields[1].isNull());
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        auto scanned = dbf::File::open(path);
        EXPECT_EQ(readByScan(*scanned, threads), expected);
    }
    // The same table read as DOS 866, the general way of reading.
    {
        QFile bytes(path);
        ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
        bytes.seek(29);
        bytes.write("\x26", 1);
    }
    {
        auto dos = dbf::File::open(path);
        const std::vector<Row> oneByOne = readOneByOne(*dos);
        EXPECT_NE(oneByOne[0].fields[0], expected[0].fields[0]);  // other letters
        EXPECT_EQ(readByScan(*dbf::File::open(path), 3), oneByOne);
    }
    // Records shorter than 32 bytes, widened 16 bytes at a time.
    const QString narrow = folder.file("NARROW.DBF");
    dbf::File::create(narrow, {field("A", 'C', 10), field("N", 'N', 8, 2)});
    {
        auto file = dbf::File::open(narrow, true);
        for (int i = 0; i < 500; ++i) {
            QByteArray record = file->blankRecord();
            file->store(record, 0, Value::text(QStringLiteral("Щ%1ё").arg(i)));
            if (i % 3)
                file->store(record, 1, Value::number(i / 8.0));
            file->append(record);
        }
    }
    {
        auto file = dbf::File::open(narrow);
        EXPECT_EQ(readByScan(*dbf::File::open(narrow), 2), readOneByOne(*file));
    }
    // A scan left after its first batch ends without waiting for the rest.
    {
        dbf::TextScan scan(*file, 4);
        ASSERT_TRUE(scan.next());
        EXPECT_GT(scan.rows(), 0);
    }
    // Nor has a table whose records are all deleted.
    const QString gone = folder.file("GONE.DBF");
    dbf::File::create(gone, {field("NAME", 'C', 40)});
    {
        auto file = dbf::File::open(gone, true);
        for (int i = 0; i < 5; ++i) {
            QByteArray record = file->blankRecord();
            file->store(record, 0, Value::text(QStringLiteral("Списано")));
            file->markDeleted(file->append(record));
        }
    }
    {
        auto goneFile = dbf::File::open(gone);
        dbf::TextScan scan(*goneFile);
        EXPECT_FALSE(scan.next());
    }
    // An empty table has no batch.
    const QString empty = folder.file("EMPTY.DBF");
    dbf::File::create(empty, {field("A", 'C', 5)});
    auto emptyFile = dbf::File::open(empty);
    dbf::TextScan scan(*emptyFile);
    EXPECT_FALSE(scan.next());
    EXPECT_FALSE(scan.next());
}

// Stored bytes put into one field of one record, as another program might
// have left them.
struct Patch {
    quint32 record;
    int field;
    const char* bytes;
};

void apply(const QString& path, const Patch& patch)
{
    auto file = dbf::File::open(path, true);
    QByteArray record(file->record(patch.record), file->recordLength());
    std::memcpy(record.data() + file->fields()[size_t(patch.field)].offset, patch.bytes, std::strlen(patch.bytes));
    file->rewrite(patch.record, record);
}

TEST(TextScan, StopsWhereReadingOneByOneStops)
{
    struct Case {
        std::vector<Patch> patches;
        const char* error;
        quint32 lastRecord;  // the last record handed out (every fifth is deleted)
    };
    const Case cases[] = {
        {{{403, 3, "2024AB01"}}, "'2024AB01' is not a valid date", 402},
        // Two refusals: the earlier record's comes first, whichever field it is in.
        {{{403, 3, "2024AB01"}, {250, 3, "2024CD01"}, {300, 2, "    12x34.00"}}, "'2024CD01' is not a valid date", 248},
        {{{403, 3, "2024AB01"}, {300, 2, "    12x34.00"}}, "'12x34.00' is not a valid floating point value", 298},
        // Two refusals in one record: the first field's.
        {{{403, 3, "2024AB01"}, {403, 2, "    12x34.00"}}, "'12x34.00' is not a valid floating point value", 402},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        sklad::testing::DataFolder folder;
        const QString path = makeTable(folder, 700);
        for (const Patch& patch : c.patches)
            apply(path, patch);
        for (int threads : {1, 8}) {
            SCOPED_TRACE(threads);
            QString error;
            const std::vector<Row> rows = readByScan(*dbf::File::open(path), threads, &error);
            EXPECT_EQ(error, QString::fromUtf8(c.error));
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows.back().index, c.lastRecord);
            EXPECT_EQ(rows.size(), c.lastRecord + 1 - (c.lastRecord + 1) / 5);  // no record after the bad one
        }
    }
}

TEST(TextScan, StopsWhereTheFileWasCutShort)
{
    sklad::testing::DataFolder folder;
    const QString path = makeTable(folder, 700);
    // A file cut short after it was opened: the whole records before the cut,
    // then the error of a table grown shorter.
    auto cut = dbf::File::open(path);
    QFile bytes(path);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    const QByteArray head = bytes.read(32);
    bytes.close();
    const qint64 header = uchar(head[8]) | (uchar(head[9]) << 8);
    ASSERT_TRUE(QFile::resize(path, header + qint64(350) * cut->recordLength() + 17));
    QString error;
    const std::vector<Row> rows = readByScan(*cut, 3, &error);
    EXPECT_TRUE(error.contains(QStringLiteral("файл стал короче"))) << error.toStdString();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().index, 348u);  // record 349 is deleted
}

} // namespace
