#pragma once

#include <QColor>
#include <QFlags>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QKeySequence;
class QMenuBar;

namespace sklad::ui {

// Edges of the window that a control keeps its distance to when the window
// is resized. Anchored to neither Left nor Right, a control keeps its place
// relative to the window's middle (it moves by half the change in width);
// likewise Top/Bottom vertically. Left and Right together stretch it.
enum class Anchor { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Anchors, Anchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(Anchors)
inline constexpr Anchors anchorsLeftTop = Anchors(Anchor::Left) | Anchor::Top;
inline constexpr Anchors anchorsAll = Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom;

// The sky-blue window background (166, 202, 240).
QColor skyBlue();

// The layout's colours: dark text on light grounds in every role (window,
// edits, buttons, grid selection, tooltips), whatever the desktop's theme
// is. Every window takes it as a whole, so that a dark theme never puts its
// light text on the light grounds the layout gives the windows.
QPalette layoutPalette();

// Clicks a button as the mouse does: the button takes the focus first, so
// the control left behind finishes its entry (an editor writes its cell),
// then it is clicked. For a key that stands for a button.
void press(QAbstractButton* button);

// A top-level window of the program. Controls are children of client() and are
// placed with setGeometry in client coordinates (the area below the optional
// menu bar). Windows derive from it, build their controls in the constructor
// and do their start-up work in FormCreate(), which Application runs under the
// general error report.
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    void setCaption(const QString& caption) { setWindowTitle(caption); }
    QString caption() const { return windowTitle(); }

    // The size of the client area; the window grows by the menu bar's height.
    void setClientSize(int width, int height);
    QSize clientSize() const;

    // The menu bar on top of the client area, created on first call. Alt
    // (pressed and released) and F10 take the keyboard into it; the menus and
    // items open with their accelerator letters ("&Файл": Alt+Ф), whatever
    // keyboard layout is active (see ui/mnemonics.h).
    QMenuBar* menuBar();
    bool hasMenuBar() const { return m_menuBar != nullptr; }
    // Parent of every control of the window.
    QWidget* client() const { return m_client; }

    // Background colour of the client area (skyBlue() for most windows).
    void setColor(const QColor& colour);
    // The font every control inherits unless it sets its own (see ui::font).
    void setDefaultFont(const QFont& font) { setFont(font); }

    // The creation step, run once by Application::createWindows.
    virtual void FormCreate() {}

    // Shows the window modally: the other windows take no input, and the call
    // returns when this window is closed (hidden). With a modal runner set
    // (tests) the runner is called instead and showModal returns after it.
    void showModal();
    // Shows the window without blocking; a shown window stays shown (raised).
    void showNonModal();
    bool isShownModally() const { return m_modal; }

    // close() and the title bar's close box hide the window. A window that
    // ends the program (the main window) ends the event loop instead.
    void setEndsProgram(bool ends) { m_endsProgram = ends; }
    bool endsProgram() const { return m_endsProgram; }

    // Keys. Esc clicks the escape button (the window's "Закрыть"), unless the
    // control with the focus takes Esc itself (an open cell editor, a list);
    // Enter clicks the push button that has the focus, as Space does.
    void setEscapeButton(QAbstractButton* button);
    // The key clicks the button while this window is the active one.
    void clickOnKey(const QKeySequence& key, QAbstractButton* button);

    // Places the window at the centre of another window / of the screen.
    void centreOn(const QWidget* other);
    void centreOnScreen();
    // Centres it over the program's main window, the first window of the
    // Application (on the screen when there is none).
    void centreOnMainWindow();

    // Lets the user make the window larger than its design size (its client
    // size now, which stays its smallest) and maximise it, the anchored
    // controls following. The window's size and place are kept in the
    // program's settings under its object name each time it is hidden, and
    // given back each time it is shown, in this run and the next.
    void rememberGeometry();

    // Records the control's geometry now (the design size) and keeps it laid
    // out by the anchors whenever the client area is resized. Call after the
    // window's client size and the control's geometry are set.
    void anchor(QWidget* control, Anchors anchors);

    // Test seam: when set, showModal() calls it instead of running a modal
    // loop. The window is shown (visible) while the runner runs and hidden
    // afterwards. nullptr restores the real modal loop.
    using ModalRunner = std::function<void(Form*)>;
    static void setModalRunner(ModalRunner runner);

signals:
    // The window was closed (hidden) by close(), the close box or hide().
    void closed();

protected:
    // Called after every resize of the client area, once anchored controls
    // have been laid out again (windows put their FormResize work here).
    virtual void FormResize() {}

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Anchored {
        QPointer<QWidget> control;
        Anchors anchors;
        QRect design;        // geometry when anchored
        QSize designClient;  // client size when anchored
        QRect lastSet;       // geometry the layout gave it last
        QSize lastClient;    // client size at that time
    };
    void layoutClient();
    void layoutAnchored();

    QMenuBar* m_menuBar = nullptr;
    QPointer<QAbstractButton> m_escapeButton;
    QWidget* m_client = nullptr;
    std::vector<Anchored> m_anchored;
    bool m_modal = false;
    bool m_endsProgram = false;
    bool m_remembersGeometry = false;
    std::function<void()> m_quitModal;
};

}  // namespace sklad::ui
