// A table that is missing or cannot be made: the message says what the table
// is, who makes it and which folder was searched, or why the table could not
// be made.
#include "data/dbf.h"
#include "data/errors.h"
#include "data/query.h"
#include "data/tables.h"
#include "support/testing.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace sklad;

namespace {

QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

TEST(MissingTable, NamesWhatTheTableIsWhoMakesItAndTheFolderSearched)
{
    sklad::testing::DataFolder folder;
    const QString dir = folder.path();
    const struct {
        const char* spelled;  // as a statement names it
        const char* origin;   // the second line's beginning
    } cases[] = {
        {"KACZCH.DBF", "Это каталог продукции, его выгружает заводская система ведения номенклатуры."},
        {"ara.dbf", "Это сдача продукции цехами по накладным, её выгружает система учёта производства цехов."},
        {"RAS.dbf", "Это расход продукции со склада, его выгружает система учёта отгрузки продукции."},
        {"OSGP.DBF", "Это картотека остатков, программа создаёт её при первом сохранении остатков."},
        {"Prin.dbf", "Это принятый приход, программа создаёт его, когда впервые открывается окно «Приход»."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spelled);
        const QString name = QString::fromLatin1(c.spelled);
        const QString expected = QStringLiteral("Файл %1: таблица не найдена.\n%2 Таблицу искали в папке %3.")
                                     .arg(folder.file(name), QString::fromUtf8(c.origin), dir);
        // Through a statement with the bare name, and with the full path in quotes.
        Query query;
        query.setSql(QStringLiteral("Select * from '%1'").arg(name));
        EXPECT_EQ(errorOf([&] { query.open(); }), expected);
        query.setSql(QStringLiteral("Select * from ") + Query::quoted(folder.file(name)));
        EXPECT_EQ(errorOf([&] { query.open(); }), expected);
        // And opening the file itself.
        EXPECT_EQ(errorOf([&] { dbf::File::open(folder.file(name)); }), expected);
    }
    // A table that is none of the warehouse's keeps the one line.
    EXPECT_EQ(errorOf([&] { dbf::File::open(folder.file(QStringLiteral("NOSUCH.DBF"))); }),
              QStringLiteral("Файл %1: таблица не найдена").arg(folder.file(QStringLiteral("NOSUCH.DBF"))));
}

TEST(CreateTable, GivesTheReasonOnASecondLine)
{
    sklad::testing::DataFolder folder;
    Query query;
    const QString head = QStringLiteral("Ошибка открытия таблицы\n");

    // The table is there already: the engine says so.
    tables::createTable(query, QStringLiteral("\"A.DBF\""), QStringLiteral("A CHARACTER(2)"));
    EXPECT_EQ(
        errorOf([&] { tables::createTable(query, QStringLiteral("\"A.DBF\""), QStringLiteral("A CHARACTER(2)")); }),
        head + QStringLiteral("Файл %1: таблица уже существует").arg(folder.file(QStringLiteral("A.DBF"))));
    EXPECT_FALSE(query.isOpen());

    // The folder is gone.
    const QString gone = folder.file(QStringLiteral("нет её"));
    services().setProgramFolder(gone);
    EXPECT_EQ(errorOf([&] { tables::createTable(query, tables::balancesCreateName, tables::balancesCreateFields); }),
              head + QStringLiteral("Папка %1 не найдена").arg(gone));
    services().setProgramFolder(folder.path());

    // No right to write in the folder (root may write anywhere).
    if (::geteuid() == 0)
        GTEST_SKIP() << "run as root: a folder without write permission is still writable";
    const QString locked = folder.file(QStringLiteral("только чтение"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    services().setProgramFolder(locked);
    EXPECT_EQ(errorOf([&] { tables::createTable(query, tables::receiptsCreateName, tables::receiptsCreateFields); }),
              head + QStringLiteral("Нет права записи в папку %1").arg(locked));
    services().setProgramFolder(folder.path());
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(QFile::exists(locked + QStringLiteral("/Prin.dbf")));
}
