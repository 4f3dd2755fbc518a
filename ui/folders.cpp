/*
 * Sends folder questions to a replaceable service, with Qt's file dialog as the default. The
 * service in use is a plain pointer that is not owned, and null stands for the real dialog. A
 * recording double puts itself into that pointer when built and puts the earlier one back when
 * destroyed, so nested doubles must be destroyed in reverse order.
 */
#include "ui/folders.h"

#include "ui/messages.h"

#include <QFileDialog>

namespace sklad::ui {

namespace {

FolderService& realDialog()
{
    static FolderService service;
    return service;
}

FolderService* g_service = nullptr;

}  // namespace

QString FolderService::chooseFolder(const QString& title, const QString& start)
{
    QFileDialog dialog(dialogParent(), title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog speaks English unless told otherwise.
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Показывать:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Выбрать"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // value(0) gives an empty text, the same as a cancel, should the list be empty.
    return dialog.selectedFiles().value(0);
}

FolderService& folders()
{
    return g_service ? *g_service : realDialog();
}

void setFolderService(FolderService* service)
{
    g_service = service;
}

RecordingFolders::RecordingFolders() : m_previous(g_service)
{
    g_service = this;
}

RecordingFolders::~RecordingFolders()
{
    // If another service was set in the meantime, that one stays in use.
    if (g_service == this)
        g_service = m_previous;
}

QString RecordingFolders::chooseFolder(const QString& title, const QString& start)
{
    m_questions.push_back({title, start});
    if (m_answers.empty())
        return QString();
    QString answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

}  // namespace sklad::ui
