/*
 * Feeds fuzz input to the table engine in two ways: as the bytes of a table file, and as a
 * statement with bound values. Both ways share one temporary folder, which fixedFolder fills on
 * first use, and the saved bytes of its tables. restoreFixedTables writes those bytes back and
 * clears leftovers, so it has to run before a statement if the outcome is not to depend on earlier
 * ones. decodeStatement splits the input and runStatement executes it, while readTableEverywhere
 * takes a path; both read their results through readRecords and readDataset. Engine errors come
 * back as messages.
 */
#include "fuzz_support.h"

#include "data/dbf.h"
#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "data/sql_parser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <vector>

namespace sklad::fuzz {

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs `read` and swallows the conversion errors that single fields give
// (a blank field read as a value, a text that spells no number or date).
template <typename F> void tolerant(F&& read)
{
    // A throw skips the rest of the callable, so callers wrap each conversion separately.
    // Exceptions of other types pass through to the caller.
    try {
        read();
    } catch (const ConversionError&) {
    } catch (const InvalidValueError&) {
    }
}

// One table as makeTable left it; bytes is the whole file, which restoreFixedTables writes back
// under the same name.
struct FixedTable {
    QString name;
    QByteArray bytes;
};

// makeTable adds an entry once it has read the finished file back. The list also decides what may
// stay in the fixed folder: restoreFixedTables removes listed entries of the folder whose names
// are not here.
std::vector<FixedTable>& fixedTables()
{
    static std::vector<FixedTable> tables;
    return tables;
}

dbf::FieldDesc fieldDesc(const char* name, char type, int length, int decimals = 0)
{
    return dbf::FieldDesc{QString::fromLatin1(name), type, length, decimals, 0};
}

// Writes one fixed table: its fields and rows of texts (an empty text leaves
// the field blank); the last row of OSGP.DBF is marked deleted.
void makeTable(const QString& folder, const QString& name, const std::vector<dbf::FieldDesc>& fields,
               const std::vector<std::vector<QString>>& rows, bool deleteLast)
{
    const QString path = folder + u'/' + name;
    dbf::File::create(path, fields);
    auto file = dbf::File::open(path, true);
    // A row may be shorter than the field list: the fourth row of OSGP.DBF gives 7 texts for 12
    // fields, and the other 5 stay as blankRecord made them.
    for (const auto& row : rows) {
        QByteArray rec = file->blankRecord();
        for (size_t i = 0; i < row.size() && i < fields.size(); ++i)
            if (!row[i].isEmpty())
                file->store(rec, int(i), Value::text(row[i]));
        file->append(rec);
    }
    // Records are numbered from 0, so with four rows the deleted one is number 3.
    if (deleteLast && file->recordCount() > 0)
        file->markDeleted(file->recordCount() - 1);
    // The file object is released before the bytes are read, so the saved copy holds everything
    // written, the deletion mark included.
    file.reset();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        fixedTables().push_back({name, f.readAll()});
}

}  // namespace

// Has to come before the fixed tables are filled, because their texts are spelled the Russian way,
// such as "12,5" and "15.03.2024". The pinned date makes an input behave the same on whatever day
// it is run again.
void pinSettings()
{
    services().setRegional(RegionalSettings::russian());
    services().pinToday(QDate(2024, 3, 15));
}

void readRecords(dbf::File& file)
{
    const int fields = int(file.fields().size());
    for (quint32 i = 0; i < file.recordCount(); ++i) {
        const char* rec = file.record(i);
        (void)dbf::File::isDeleted(rec);
        for (int f = 0; f < fields; ++f) {
            (void)file.raw(rec, f);
            (void)file.isBlank(rec, f);
            (void)file.text(rec, f);
            // Covers value() itself: when that throws, the forms below are skipped for this field
            // and the loop goes on with the next one.
            tolerant([&] {
                const Value v = file.value(rec, f);
                if (v.kind() == Value::Kind::Number) {
                    (void)forms::general(v.numberValue());
                    tolerant([&] { (void)forms::roundHalfEven(v.numberValue()); });
                } else if (v.kind() == Value::Kind::Date) {
                    (void)forms::date(v.dateValue());
                } else if (v.kind() == Value::Kind::Text) {
                    // Each form has its own inner call, so a text that fails as a real number is
                    // still tried as a whole number and as a date, and still reaches encode.
                    tolerant([&] { (void)forms::toReal(v.textValue()); });
                    tolerant([&] { (void)forms::toWhole(v.textValue()); });
                    tolerant([&] { (void)forms::toDate(v.textValue()); });
                    (void)file.encode(v.textValue());
                }
            });
        }
    }
}

void readDataset(Dataset& ds)
{
    const qint64 count = ds.recordCount();
    const int fields = ds.fieldCount();
    for (ds.first(); !ds.eof(); ds.next()) {
        (void)ds.recNo();
        for (int f = 0; f < fields; ++f) {
            Field field = ds.field(f);
            (void)field.name();
            (void)field.isNull();
            tolerant([&] { (void)field.value(); });
            tolerant([&] { (void)field.asString(); });
            tolerant([&] { (void)field.asInteger(); });
            tolerant([&] { (void)field.asFloat(); });
            tolerant([&] { (void)field.asDate(); });
        }
    }
    // With 3 records this asks for positions 0 to 4, two more than there are records, so positions
    // outside the data are covered too. textAt stands outside tolerant, so a conversion error from
    // it would escape.
    for (qint64 pos = 0; pos <= count + 1; ++pos)
        for (int f = 0; f < fields; ++f) {
            tolerant([&] { (void)ds.valueAt(pos, f); });
            (void)ds.textAt(pos, f);
        }
    // In an empty dataset count is 0 and both moves ask for the same position.
    ds.setRecNo(count);
    ds.setRecNo(0);
    if (fields > 0)
        (void)ds.fieldIndex(ds.fieldName(0));
}

TableOutcome readTableEverywhere(const QString& path, bool write)
{
    TableOutcome out;
    // A failure in this block returns at once, with resultRecords still -1. records is set before
    // the fields are read, so it can be nonzero beside an openError. The file object lives only in
    // this block and is gone before the query opens the same path.
    try {
        auto file = dbf::File::open(path);
        out.records = file->recordCount();
        readRecords(*file);
        file->refresh();
    } catch (const Error& e) {
        out.openError = e.message();
        return out;
    }
    // The file has been accepted by now, so a failure goes to laterError and the counts gathered
    // so far are kept.
    try {
        Query q;
        q.setSql(QStringLiteral("Select * from ") + Query::quoted(path));
        q.open();
        out.resultRecords = q.recordCount();
        readDataset(q);
        q.close();

        Table t;
        t.setTableName(path);
        t.open();
        readDataset(t);
        t.first();
        for (int f = 0; f < t.fieldCount(); ++f) {
            const QString name = t.fieldName(f);
            // The searched text is taken from the table itself; the second search passes only its
            // first character.
            QString sample = t.textAt(1, f);
            (void)t.locate(name, sample);
            (void)t.locate(name, sample.left(1), true);
        }
        if (write) {
            t.insert();
            // A field that refuses the text with a conversion error is passed over and the record
            // is still posted; the rewrite with 3.5 below works the same way.
            for (int f = 0; f < t.fieldCount(); ++f)
                tolerant([&] { t.field(f).setText(QStringLiteral("12")); });
            t.post();
            t.first();
            if (!t.eof()) {
                t.edit();
                for (int f = 0; f < t.fieldCount(); ++f)
                    tolerant([&] { t.field(f).setNumber(3.5); });
                t.post();
                t.deleteRecord();
            }
            // Closing first makes the second reading go through a newly opened file object, which
            // sees what the writes left in the file.
            t.close();
            auto again = dbf::File::open(path);
            readRecords(*again);
        }
    } catch (const Error& e) {
        out.laterError = e.message();
    }
    return out;
}

StatementInput decodeStatement(const std::uint8_t* data, std::size_t size)
{
    StatementInput in;
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The length is given because the mark holds NUL bytes, at the first of which a plain C string
    // would end.
    static const QByteArray tableMark("\0\0DBF\0", 6);
    const qsizetype mark = bytes.indexOf(tableMark);
    // The table is cut off before the split below, otherwise its own NUL bytes would produce bogus
    // bound values.
    if (mark >= 0) {
        in.table = bytes.mid(mark + tableMark.size());
        bytes.truncate(mark);
    }
    const QList<QByteArray> parts = bytes.split('\0');
    in.sql = QString::fromUtf8(parts.value(0));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray& p = parts[i];
        const qsizetype eq = p.indexOf('=');
        // Drops a part without "=" and one with an empty name.
        if (eq <= 0)
            continue;
        const QString name = QString::fromUtf8(p.left(eq));
        // For "n=T3" eq is 1, so the kind is p[2], 'T', and the rest starts at 3: "3". For "n="
        // nothing follows the sign and the kind falls back to '0', which leaves the value empty.
        const char kind = eq + 1 < p.size() ? p[eq + 1] : '0';
        const QByteArray rest = p.mid(eq + 2);
        Value v;
        switch (kind) {
        case 'T':
            v = Value::text(QString::fromUtf8(rest));
            break;
        case 'N': {
            double d = 0;
            // Leaves d at 0 when no number can be read, and ignores what follows a number: "12x"
            // gives 12.
            std::from_chars(rest.constData(), rest.constData() + rest.size(), d);
            v = Value::number(d);
            break;
        }
        case 'D':
            v = Value::date(QDate::fromString(QString::fromLatin1(rest), QStringLiteral("yyyyMMdd")));
            break;
        default:
            break;
        }
        // When a name occurs twice the later value wins.
        in.params[name] = v;
    }
    return in;
}

QString fixedFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/sklad-fuzz-XXXXXX"));
    static bool made = false;
    if (!made) {
        // Set before the tables are made, so the filling is attempted only once in a process.
        made = true;
        pinSettings();
        const QString folder = dir.path();
        services().setProgramFolder(folder);
        makeTable(
            folder, QStringLiteral("OSGP.DBF"),
            {fieldDesc("NKART", 'C', 4), fieldDesc("DOST", 'D', 8), fieldDesc("CHTO", 'C', 18),
             fieldDesc("NCHTO", 'C', 50), fieldDesc("OCN", 'N', 12, 2), fieldDesc("VES", 'N', 10, 3),
             fieldDesc("NKL", 'C', 1), fieldDesc("NSKL", 'C', 2), fieldDesc("EI", 'C', 2), fieldDesc("CI", 'C', 2),
             fieldDesc("OST", 'N', 5), fieldDesc("KZK", 'C', 6)},
            {{u"12"_s, u"15.03.2024"_s, u"123"_s, u"Болт М12"_s, u"12,5"_s, u"0,125"_s, u"1"_s, u"72"_s, u"01"_s,
              u"01"_s, u"40"_s, u"К-17"_s},
             {u"7"_s, u""_s, u""_s, u"Гайка М12"_s, u"13,5"_s, u""_s, u"2"_s, u"72"_s, u""_s, u"03"_s, u"-3"_s, u""_s},
             {u"8"_s, u"01.01.2000"_s, u"9"_s, u"ёлка"_s, u"0"_s, u"99999,999"_s, u"5"_s, u"72"_s, u"шт"_s, u"16"_s,
              u"99999"_s, u"O'Brien"_s},
             {u"9"_s, u"29.02.2024"_s, u""_s, u"удалённая"_s, u"1"_s, u"1"_s, u"3"_s}},
            true);
        // Field names recur with other types: NKL is a number here and text in OSGP.DBF, NAKL is
        // text here and a number in ARA.DBF.
        makeTable(folder, QStringLiteral("Prin.dbf"),
                  {fieldDesc("NKL", 'N', 2), fieldDesc("NAKL", 'C', 4), fieldDesc("NCHTO", 'C', 50),
                   fieldDesc("DOST", 'D', 8), fieldDesc("KOL", 'N', 10), fieldDesc("NKOL", 'N', 10),
                   fieldDesc("CI", 'C', 2)},
                  {{u"1"_s, u"1234"_s, u"Болт М12"_s, u"15.03.2024"_s, u"10"_s, u"4"_s, u"01"_s},
                   {u"3"_s, u"7"_s, u"Гайка М12"_s, u""_s, u"2"_s, u""_s, u"16"_s}},
                  false);
        // KOL has no decimals, so "2,5" is a value halfway between two whole numbers.
        makeTable(folder, QStringLiteral("ARA.DBF"),
                  {fieldDesc("CI", 'C', 3), fieldDesc("NCHTO", 'C', 60), fieldDesc("KOL", 'N', 10),
                   fieldDesc("NAKL", 'N', 6), fieldDesc("OCN", 'N', 12, 2)},
                  {{u"01"_s, u"Болт М12 оцинкованный"_s, u"10"_s, u"1234"_s, u"12,5"_s},
                   {u"16 "_s, u"Гайка М12"_s, u"2,5"_s, u"77"_s, u""_s}},
                  false);
    }
    return dir.path();
}

void restoreFixedTables()
{
    const QString folder = fixedFolder();
    const QStringList present = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : present) {
        // Names are compared exactly, letter case included.
        const bool fixed = std::any_of(fixedTables().begin(), fixedTables().end(),
                                       [&](const FixedTable& t) { return t.name == name; });
        if (!fixed) {
            QFileInfo info(folder + u'/' + name);
            if (info.isDir())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
    }
    // Written back unconditionally, since a statement with bound values edits the first record of
    // its result.
    for (const FixedTable& t : fixedTables()) {
        QFile f(folder + u'/' + t.name);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(t.bytes);
    }
}

QString runStatement(const StatementInput& input)
{
    const QString folder = fixedFolder();
    if (!input.table.isEmpty()) {
        // Removed again by the next restoreFixedTables().
        QFile f(folder + QStringLiteral("/HOSTILE.DBF"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(input.table);
    }
    // %FIXED% in a statement stands for the fixed folder (seeds with full paths).
    const QString text = QString(input.sql).replace(QStringLiteral("%FIXED%"), folder);
    try {
        const sql::Statement st = sql::parse(text);
        // Only the fixed folder is touched: a name with a folder part is run
        // only when it points into the fixed folder.
        const QString table = st.kind == sql::Statement::Kind::Select ? st.select.table : st.create.table;
        // A bare name passes. With a separator only a SELECT directly inside the folder runs:
        // folder/OSGP.DBF does, folder/sub/X.DBF does not. "skipped" is returned for the rest,
        // which is neither an engine message nor the empty text of success.
        if (table.contains(u'/') || table.contains(u'\\')) {
            if (st.kind != sql::Statement::Kind::Select || !table.startsWith(folder + u'/')
                || table.mid(folder.size() + 1).contains(u'/') || table.contains(QStringLiteral("..")))
                return QStringLiteral("skipped");
        }
        Query q;
        q.setSql(text);
        for (const auto& [name, value] : input.params)
            q.setParam(name, value);
        if (st.kind == sql::Statement::Kind::CreateTable) {
            q.execSql();
            const QString made = dbf::File::resolve(folder + u'/' + table);
            if (!made.isEmpty()) {
                auto file = dbf::File::open(made, true);
                QByteArray rec = file->blankRecord();
                for (int f = 0; f < int(file->fields().size()); ++f) {
                    // Taken anew for each field, so the first bound value goes into all fields;
                    // without bound values the record stays blank.
                    const auto it = input.params.begin();
                    if (it != input.params.end())
                        tolerant([&] { file->store(rec, f, it->second); });
                }
                file->append(rec);
                readRecords(*file);
            }
            return QString();
        }
        q.open();
        readDataset(q);
        q.first();
        if (!q.eof() && !input.params.empty()) {
            q.edit();
            auto it = input.params.begin();
            // The values are dealt out in rounds, in the order of their names: a and b over five
            // fields give a, b, a, b, a. The check for the end comes before the use, so the
            // iterator is never dereferenced there.
            for (int f = 0; f < q.fieldCount(); ++f, ++it) {
                if (it == input.params.end())
                    it = input.params.begin();
                tolerant([&] { q.field(f).setValue(it->second); });
            }
            q.post();
            q.first();
            readDataset(q);
        }
        return QString();
    } catch (const Error& e) {
        return e.message();
    }
}

}  // namespace sklad::fuzz
