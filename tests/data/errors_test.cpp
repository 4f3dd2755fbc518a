// The system's reasons in Russian: every errno value, and the texts Qt gives
// for a file that cannot be opened or written.
#include "data/errors.h"
#include "support/testing.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <cerrno>

using namespace sklad;

namespace {

// Checks the Russian wording that systemErrorText gives for error numbers and fileErrorText gives
// for a Qt file object whose open or write just failed. The second test provokes real failures in
// a temporary folder and on a device file. Where the exact wording is not pinned, isRussianOnly
// judges the text.
bool isRussianOnly(const QString& text)
{
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    // Needs one small letter, so a text of digits and signs alone fails; ё is listed because it
    // lies outside the range а-я.
    static const QRegularExpression cyrillic(QStringLiteral("[а-яё]"));
    return !latin.match(text).hasMatch() && cyrillic.match(text).hasMatch();
}

}  // namespace

TEST(SystemErrors, EveryErrnoValueIsWordedInRussian)
{
    for (int e = 1; e < 134; ++e)
        EXPECT_TRUE(isRussianOnly(systemErrorText(e))) << e << ": " << systemErrorText(e).toStdString();
    EXPECT_EQ(systemErrorText(ENOSPC), QStringLiteral("на диске нет места"));
    EXPECT_EQ(systemErrorText(EACCES), QStringLiteral("нет доступа"));
    EXPECT_EQ(systemErrorText(ENOENT), QStringLiteral("файл не найден"));
    // A number without a wording of its own still gives a Russian text, with the number kept in
    // it.
    EXPECT_EQ(systemErrorText(4095), QStringLiteral("системная ошибка № 4095"));
}

TEST(SystemErrors, FileFailuresAreWordedInRussian)
{
    sklad::testing::DataFolder folder;
    QFile missing(folder.file(QStringLiteral("нет папки/файл.csv")));
    ASSERT_FALSE(missing.open(QIODevice::WriteOnly));
    EXPECT_EQ(fileErrorText(missing), QStringLiteral("файл не найден")) << missing.errorString().toStdString();

    QFile folderItself(folder.path());
    ASSERT_FALSE(folderItself.open(QIODevice::WriteOnly));
    EXPECT_EQ(fileErrorText(folderItself), QStringLiteral("это папка, а не файл"))
        << folderItself.errorString().toStdString();

    // A full disk: /dev/full refuses every write with ENOSPC.
    QFile full(QStringLiteral("/dev/full"));
    // Unbuffered, so the write reaches the device at once and returns -1; a buffered one could
    // succeed and fail only at the flush.
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_EQ(full.write("ведомость"), -1);
    EXPECT_EQ(fileErrorText(full), QStringLiteral("на диске нет места")) << full.errorString().toStdString();

    QSaveFile saved(folder.file(QStringLiteral("нет папки/книга.xlsx")));
    ASSERT_FALSE(saved.open(QIODevice::WriteOnly));
    EXPECT_TRUE(isRussianOnly(fileErrorText(saved))) << saved.errorString().toStdString();
}
