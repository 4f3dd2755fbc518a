// The fuzz corpus replayed in the ordinary sanitizer build: every table file
// of tests/fuzz/corpus/table is read in every way and written to, every
// statement of tests/fuzz/corpus/statement is run; each either works or is
// refused with the program's own error, never a crash or a foreign exception.
// Inputs that once crashed the program stay in the corpus as regression cases.
#include "fuzz/fuzz_support.h"

#include "support/testing.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace sklad;

namespace {

QString corpus(const char* target)
{
    return QString::fromLocal8Bit(qgetenv("SKLAD_SOURCE_DIR")) + QStringLiteral("/tests/fuzz/corpus/")
           + QString::fromLatin1(target);
}

bool isRussian(const QString& text)
{
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]{4,}"));
    return text.contains(cyrillic);
}

TEST(FuzzCorpus, EveryTableFileIsReadOrRefusedWithARussianErrorNamingIt)
{
    const QDir dir(corpus("table"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no corpus in " << dir.path().toStdString();
    // Damaged beyond reading: these must be refused when opened.
    const QStringList refused{u"cut_0.dbf"_qs,        u"cut_10.dbf"_qs,       u"cut_31.dbf"_qs,
                              u"cut_32.dbf"_qs,       u"cut_100.dbf"_qs,      u"bad_version.dbf"_qs,
                              u"reclen_short.dbf"_qs, u"hdrlen_short.dbf"_qs, u"zero_width.dbf"_qs};
    int opened = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        sklad::testing::DataFolder folder;
        const QString path = folder.file(QStringLiteral("TABLE.DBF"));
        ASSERT_TRUE(QFile::copy(dir.filePath(name), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const fuzz::TableOutcome out = fuzz::readTableEverywhere(path, true);
        if (!out.openError.isEmpty()) {
            EXPECT_TRUE(isRussian(out.openError) && out.openError.contains(QStringLiteral("TABLE.DBF")))
                << out.openError.toStdString();
        } else {
            ++opened;
            EXPECT_FALSE(refused.contains(name)) << "a damaged file was opened";
            if (!out.laterError.isEmpty()) {
                EXPECT_TRUE(isRussian(out.laterError)) << out.laterError.toStdString();
            }
        }
    }
    EXPECT_GT(opened, 0);
}

TEST(FuzzCorpus, EveryStatementRunsOrIsRefusedWithARussianError)
{
    const QDir dir(corpus("statement"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no corpus in " << dir.path().toStdString();
    int ran = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        fuzz::restoreFixedTables();
        const QString refusal = fuzz::runStatement(
            fuzz::decodeStatement(reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size())));
        if (refusal.isEmpty()) {
            ++ran;
        } else if (refusal != u"skipped") {
            EXPECT_TRUE(isRussian(refusal) || refusal.contains(QStringLiteral("is not a valid")))
                << refusal.toStdString();
        }
    }
    EXPECT_GT(ran, 0);
}

}  // namespace
