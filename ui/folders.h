#pragma once

// Every folder question of the program goes through one service, as the
// message boxes go through messages(): tests record the question and answer it.

#include <QString>

#include <deque>
#include <vector>

namespace sklad::ui {

class FolderService {
public:
    virtual ~FolderService() = default;
    // The folder dialog titled `title`, opened on `start`: returns the folder
    // chosen, or an empty text when the user cancelled (Esc, "Отмена", the
    // close box).
    virtual QString chooseFolder(const QString& title, const QString& start);
};

// The service in use: the one set last, or the real folder dialog.
FolderService& folders();
// nullptr goes back to the real dialog. The service is not owned.
void setFolderService(FolderService* service);

// Test double: records every question and answers from a queue, an empty text
// (cancelled) when the queue is empty. Constructing it installs it;
// destroying it puts the previous service back.
class RecordingFolders : public FolderService {
public:
    struct Question {
        QString title;
        QString start;
    };

    RecordingFolders();
    ~RecordingFolders() override;
    RecordingFolders(const RecordingFolders&) = delete;
    RecordingFolders& operator=(const RecordingFolders&) = delete;

    QString chooseFolder(const QString& title, const QString& start) override;

    void queueAnswer(const QString& folder) { m_answers.push_back(folder); }
    const std::vector<Question>& questions() const { return m_questions; }

private:
    FolderService* m_previous;
    std::vector<Question> m_questions;
    std::deque<QString> m_answers;
};

}  // namespace sklad::ui
