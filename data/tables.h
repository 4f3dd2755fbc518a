#pragma once

// The five tables of the warehouse: their file names, the names of the
// fields the program uses, and the structure of the two tables the program
// creates. Every other file takes these names from here.

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace sklad {
class Dataset;
class Query;
}  // namespace sklad

namespace sklad::tables {

// File names as the program spells them; a table's file is found whatever
// the letter case of its name.
inline constexpr QLatin1StringView catalogFile{"KACZCH.DBF"};  // the product catalog (another system's)
inline constexpr QLatin1StringView handoversFile{"ARA.DBF"};   // shop handovers (another system's)
inline constexpr QLatin1StringView issuesFile{"RAS.dbf"};      // issues from the warehouse (another system's)
inline constexpr QLatin1StringView balancesFile{"OSGP.DBF"};   // the balances card file (ours)
inline constexpr QLatin1StringView receiptsFile{"Prin.dbf"};   // accepted receipts (ours)

// What each table is and where it comes from, for the message that says it is
// missing: the other systems' tables name the system that makes them.
inline constexpr QStringView catalogOrigin{
    u"Это каталог продукции, его выгружает заводская система ведения номенклатуры"};
inline constexpr QStringView handoversOrigin{
    u"Это сдача продукции цехами по накладным, её выгружает система учёта производства цехов"};
inline constexpr QStringView issuesOrigin{
    u"Это расход продукции со склада, его выгружает система учёта отгрузки продукции"};
inline constexpr QStringView balancesOrigin{
    u"Это картотека остатков, программа создаёт её при первом сохранении остатков"};
inline constexpr QStringView receiptsOrigin{
    u"Это принятый приход, программа создаёт его, когда впервые открывается окно «Приход»"};

// "Файл <path>: таблица не найдена", and for the five tables of the warehouse
// a second line: what the table is, who makes it, and the folder searched.
QString notFoundMessage(const QString& path);

// A data folder as the windows and messages show it.
QString shownFolder(const QString& folder);

// Field names.
namespace field {
inline constexpr QLatin1StringView NKART{"NKART"};  // card number (balances)
inline constexpr QLatin1StringView DOST{"DOST"};    // balance date; date of acceptance (receipts)
inline constexpr QLatin1StringView CHTO{"CHTO"};    // product code
inline constexpr QLatin1StringView NCHTO{"NCHTO"};  // product name: the key of every table
inline constexpr QLatin1StringView OCN{"OCN"};      // price
inline constexpr QLatin1StringView VES{"VES"};      // weight
inline constexpr QLatin1StringView NKL{"NKL"};      // storekeeper number
inline constexpr QLatin1StringView NSKL{"NSKL"};    // warehouse number (balances)
inline constexpr QLatin1StringView EI{"EI"};        // unit-of-measure code
inline constexpr QLatin1StringView CI{"CI"};        // shop code
inline constexpr QLatin1StringView OST{"OST"};      // quantity on balance (balances)
inline constexpr QLatin1StringView KZK{"KZK"};      // order code
inline constexpr QLatin1StringView NAKL{"NAKL"};    // delivery note number (handovers, receipts)
inline constexpr QLatin1StringView KOL{"KOL"};      // quantity handed over or issued
inline constexpr QLatin1StringView NKOL{"NKOL"};    // quantity accepted (receipts)
}  // namespace field

// The field lists of the creation statements of our two tables, in the
// dialect's words: "CREATE TABLE " + name in double quotes + "(" + list + ")".
// The balances list ends in a blank.
inline constexpr QLatin1StringView balancesCreateName{"\"OSGP.DBF\""};
inline constexpr QLatin1StringView balancesCreateFields{
    "NKART CHARACTER(4), DOST DATE, CHTO CHARACTER(18), NCHTO CHARACTER(50), OCN DECIMAL(12,2), "
    "VES DECIMAL(10,3), NKL CHARACTER(1), NSKL CHARACTER(2), EI CHARACTER(2), CI CHARACTER(2), "
    "OST DECIMAL(5), KZK CHARACTER(6) "};
// The receipts' NAKL has room for 10 characters; a table made with 4 still
// works, and a save refuses a note that does not fit it.
inline constexpr QLatin1StringView receiptsCreateName{"\"Prin.dbf\""};
inline constexpr QLatin1StringView receiptsCreateFields{
    "NKL DECIMAL(2), NAKL CHARACTER(10), NCHTO CHARACTER(50), DOST DATE, KOL DECIMAL(10), NKOL DECIMAL(10), "
    "CI CHARACTER(2)"};

// The width of NCHTO in the tables the program creates: a longer catalog name
// is stored cut to it.
inline constexpr int nameWidth = 50;

// A product name as the tables hold it, the key every look-up by name uses:
// its first nameWidth characters without the spaces and NULs that pad a text
// field. Two names are one product when their keys are equal, so names that
// differ only after their 50th character are one product. Gives the same
// text, not a copy, when nothing is cut.
QString nameKey(const QString& name);
// The same key as a view into `name`, for a look-up that needs no copy.
QStringView nameKeyView(QStringView name);

// The warehouse number every card is written with.
inline constexpr QLatin1StringView warehouseNumber{"72"};

// The five storekeepers every storekeeper selector offers, in this order; the
// storekeeper number is the position in the list plus one.
QStringList storekeeperList();

// Runs "CREATE TABLE " + name + "(" + fields + ")" on `query` and leaves it
// closed. Any failure is raised as the error "Ошибка открытия таблицы" with the
// reason on a second line: the program folder is missing, there is no right
// to write in it, its disk is full, or else the engine's own text.
void createTable(Query& query, const QString& name, const QString& fields);

// Runs the creation statement on `query` when no table file is at `path`
// (whatever the letter case of its name): the first save of a table makes it.
// A creation that fails because another program made the table meanwhile
// counts as done.
void createIfMissing(Query& query, const QString& path, QLatin1StringView name, QLatin1StringView fields);

// The index of a field the dataset must have; a missing one raises the
// engine's error naming it.
int requiredField(Dataset& dataset, const QString& name);

}  // namespace sklad::tables
