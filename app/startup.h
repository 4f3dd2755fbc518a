#pragma once

// Start-up: sklad's command line, the data folder the windows open on, the
// six windows, and the switch to another data folder while running.

#include <QString>
#include <QStringList>

#include <optional>

namespace sklad::ui {
class Application;
}

namespace sklad {

// Registers the six windows in their creation order: Form1 (the main window),
// Form2, Form3, Form4, Form5, Form6. Application::createWindows then creates
// each one, creation step included, before the next.
void addWindows(ui::Application& app);

// The title of the folder dialog.
QString folderQuestion();

// Before the GUI exists: answers --help and --version (exit code 0) and
// refuses a wrong command line (2), so that they need no display; a line with
// one of Qt's own one-dash options waits for startUp. nullopt: the program
// goes on. `arguments` are the program's, its name first.
std::optional<int> answerBeforeGui(const QStringList& arguments);

// Before the GUI exists: why the program cannot show its windows, or nullopt.
// The windows need an X display (DISPLAY) or a Wayland one (WAYLAND_DISPLAY)
// unless Qt is told another platform (QT_QPA_PLATFORM or -platform, e.g.
// offscreen); without one the program says so («Нет графического дисплея
// (DISPLAY не задан)») and ends with exit code 1 instead of Qt's abort.
std::optional<QString> missingDisplay(const QStringList& arguments);

// Says that the display named cannot be reached (or the platform Qt was told
// does not start) and ends the program with exit code 1; for Qt's fatal
// error when its platform does not start.
[[noreturn]] void displayUnreachable(const QStringList& arguments);

// Reads the command line (Qt's own options already taken out by QApplication)
// and opens the windows on the data folder: the one named on the command line;
// without one, the program folder when it holds the catalog, else the folder
// remembered last, else the one chosen in the folder dialog. A folder named on
// the command line or chosen is remembered. Returns the exit code when the
// program ends here: 0 after --help, --version or a cancelled dialog, 2 for a
// wrong option or a data folder that does not exist; nullopt when the windows
// are created and app.run() comes next.
std::optional<int> startUp(ui::Application& app, const QStringList& arguments, const QString& programFolder);

// "Файл" → "Открыть папку данных…": asks for a folder, starting at the one in
// use, and switches to it; nothing happens when the user cancels.
void openDataFolder();

// Remembers the folder and, once the current event is done, makes the windows
// anew on it: Form1's data objects are closed, the folder becomes the program
// folder, and every window is created again with its creation step.
void switchDataFolder(const QString& folder);

}  // namespace sklad
