/*
 * Makes up a parts catalog from a seed and writes it to DBF tables together with matching shop
 * handovers and issues. Products come from one running Random, a fixed number of draws each, so
 * products() and writeCatalog() agree for the same seed. writeDemoFolder() first refuses a folder
 * in use, then writes the catalog, reads it back and draws the handovers and issues from those
 * rows, so their names and prices match it. Adding or moving a draw changes the data after it.
 */
#include "demo.h"

#include "dbf.h"
#include "errors.h"
#include "tables.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace sklad::demo {

namespace {

// A small generator of our own (splitmix64), so the demo data is the same
// with every compiler and library.
class Random {
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        // The state moves by a fixed odd step and only the copy z is mixed, so the state passes
        // through all 2^64 values before it repeats. The arithmetic relies on quint64 wrapping
        // around.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be above 0: zero would divide by zero, and a negative n would turn
    // into a huge unsigned divisor.
    int below(int n) { return int(next() % quint64(n)); }
    template <size_t N> const char* pick(const char* const (&items)[N]) { return items[below(int(N))]; }

private:
    quint64 m_state;
};

// Names of parts and assemblies, with the sizes they come in.
struct Kind {
    const char* name;
    const char* const* sizes;
    // sizes is a bare pointer, so this must equal the table's real length: a larger number would
    // read past its end.
    int sizeCount;
    // Both lower bounds must stay above 0 because between() divides by them; the smallest weight,
    // 0.001, still survives rounding to three decimals.
    double minPrice;
    double maxPrice;
    double minWeight;
    double maxWeight;
};

const char* const kFastenerSizes[] = {"М6х16",  "М6х20",  "М8х20",  "М8х25",  "М8х30", "М10х30",
                                      "М10х35", "М12х40", "М12х50", "М16х60", "М20х80"};
const char* const kNutSizes[] = {"М6", "М8", "М10", "М12", "М16", "М20", "М24"};
const char* const kDiameters[] = {"d=12", "d=16", "d=20", "d=25", "d=32", "d=40", "d=50", "d=63"};
const char* const kNone[] = {""};
const char* const kPurpose[] = {"крепления двигателя", "опоры",     "привода", "редуктора",
                                "натяжителя",          "кабины",    "рамы",    "насоса",
                                "вентилятора",         "генератора"};
const char* const kMaterials[] = {"ст.45", "ст.40Х", "12Х18Н10Т", "Д16Т", "ЛС59-1", "СЧ20"};

// A product takes its row by position, from a draw modulo the row count, so adding, removing or
// moving a row changes what a given seed produces.
const Kind kKinds[] = {
    {"Болт", kFastenerSizes, 11, 1.2, 35.0, 0.01, 0.35},
    {"Винт", kFastenerSizes, 11, 0.8, 20.0, 0.005, 0.2},
    {"Шпилька", kFastenerSizes, 11, 2.0, 40.0, 0.02, 0.4},
    {"Гайка", kNutSizes, 7, 0.5, 15.0, 0.004, 0.12},
    {"Шайба", kNutSizes, 7, 0.2, 5.0, 0.001, 0.03},
    {"Втулка", kDiameters, 8, 15.0, 420.0, 0.05, 1.8},
    {"Фланец", kDiameters, 8, 120.0, 2400.0, 0.4, 9.5},
    {"Вал", kDiameters, 8, 350.0, 8500.0, 1.2, 35.0},
    {"Ось", kDiameters, 8, 90.0, 1600.0, 0.3, 6.0},
    {"Шестерня", kDiameters, 8, 480.0, 12500.0, 0.6, 18.0},
    {"Муфта", kDiameters, 8, 650.0, 9800.0, 1.0, 14.0},
    {"Кольцо уплотнительное", kDiameters, 8, 3.5, 95.0, 0.002, 0.08},
    {"Пружина", kDiameters, 8, 12.0, 380.0, 0.01, 0.9},
    {"Кронштейн", kPurpose, 10, 85.0, 3600.0, 0.3, 12.0},
    {"Корпус", kPurpose, 10, 900.0, 48000.0, 2.5, 120.0},
    {"Крышка", kPurpose, 10, 140.0, 5200.0, 0.4, 15.0},
    {"Кожух", kPurpose, 10, 260.0, 7400.0, 0.8, 22.0},
    {"Рычаг", kPurpose, 10, 110.0, 2900.0, 0.3, 7.5},
    {"Планка", kMaterials, 6, 25.0, 640.0, 0.05, 2.4},
    {"Пластина", kMaterials, 6, 30.0, 780.0, 0.08, 3.1},
    {"Стойка", kPurpose, 10, 170.0, 4300.0, 0.6, 16.0},
    {"Патрубок", kDiameters, 8, 60.0, 1900.0, 0.1, 3.8},
    {"Штуцер", kNutSizes, 7, 18.0, 260.0, 0.02, 0.45},
    {"Угольник", kNutSizes, 7, 22.0, 310.0, 0.03, 0.5},
    {"Подшипник скольжения", kDiameters, 8, 95.0, 2100.0, 0.1, 4.2},
    {"Звёздочка", kDiameters, 8, 320.0, 6400.0, 0.5, 11.0},
    {"Шкив", kDiameters, 8, 410.0, 7800.0, 0.9, 19.0},
    {"Ролик", kDiameters, 8, 140.0, 2600.0, 0.2, 5.5},
    {"Тяга", kPurpose, 10, 210.0, 3900.0, 0.5, 9.0},
    {"Узел сварной", kPurpose, 10, 1800.0, 64000.0, 6.0, 240.0},
    {"Блок", kPurpose, 10, 2500.0, 95000.0, 8.0, 310.0},
    {"Панель", kNone, 1, 600.0, 14000.0, 2.0, 45.0},
    {"Заглушка", kDiameters, 8, 4.0, 120.0, 0.005, 0.3},
    {"Прокладка", kDiameters, 8, 1.5, 60.0, 0.001, 0.05},
};

const char* const kLetters[] = {"АБВГ", "ВКМН", "ЖДКТ", "ПРСТ", "УФХЦ", "МЛНК", "ГРДЕ", "ТЛВЗ"};
const char* const kShops[] = {"01", "03", "10", "11", "16"};

double roundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Keeping 53 of the 64 bits makes u an exact double from 0 up to, but not including, 1. low must
// be above 0. With low 2 and high 200, u = 0.5 gives 20.
double between(Random& rnd, double low, double high)
{
    // A log-uniform spread: many cheap parts, few dear ones.
    const double u = double(rnd.next() >> 11) / double(1ull << 53);
    return low * std::pow(high / low, u);
}

namespace field = tables::field;

std::vector<dbf::FieldDesc> catalogFields()
{
    // The order is a contract: writeCatalog() stores by positions 0 to 6, and writeDemoFolder()
    // reads back 0, 1 and 5. The decimals match the rounding in makeProduct().
    return {dbf::field(field::NCHTO, 'C', tables::nameWidth),
            dbf::field(field::OCN, 'N', 12, 2),
            dbf::field(field::CHTO, 'C', 18),
            dbf::field(field::VES, 'N', 10, 3),
            dbf::field(field::EI, 'C', 2),
            dbf::field(field::CI, 'C', 2),
            dbf::field(field::KZK, 'C', 6)};
}

// The five tables that a demo folder must not hold yet: a demo never
// replaces a plant's catalog, handovers, issues, balances or receipts.
void refuseUsedFolder(const QString& folder)
{
    QStringList present;
    for (const QLatin1StringView name :
         {tables::catalogFile, tables::handoversFile, tables::issuesFile, tables::balancesFile, tables::receiptsFile}) {
        const QString found = dbf::File::resolve(folder + u'/' + name);
        if (!found.isEmpty())
            present << QFileInfo(found).fileName();
    }
    // Both texts go into one arg() call, which fills the markers at once, so a folder name that
    // contains %2 stays as it is.
    if (!present.isEmpty())
        throw EngineError(
            QStringLiteral("Папка %1 уже содержит таблицы склада (%2); демонстрационные данные "
                           "пишутся только в папку без них, чтобы не заменить настоящие. "
                           "Укажите новую или пустую папку")
                .arg(QDir::toNativeSeparators(QDir(folder).absolutePath()), present.join(QStringLiteral(", "))));
}

}  // namespace

namespace {

// Product number `index`: its drawing number carries the index, so names never repeat.
Product makeProduct(Random& rnd, int index)
{
    // Each statement below makes at most one draw, so the order of draws does not depend on how a
    // compiler orders arguments.
    const Kind& kind = kKinds[rnd.below(int(std::size(kKinds)))];
    const QString size = QString::fromUtf8(kind.sizes[rnd.below(kind.sizeCount)]);
    Product p;
    p.name = QStringLiteral("%1.%2.%3 %4")
                 .arg(QString::fromUtf8(rnd.pick(kLetters)))
                 .arg(301000 + index / 1000, 6, 10, QChar(u'0'))
                 .arg(index % 1000, 3, 10, QChar(u'0'))
                 .arg(QString::fromUtf8(kind.name));
    if (!size.isEmpty())
        p.name += u' ' + size;
    p.name = tables::nameKey(p.name);
    p.price = roundTo(between(rnd, kind.minPrice, kind.maxPrice), 2);
    // Each index owns a block of 37 codes, so codes do not repeat: index 2 gets one from
    // 720000000074 to 720000000110.
    p.code = QStringLiteral("%1").arg(720000000000ll + index * 37ll + rnd.below(37), 12, 10, QChar(u'0'));
    p.weight = roundTo(between(rnd, kind.minWeight, kind.maxWeight), 3);
    p.unit = QStringLiteral("01");
    p.shop = QString::fromLatin1(rnd.pick(kShops));
    p.order = QStringLiteral("%1").arg(240000 + rnd.below(5000), 6, 10, QChar(u'0'));
    return p;
}

}  // namespace

std::vector<Product> products(int count, quint64 seed)
{
    Random rnd(seed);
    std::vector<Product> out;
    // A negative count would become a huge size_t; taken as 0 it reserves nothing, and the result
    // is an empty list.
    out.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        out.push_back(makeProduct(rnd, i));
    return out;
}

void writeCatalog(const QString& path, int count, quint64 seed)
{
    dbf::File::create(path, catalogFields());
    auto table = dbf::File::open(path, true);
    // A fresh generator makes record i the same product as products(count, seed)[i], before its
    // fields are stored.
    Random rnd(seed);
    QByteArray record = table->blankRecord();
    QByteArray records;
    const int batch = 10000;  // so a million products never sit in memory at once
    for (int start = 0; start < count; start += batch) {
        const int n = std::min(batch, count - start);
        records.clear();
        records.reserve(qsizetype(n) * table->recordLength());
        for (int i = start; i < start + n; ++i) {
            const Product p = makeProduct(rnd, i);
            // The buffer is reused, so the last product's bytes are wiped. The length must stay:
            // store() swaps a record of another length for a blank one, losing the fields already
            // set.
            record.fill(' ');
            table->store(record, 0, Value::text(p.name));
            table->store(record, 1, Value::number(p.price));
            table->store(record, 2, Value::text(p.code));
            table->store(record, 3, Value::number(p.weight));
            table->store(record, 4, Value::text(p.unit));
            table->store(record, 5, Value::text(p.shop));
            table->store(record, 6, Value::text(p.order));
            records += record;
        }
        table->appendRecords(records);
    }
}

void writeDemoFolder(const QString& folder)
{
    // Must come before the folder is made or a table created, so that a refusal changes nothing on
    // disk.
    refuseUsedFolder(folder);
    if (!QDir().mkpath(folder))
        throw EngineError(QStringLiteral("Не удаётся создать папку %1").arg(QDir::toNativeSeparators(folder)));
    const QString catalogPath = folder + u'/' + tables::catalogFile;
    const QString handoversPath = folder + u'/' + tables::handoversFile;
    const QString issuesPath = folder + u'/' + tables::issuesFile;

    const int catalogSize = 200;
    writeCatalog(catalogPath, catalogSize, 1);
    auto catalog = dbf::File::open(catalogPath);
    std::vector<Product> items;
    for (quint32 i = 0; i < catalog->recordCount(); ++i) {
        const char* rec = catalog->record(i);
        Product p;
        p.name = catalog->text(rec, 0);
        p.price = catalog->value(rec, 1).numberValue();
        p.shop = catalog->text(rec, 5);
        items.push_back(p);
    }

    // A generator apart from the catalog's, so the number of draws there does not shift this
    // sequence. Handovers and issues share it: one more draw in the first loop changes the issues
    // too.
    Random rnd(2024);
    // Handovers: a few dozen records, a few products to each delivery note.
    dbf::File::create(handoversPath, {dbf::field(field::CI, 'C', 2), dbf::field(field::NCHTO, 'C', tables::nameWidth),
                                      dbf::field(field::KOL, 'N', 10), dbf::field(field::NAKL, 'N', 6),
                                      dbf::field(field::OCN, 'N', 12, 2)});
    {
        auto table = dbf::File::open(handoversPath, true);
        QByteArray record = table->blankRecord();
        int note = 100 + rnd.below(200);
        for (int i = 0; i < 48; ++i) {
            // Three records share a note: its number rises by 1 to 150 at i = 0, 3, 6 and so on,
            // 16 times in 48 records, from at most 299 to at most 2699.
            if (i % 3 == 0)
                note += 1 + rnd.below(150);
            const Product& p = items[size_t(rnd.below(int(items.size())))];
            record.fill(' ');
            // i / 3 keeps one shop per note, and the 5 must match the length of kShops: records 0
            // to 2 get "01", 3 to 5 get "03", and record 15 starts over with "01".
            table->store(record, 0, Value::text(QString::fromLatin1(kShops[(i / 3) % 5])));
            table->store(record, 1, Value::text(p.name));
            // Every fourth record may reach 500 pieces, the others 60; the added 1 keeps a
            // quantity from being zero.
            table->store(record, 2, Value::number(double(1 + rnd.below(i % 4 == 0 ? 500 : 60))));
            table->store(record, 3, Value::number(double(std::min(note, 5000))));
            table->store(record, 4, Value::number(p.price));
            table->append(record);
        }
    }

    // Issues: products that went out of the warehouse.
    dbf::File::create(issuesPath, {dbf::field(field::KOL, 'N', 10), dbf::field(field::NCHTO, 'C', tables::nameWidth),
                                   dbf::field(field::OCN, 'N', 12, 2)});
    {
        auto table = dbf::File::open(issuesPath, true);
        QByteArray record = table->blankRecord();
        for (int i = 0; i < 36; ++i) {
            // Draws from the first half of the catalog, items 0 to 99 of 200; a product may come
            // up more than once.
            const Product& p = items[size_t(rnd.below(int(items.size()) / 2))];
            record.fill(' ');
            table->store(record, 0, Value::number(double(1 + rnd.below(40))));
            table->store(record, 1, Value::text(p.name));
            table->store(record, 2, Value::number(p.price));
            table->append(record);
        }
    }
}

}  // namespace sklad::demo
