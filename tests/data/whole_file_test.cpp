// A file put in place whole or not at all: the old file stays as it was until
// the new one is complete, nothing else appears in the folder, and a writer
// that stops before the end leaves nothing.
#include "data/whole_file.h"
#include "support/print_qstring.h"
#include "support/testing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

using namespace sklad;

namespace {

// Every name in the folder, hidden ones included.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(нет файла)");
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

TEST(WholeFile, TheOldFileStaysUntilTheNewOneIsWholeAndNothingElseAppears)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("ведомость.csv"));
    put(target, "old");
    {
        WholeFile file(target);
        ASSERT_TRUE(file.isOpen()) << file.error();
        const QByteArray big(3 << 20, 'x');  // more than one write of the system
        ASSERT_TRUE(file.write(big.constData(), big.size()));
        ASSERT_TRUE(file.write("end", 3));
        EXPECT_EQ(contentOf(target), "old");
        EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("ведомость.csv")});
        ASSERT_TRUE(file.commit()) << file.error();
        EXPECT_EQ(contentOf(target), big + "end");
    }
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("ведомость.csv")});

    // Dropped before commit(), or its program ended half way: the old file
    // and nothing else.
    {
        WholeFile file(target);
        ASSERT_TRUE(file.write("new", 3));
    }
    const pid_t child = ::fork();
    if (child == 0) {
        WholeFile file(target);
        file.write("half", 4);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(contentOf(target).right(3), "end");
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("ведомость.csv")});
}

TEST(WholeFile, ALinkIsReplacedNotFollowedAndAMissingFolderIsTheReason)
{
    QTemporaryDir dir;
    const QString pointee = dir.filePath(QStringLiteral("table.dbf"));
    const QString link = dir.filePath(QStringLiteral("copy.dbf"));
    put(pointee, "table");
    ASSERT_TRUE(QFile::link(pointee, link));
    WholeFile file(link);
    ASSERT_TRUE(file.write("copy", 4) && file.commit()) << file.error();
    EXPECT_EQ(contentOf(pointee), "table");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(link), "copy");

    WholeFile nowhere(dir.filePath(QStringLiteral("нет папки/файл.csv")));
    EXPECT_FALSE(nowhere.isOpen());
    EXPECT_EQ(nowhere.error(), ENOENT);
    EXPECT_FALSE(nowhere.write("x", 1));
    EXPECT_FALSE(nowhere.commit());
    EXPECT_EQ(nowhere.error(), ENOENT);
}
