/*
 * Shows the program's notices and questions, or records them in tests. Callers go through
 * messages(), which picks the installed service or else the real boxes. A recorder installs itself
 * on construction, keeps the service it replaced and answers questions from its queues without
 * opening a box.
 */
#include "ui/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace sklad::ui {

namespace {

MessageService& realBoxes()
{
    // Created at the first call and kept until the program ends, so references to it stay valid.
    static MessageService service;
    return service;
}

// Null means the real boxes. The pointer is not owned, so a service must be uninstalled before it
// is destroyed.
MessageService* g_service = nullptr;

}  // namespace

QWidget* dialogParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

QString applicationTitle()
{
    return QStringLiteral("Склад");
}

QString withFullStop(const QString& text)
{
    // A text ending in "5" (U+0035) or a Cyrillic letter gets a stop; one ending in ")" (U+0029)
    // does not.
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}

namespace {

// The one button of the program's boxes reads "ОК" in Russian letters, as the
// question box's does; Qt would show its untranslated "OK".
void russianOk(QMessageBox& box)
{
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(QStringLiteral("ОК"));
}

}  // namespace

void MessageService::message(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, dialogParent());
    russianOk(box);
    box.exec();
}

void MessageService::error(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), withFullStop(text), QMessageBox::Ok, dialogParent());
    russianOk(box);
    box.exec();
}

bool MessageService::confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Подтвердите"), text, QMessageBox::NoButton, dialogParent());
    QPushButton* ok = box.addButton(QStringLiteral("ОК"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    // Esc and closing the box count as a click on this button, so they give false below.
    box.setEscapeButton(cancel);
    box.exec();
    // With custom buttons the result of exec() is not a standard button code, so the clicked
    // button is compared instead.
    return box.clickedButton() == ok;
}

Answer MessageService::ask(const QString& text)
{
    QMessageBox box(QMessageBox::Question, applicationTitle(), text, QMessageBox::NoButton, dialogParent());
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    if (box.clickedButton() == no)
        return Answer::No;
    // Reached by the cancel button and by Esc or closing the box, through the escape button.
    return Answer::Cancel;
}

MessageService& messages()
{
    // Chosen anew at each call, so a reference kept by a caller would miss a later change of
    // service.
    return g_service ? *g_service : realBoxes();
}

void setMessageService(MessageService* service)
{
    g_service = service;
}

// The former service is saved in the initializer, before the body replaces it.
RecordingMessages::RecordingMessages() : m_previous(g_service)
{
    g_service = this;
}

RecordingMessages::~RecordingMessages()
{
    // If another service was installed meanwhile, it is left in place. Nested recorders should
    // therefore be destroyed in reverse order.
    if (g_service == this)
        g_service = m_previous;
}

void RecordingMessages::message(const QString& text)
{
    m_entries.push_back({Kind::Message, text});
}

void RecordingMessages::error(const QString& text)
{
    // The real box adds the stop inside its own error(), so the recorder must do it too to match
    // the shown text.
    m_entries.push_back({Kind::Error, withFullStop(text)});
}

bool RecordingMessages::confirm(const QString& text)
{
    m_entries.push_back({Kind::Confirm, text});
    // The question is recorded even when no answer is queued. confirm() and ask() use separate
    // queues, so answers for one never serve the other.
    if (m_answers.empty())
        return false;
    const bool answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

Answer RecordingMessages::ask(const QString& text)
{
    m_entries.push_back({Kind::Ask, text});
    if (m_askAnswers.empty())
        return Answer::Cancel;
    const Answer answer = m_askAnswers.front();
    m_askAnswers.pop_front();
    return answer;
}

std::vector<QString> RecordingMessages::texts(Kind kind) const
{
    std::vector<QString> result;
    for (const Entry& e : m_entries)
        if (e.kind == kind)
            result.push_back(e.text);
    return result;
}

}  // namespace sklad::ui
