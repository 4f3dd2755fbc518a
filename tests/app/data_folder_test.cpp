// The data folder a start uses, and the one remembered for the next start.
#include "catalog_table.h"

#include "app/core/data_folder.h"
#include "support/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace sklad;
using namespace sklad::testing;

namespace {

// Makes a folder under `root`, with or without a one-product catalog in it, and returns its path.
// The file name is a parameter so that a case can spell it in another letter case.
QString makeFolder(const QTemporaryDir& root, const QString& name, bool withCatalog,
                   const QString& catalogName = QStringLiteral("KACZCH.DBF"))
{
    const QString path = root.filePath(name);
    QDir().mkpath(path);
    if (withCatalog)
        writeCatalog(path + u'/' + catalogName, {product(QStringLiteral("Ролик"))});
    return path;
}

}  // namespace

TEST(DataFolder, TheArgumentThenTheProgramFolderWithTheCatalogThenTheRememberedOneThenAsk)
{
    using datafolder::Source;
    QTemporaryDir root;
    const QString program = makeFolder(root, QStringLiteral("программа"), false);
    // The catalog is in lower case here, so the program folder case also checks that this spelling
    // is found.
    const QString withCatalog = makeFolder(root, QStringLiteral("программа с каталогом"), true,
                                           QStringLiteral("kaczch.dbf"));
    // Holds no catalog: the argument has to win even so.
    const QString given = makeFolder(root, QStringLiteral("данные"), false);
    const QString last = makeFolder(root, QStringLiteral("прошлый раз"), true);
    // Two levels are missing below `last`, so the search for what is left has to climb twice: past
    // «и такой», then past «нет такой», to «прошлый раз».
    const QString gone = root.filePath(QStringLiteral("прошлый раз/нет такой/и такой"));

    const struct {
        const char* what;
        QString argument;
        QString programFolder;
        QString remembered;  // empty: nothing remembered
        Source source;
        QString folder;
        QString goneFolder;
    } cases[] = {
        {"the argument, whatever else there is", given, withCatalog, last, Source::Argument, given, {}},
        {"the program folder holds the catalog", {}, withCatalog, last, Source::ProgramFolder, withCatalog, {}},
        {"the remembered folder", {}, program, last, Source::Remembered, last, {}},
        {"nothing remembered: ask, from the home folder", {}, program, {}, Source::Ask, QDir::homePath(), {}},
        {"the remembered folder is gone: ask from what is left of it", {}, program, gone, Source::Ask, last, gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh settings for each case: a folder remembered by one must not reach the next, above
        // all the case with nothing remembered.
        TemporarySettings settings;
        if (!c.remembered.isEmpty()) {
            // A folder that does not exist can be remembered too; the last case depends on it.
            ASSERT_TRUE(datafolder::remember(c.remembered));
        }
        const datafolder::Choice choice = datafolder::choose(c.argument, c.programFolder);
        EXPECT_EQ(choice.source, c.source);
        EXPECT_EQ(choice.folder, c.folder);
        EXPECT_EQ(choice.gone, c.goneFolder);
    }
}

TEST(DataFolder, IsRememberedAsAnAbsolutePathInTheUsersSettings)
{
    TemporarySettings settings;
    EXPECT_EQ(datafolder::remembered(), QString());
    QTemporaryDir root;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    QDir().mkpath(QStringLiteral("склад данные"));
    EXPECT_TRUE(datafolder::remember(QStringLiteral("склад данные")));
    // The current directory belongs to the whole process, so it is put back before anything else
    // runs. The checks above it are EXPECTs, which do not leave the test early.
    QDir::setCurrent(previous);
    EXPECT_EQ(datafolder::remembered(), root.filePath(QStringLiteral("склад данные")));
    EXPECT_TRUE(QFile::exists(settings.file()));
    // The next one replaces it.
    EXPECT_TRUE(datafolder::remember(QStringLiteral("/srv/склад")));
    EXPECT_EQ(datafolder::remembered(), QStringLiteral("/srv/склад"));
}

TEST(DataFolder, TheSettingsNameTheFolderOfTheDailyCopies)
{
    TemporarySettings settings;
    EXPECT_EQ(datafolder::backupFolder(), QString());
    EXPECT_EQ(datafolder::settingsPath(), settings.file());
    // Opening a file for writing creates the file but not its folder.
    QDir().mkpath(QFileInfo(settings.file()).absolutePath());
    QFile file(settings.file());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nbackupFolder=/srv/копии склада\n");
    // Closing flushes the buffered text, so that the read below finds it on the disk.
    file.close();
    EXPECT_EQ(datafolder::backupFolder(), QStringLiteral("/srv/копии склада"));
    EXPECT_EQ(datafolder::settingsProblem(), QString());
    // Remembering a folder keeps the setting.
    EXPECT_TRUE(datafolder::remember(QStringLiteral("/srv/склад")));
    // Both settings live in one file, so writing one must leave the other in place.
    EXPECT_EQ(datafolder::backupFolder(), QStringLiteral("/srv/копии склада"));
}
