/*
 * Implements the program's top-level window: a fixed light palette, modal display, menu bar, key
 * handling, anchored controls and remembered geometry. Controls sit in a client widget below the
 * optional menu bar, and a size change goes through layoutClient(), which places both and then
 * works out the anchored controls from their recorded design geometry. Hiding is where the use of
 * a window ends: hideEvent() saves the geometry, quits a running modal loop and emits closed().
 */
#include "ui/form.h"

#include "ui/application.h"
#include "ui/guard.h"
#include "ui/mnemonics.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>

namespace sklad::ui {

namespace {
// An empty runner, the initial state, makes showModal() run its own event loop.
Form::ModalRunner& modalRunner()
{
    static Form::ModalRunner runner;
    return runner;
}

// The program's settings file, where the data folder in use is kept too.
QSettings programSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("sklad"), QStringLiteral("sklad"));
}

// The object name is the whole key, so it must be set before the window is first shown and differ
// between windows, or they would share one saved place.
QString geometryKey(const QWidget& window)
{
    return QStringLiteral("windows/") + window.objectName();
}
}  // namespace

QColor skyBlue()
{
    return QColor(166, 202, 240);
}

QPalette layoutPalette()
{
    // The light colours Qt's own Fusion look has, but for the selection: its
    // blue is darkened so that white text on it stays readable (5.4:1).
    struct Role {
        QPalette::ColorRole role;
        QColor normal;
        QColor disabled;
    };
    const QColor window(0xef, 0xef, 0xef);
    const Role roles[] = {
        {QPalette::WindowText, Qt::black, QColor(0xbe, 0xbe, 0xbe)},
        {QPalette::Button, window, window},
        {QPalette::Light, Qt::white, Qt::white},
        {QPalette::Midlight, QColor(0xca, 0xca, 0xca), QColor(0xca, 0xca, 0xca)},
        {QPalette::Dark, QColor(0x9f, 0x9f, 0x9f), QColor(0xbe, 0xbe, 0xbe)},
        {QPalette::Mid, QColor(0xb8, 0xb8, 0xb8), QColor(0xb8, 0xb8, 0xb8)},
        {QPalette::Text, Qt::black, QColor(0xbe, 0xbe, 0xbe)},
        {QPalette::BrightText, Qt::white, Qt::white},
        {QPalette::ButtonText, Qt::black, QColor(0xbe, 0xbe, 0xbe)},
        {QPalette::Base, Qt::white, window},
        {QPalette::Window, window, window},
        {QPalette::Shadow, QColor(0x76, 0x76, 0x76), QColor(0xb1, 0xb1, 0xb1)},
        {QPalette::Highlight, QColor(0x2a, 0x6d, 0xb0), QColor(0x91, 0x91, 0x91)},
        {QPalette::HighlightedText, Qt::white, Qt::white},
        {QPalette::Link, Qt::blue, Qt::blue},
        {QPalette::LinkVisited, Qt::magenta, Qt::magenta},
        {QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7), QColor(0xf7, 0xf7, 0xf7)},
        {QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc), QColor(0xff, 0xff, 0xdc)},
        {QPalette::ToolTipText, Qt::black, Qt::black},
        {QPalette::PlaceholderText, QColor(0x60, 0x60, 0x60), QColor(0xbe, 0xbe, 0xbe)},
    };
    QPalette palette;
    for (const Role& r : roles) {
        // Active and Inactive get the same colour, so a window keeps its look when another one is
        // activated.
        palette.setColor(QPalette::Active, r.role, r.normal);
        palette.setColor(QPalette::Inactive, r.role, r.normal);
        palette.setColor(QPalette::Disabled, r.role, r.disabled);
    }
    return palette;
}

void press(QAbstractButton* button)
{
    // A disabled button must not take the focus either: that would finish the entry in the control
    // left behind with no click to follow.
    if (!button->isEnabled())
        return;
    button->setFocus(Qt::ShortcutFocusReason);
    button->click();
}

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setFont(defaultFont());
    setPalette(layoutPalette());
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    // Without this the client would not paint its Window colour, the one setColor() changes.
    m_client->setAutoFillBackground(true);
    m_client->setGeometry(rect());
}

Form::~Form()
{
    // A window still shown when the program ends keeps its place too.
    if (m_remembersGeometry && isVisible())
        programSettings().setValue(geometryKey(*this), saveGeometry());
}

void Form::rememberGeometry()
{
    m_remembersGeometry = true;
    // The present size becomes the minimum, so the client size and the menu bar must be in place
    // by now.
    setMinimumSize(size());
    // setWindowFlags() hides a window that is already shown, so this belongs before the first
    // show.
    setWindowFlags(windowFlags() | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
}

void Form::showEvent(QShowEvent* event)
{
    // The place and size the window had when it was hidden last, over the
    // place the window chose for itself (centred on the main window).
    if (m_remembersGeometry && !event->spontaneous()) {
        // Spontaneous shows, such as a return from minimised, do not get here, so they cannot undo
        // a move the user made since.
        const QByteArray kept = programSettings().value(geometryKey(*this)).toByteArray();
        if (!kept.isEmpty())
            restoreGeometry(kept);
    }
    QWidget::showEvent(event);
}

void Form::setClientSize(int width, int height)
{
    const int menu = m_menuBar ? m_menuBar->height() : 0;
    resize(width, height + menu);
    // A hidden window receives its resize event only when it is shown; laying out here makes
    // clientSize() right at once.
    layoutClient();
}

QSize Form::clientSize() const
{
    return m_client->size();
}

QMenuBar* Form::menuBar()
{
    if (!m_menuBar) {
        const QSize client = clientSize();
        m_menuBar = new QMenuBar(this);
        m_menuBar->setNativeMenuBar(false);
        installLayoutMnemonics();  // the menus' Russian letters on any keyboard layout
        // The height of a bar with one item, fixed so the client area does not
        // move when items are added.
        m_menuBar->setFixedHeight(m_menuBar->fontMetrics().height() + 10);
        m_menuBar->show();
        // The window grows so that the client keeps its size: a 400 x 300 client under a bar 24
        // high needs a 400 x 324 window.
        resize(client.width(), client.height() + m_menuBar->height());
        layoutClient();
        // F10 opens the first menu; Alt alone is the menu bar's own.
        auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
        f10->setObjectName(QStringLiteral("F10"));
        connect(f10, &QShortcut::activated, m_menuBar, [bar = m_menuBar] {
            if (!bar->actions().isEmpty())
                bar->setActiveAction(bar->actions().front());
        });
    }
    return m_menuBar;
}

void Form::setEscapeButton(QAbstractButton* button)
{
    m_escapeButton = button;
}

void Form::clickOnKey(const QKeySequence& key, QAbstractButton* button)
{
    auto* shortcut = new QShortcut(key, this);
    shortcut->setObjectName(key.toString(QKeySequence::PortableText));
    // The button is the connection's context object, so the connection goes with it and the
    // captured pointer is not used after the button is destroyed.
    connect(shortcut, &QShortcut::activated, button, [button] { press(button); });
}

void Form::setColor(const QColor& colour)
{
    QPalette p = m_client->palette();
    p.setColor(QPalette::Window, colour);
    m_client->setPalette(p);
}

void Form::showModal()
{
    // A new modality takes effect only at the next show, so a visible window is hidden first,
    // which also emits closed().
    if (isVisible())
        hide();
    // The runner is copied, so it may call setModalRunner() without destroying the function being
    // run.
    if (ModalRunner runner = modalRunner()) {
        m_modal = true;
        show();
        runner(this);
        if (isVisible())
            hide();
        m_modal = false;
        return;
    }
    setWindowModality(Qt::ApplicationModal);
    m_modal = true;
    QEventLoop loop;
    // Set before show(), so that a hide during the showing is noticed. It refers to the local loop
    // and must be cleared before this function returns.
    m_quitModal = [&loop] { loop.quit(); };
    show();
    raise();
    activateWindow();
    // Showing can run code that hides the window again. Its quit() would come before exec() and be
    // lost, and the loop would wait for a hide that is already past.
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    m_quitModal = nullptr;
    m_modal = false;
    // The loop can also end with the window still visible, for instance when the application
    // quits.
    if (isVisible())
        hide();
    setWindowModality(Qt::NonModal);
}

void Form::showNonModal()
{
    show();
    raise();
    activateWindow();
}

void Form::centreOn(const QWidget* other)
{
    if (!other)
        return centreOnScreen();
    const QPoint centre = other->frameGeometry().center();
    // Frames are used, title bar included, because move() places the frame. A centre at x 500 and
    // a frame 300 wide give x 350.
    const QRect frame = frameGeometry();
    move(centre.x() - frame.width() / 2, centre.y() - frame.height() / 2);
}

void Form::centreOnMainWindow()
{
    const Application* app = Application::instance();
    centreOn(app ? app->mainWindow() : nullptr);
}

void Form::centreOnScreen()
{
    QScreen* s = screen();
    if (!s)
        return;
    const QPoint centre = s->availableGeometry().center();
    const QRect frame = frameGeometry();
    move(centre.x() - frame.width() / 2, centre.y() - frame.height() / 2);
}

void Form::anchor(QWidget* control, Anchors anchors)
{
    // Anchoring a control a second time restarts it from its present geometry instead of adding
    // another entry that would compete with the first.
    for (Anchored& a : m_anchored) {
        if (a.control == control) {
            a.anchors = anchors;
            a.design = a.lastSet = control->geometry();
            a.designClient = a.lastClient = clientSize();
            return;
        }
    }
    const QRect g = control->geometry();
    const QSize client = clientSize();
    m_anchored.push_back({control, anchors, g, client, g, client});
}

void Form::setModalRunner(ModalRunner runner)
{
    modalRunner() = std::move(runner);
}

void Form::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutClient();
    // Runs after the layout, so a derived window sees the final positions; guard() keeps an
    // exception from escaping into Qt's event delivery.
    guard([this] { FormResize(); });
}

// Keys that no control of the window took.
void Form::keyPressEvent(QKeyEvent* event)
{
    // The keypad modifier is ignored because the keypad's Enter carries it. With Shift, Ctrl or
    // Alt held, the key goes to QWidget.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && event->key() == Qt::Key_Escape && m_escapeButton) {
        m_escapeButton->click();
        return;
    }
    // A push button outside a dialog lets Enter pass; held down, the key
    // would click it again and again.
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (button && button->window() == this) {
            if (!event->isAutoRepeat())
                button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void Form::closeEvent(QCloseEvent* event)
{
    // An accepted close makes Qt hide the window, and hideEvent() does the rest.
    event->accept();
    if (m_endsProgram)
        Application::terminate();
}

void Form::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide, such as minimising, comes from the window system and does not count as
    // closing.
    if (event->spontaneous())
        return;
    if (m_remembersGeometry)
        programSettings().setValue(geometryKey(*this), saveGeometry());
    if (m_quitModal)
        m_quitModal();
    // Emitted last, so the geometry is saved and the modal loop told to quit before any receiver
    // runs.
    emit closed();
}

void Form::layoutClient()
{
    const int menu = m_menuBar ? m_menuBar->height() : 0;
    if (m_menuBar)
        m_menuBar->setGeometry(0, 0, width(), menu);
    // A window lower than its menu bar gets a client of height 0, not a negative one.
    m_client->setGeometry(0, menu, width(), std::max(0, height() - menu));
    layoutAnchored();
}

void Form::layoutAnchored()
{
    const QSize client = clientSize();
    for (Anchored& a : m_anchored) {
        // The pointer becomes null when the control is deleted; its entry stays in the list and is
        // skipped.
        if (!a.control)
            continue;
        // A control the window moved or sized by itself (an editor laid over a
        // cell) is anchored from where it now is.
        if (a.control->geometry() != a.lastSet) {
            // The new geometry was set against the previous client size, so that size is its base
            // and the current change still applies to it.
            a.design = a.control->geometry();
            a.designClient = a.lastClient;
        }
        // Changes are measured from the design size, not the last step, so halved pixels do not
        // add up over many resizes. With a design width of 400 and 500 now, dw is 100: a control
        // at x 20, 80 wide, becomes 180 wide with Left and Right, moves to x 120 with Right alone,
        // to x 70 with neither, and stays put with Left alone.
        const int dw = client.width() - a.designClient.width();
        const int dh = client.height() - a.designClient.height();
        QRect g = a.design;
        const bool left = a.anchors.testFlag(Anchor::Left);
        const bool right = a.anchors.testFlag(Anchor::Right);
        const bool top = a.anchors.testFlag(Anchor::Top);
        const bool bottom = a.anchors.testFlag(Anchor::Bottom);
        if (left && right)
            g.setWidth(std::max(0, a.design.width() + dw));
        else if (right)
            g.moveLeft(a.design.x() + dw);
        else if (!left)
            g.moveLeft(a.design.x() + dw / 2);
        if (top && bottom)
            g.setHeight(std::max(0, a.design.height() + dh));
        else if (bottom)
            g.moveTop(a.design.y() + dh);
        else if (!top)
            g.moveTop(a.design.y() + dh / 2);
        a.control->setGeometry(g);
        // Read back instead of storing g, since the control's minimum or maximum size may have
        // changed it. Otherwise the next pass would take the difference for a move made by the
        // window.
        a.lastSet = a.control->geometry();
        a.lastClient = client;
    }
}

}  // namespace sklad::ui
