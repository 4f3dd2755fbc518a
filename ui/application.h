#pragma once

#include <QFont>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace sklad::ui {

class Form;

// A font by family and size in pixels. "MS Sans Serif" is drawn with
// Liberation Sans (installed by Application::setup); "Arial" and
// "Arial Narrow" come from fontconfig's Liberation aliases.
QFont font(const QString& family, int pixelSize, bool bold = false, bool italic = false);

// The program's default window font: MS Sans Serif, 11 pixels.
QFont defaultFont();

// The application object: creates the windows in order and runs the loop.
// A QApplication must exist before it is constructed.
class Application {
public:
    Application();   // calls setup(); becomes instance()
    ~Application();  // destroys the windows, last created first
    // The application object in use: the one constructed last and not yet
    // destroyed, or nullptr.
    static Application* instance();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Application name and title "Склад", window icon, the font substitution
    // MS Sans Serif → Liberation Sans, the icon resources. Idempotent; tests
    // that build windows without an Application may call it directly.
    static void setup();

    // Qt's own texts (its dialogs, the edit boxes' context menus) in Russian,
    // when Qt's translations are installed. Once per run; the program calls
    // it at start-up.
    static void installQtTranslations();

    // Adds a window factory; windows are created in the order added, the
    // first being the main window. The Application owns the windows.
    void addWindow(std::function<Form*()> factory);
    // Convenience: creates a T and stores it into `slot` too, e.g.
    //   app.addWindow(Form1);  // TForm1* Form1
    template <class T> void addWindow(T*& slot)
    {
        addWindow([&slot]() -> Form* {
            slot = new T();
            return slot;
        });
    }

    // Creates each window fully and runs its FormCreate() under the general
    // error report before the next window exists: an error inside a creation
    // step is shown in the error box, the rest of that step is skipped and
    // start-up goes on with the next window. The factories are kept for
    // recreateWindows.
    void createWindows();

    // Destroys every window, last created first, and creates them again with
    // their creation steps, as at start-up. A main window that was shown is
    // shown again in the place and size the old one had. Must not run inside
    // a handler of one of the windows (it destroys them): post it to run after
    // the current event.
    void recreateWindows();

    // Runs on each window once its creation step is done (at start-up and
    // when the windows are made anew): what every window gets alike.
    void setWindowFinish(std::function<void(Form&)> finish) { m_finish = std::move(finish); }

    const std::vector<Form*>& windows() const { return m_windows; }
    Form* mainWindow() const { return m_windows.empty() ? nullptr : m_windows.front(); }

    // Shows the main window centred on the screen and runs the event loop until
    // terminate() or the main window is closed. Returns the exit code.
    int run();

    // Ends the event loop (and any modal window's loop) after the current event.
    static void terminate();

private:
    void destroyWindows();

    std::vector<std::function<Form*()>> m_factories;
    std::vector<Form*> m_windows;
    std::function<void(Form&)> m_finish;
    Application* m_previous = nullptr;
};

}  // namespace sklad::ui
