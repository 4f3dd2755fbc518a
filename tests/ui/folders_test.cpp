// The real folder dialog behind ui::folders(): its title, its Russian
// buttons, the folder chosen or nothing when cancelled.
#include "ui/folders.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace sklad::ui;

namespace {

// Answers the dialog that is about to run from inside its own loop.
void answerDialog(const std::function<void(QFileDialog*)>& answer)
{
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(dialog);
    });
}

}  // namespace

TEST(Folders, TheDialogAsksInRussianAndGivesTheFolderOrNothing)
{
    setFolderService(nullptr);
    QTemporaryDir root;
    const QString chosen = root.filePath(QStringLiteral("данные склада"));
    ASSERT_TRUE(QDir().mkpath(chosen));

    QString title, accept, reject;
    answerDialog([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        accept = dialog->labelText(QFileDialog::Accept);
        reject = dialog->labelText(QFileDialog::Reject);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(QDir(dialog->directory()).absolutePath(), root.path());
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(folders().chooseFolder(QStringLiteral("Выберите папку"), root.path()), chosen);
    EXPECT_EQ(title, QStringLiteral("Выберите папку"));
    EXPECT_EQ(accept, QStringLiteral("Выбрать"));
    EXPECT_EQ(reject, QStringLiteral("Отмена"));

    answerDialog([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(folders().chooseFolder(QStringLiteral("Выберите папку"), root.path()), QString());
}
