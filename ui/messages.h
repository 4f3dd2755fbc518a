#pragma once

#include <QString>

#include <deque>
#include <vector>

class QWidget;

namespace sklad::ui {

// The caption of the error box and the application's title.
QString applicationTitle();

// The window a box or dialog opens over: the modal window shown now, else
// the active window (none before any window exists).
QWidget* dialogParent();

// The text the error box shows: a full stop is appended when the last
// character comes after '.' in character order (code point above U+002E);
// an empty text, or one ending in '.', ',', '!', ' ' and the like, stays.
QString withFullStop(const QString& text);

// The answer to a question with three buttons.
enum class Answer { Yes, No, Cancel };

// Every message box of the program goes through one service, so tests can
// record what would have been shown and answer questions.
class MessageService {
public:
    virtual ~MessageService() = default;
    // Information box, one OK button; returns when the user pressed it.
    virtual void message(const QString& text);
    // Error box: stop icon, one OK button, caption "Склад", the text with the
    // full-stop rule applied (withFullStop).
    virtual void error(const QString& text);
    // Question box: question icon, caption "Подтвердите", buttons "ОК" and
    // "Отмена"; true on "ОК", false on "Отмена" or when the box is closed.
    virtual bool confirm(const QString& text);
    // Question box: question icon, caption "Склад", buttons "Да", "Нет" and
    // "Отмена"; Cancel when the box is closed (Esc).
    virtual Answer ask(const QString& text);
};

// The service in use: the one set last, or the real message boxes.
MessageService& messages();
// nullptr goes back to the real message boxes. The service is not owned.
void setMessageService(MessageService* service);

// Test double: records every call in order and answers confirm() from a queue.
// Constructing it installs it; destroying it puts the previous service back.
class RecordingMessages : public MessageService {
public:
    enum class Kind { Message, Error, Confirm, Ask };
    struct Entry {
        Kind kind;
        QString text;  // exactly as shown (errors with the full-stop rule applied)
        bool operator==(const Entry&) const = default;
    };

    RecordingMessages();
    ~RecordingMessages() override;
    RecordingMessages(const RecordingMessages&) = delete;
    RecordingMessages& operator=(const RecordingMessages&) = delete;

    void message(const QString& text) override;
    void error(const QString& text) override;
    bool confirm(const QString& text) override;  // next queued answer; false ("Отмена") when none
    Answer ask(const QString& text) override;    // next queued answer; Cancel when none

    // Answers for the next confirm() calls, in order.
    void queueAnswer(bool ok) { m_answers.push_back(ok); }
    // Answers for the next ask() calls, in order.
    void queueAnswer(Answer answer) { m_askAnswers.push_back(answer); }

    const std::vector<Entry>& entries() const { return m_entries; }
    // Texts of the entries of one kind, in order.
    std::vector<QString> texts(Kind kind) const;
    std::vector<QString> errors() const { return texts(Kind::Error); }
    std::vector<QString> infos() const { return texts(Kind::Message); }
    std::vector<QString> questions() const { return texts(Kind::Confirm); }
    std::vector<QString> asked() const { return texts(Kind::Ask); }
    void clear() { m_entries.clear(); }

private:
    MessageService* m_previous;
    std::vector<Entry> m_entries;
    std::deque<bool> m_answers;
    std::deque<Answer> m_askAnswers;
};

}  // namespace sklad::ui
