/*
 * Turns Qt key and focus events into callbacks set on a single control. The first handler set on a
 * control creates an event filter owned by that control; later calls find the same filter and
 * replace the matching callback. For a key press the filter hands the typed character by reference
 * to the callback under guard(), then lets the key through, drops it, or types the replacement
 * itself.
 */
#include "ui/events.h"

#include "ui/guard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace sklad::ui {

QChar typedChar(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
        return QChar(8);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(13);
    case Qt::Key_Escape:
        return QChar(27);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return {};
    default:
        break;
    }
    // Tested after the named keys, so Ctrl+Enter still gives QChar(13), while Ctrl+C gives a null
    // QChar.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    const QString text = event->text();
    if (text.size() != 1 || !text.front().isPrint())
        return {};
    return text.front();
}

namespace {

// One filter a control, holding the control's key-press and exit handlers.
class ControlHandlers : public QObject {
public:
    static ControlHandlers* of(QWidget* control)
    {
        // The object name is what finds the filter again, so a key-press handler and an exit
        // handler set on one control share it.
        auto* existing = control->findChild<ControlHandlers*>(QStringLiteral("sklad_control_handlers"),
                                                              Qt::FindDirectChildrenOnly);
        return existing ? existing : new ControlHandlers(control);
    }

    std::function<void(QChar&)> keyPress;
    std::function<void()> exit;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut && exit) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // A combo box gives the focus to its opened list with an ordinary
            // reason; the list is a popup all the same.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
                && !QApplication::activePopupWidget())
                guard(exit);
            // A focus loss is passed on in either case, because the control must still do its own
            // work on it.
            return false;
        }
        if (event->type() != QEvent::KeyPress || !keyPress)
            return false;
        const QChar typed = typedChar(static_cast<QKeyEvent*>(event));
        if (typed.isNull())
            return false;
        QChar ch = typed;
        if (!guard([&] { keyPress(ch); }) || ch.isNull())
            return true;
        // The event still carries the old character, so the new one is typed by hand and the event
        // is swallowed. With '.' changed to ',', insert() puts ',' at the cursor, replacing any
        // selected text. In a control that is no line edit the key then types nothing.
        if (ch != typed) {
            if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
                if (ch == QChar(8))
                    edit->backspace();
                else
                    edit->insert(QString(ch));
            }
            return true;
        }
        return false;
    }

private:
    explicit ControlHandlers(QWidget* control) : QObject(control)
    {
        setObjectName(QStringLiteral("sklad_control_handlers"));
        control->installEventFilter(this);
    }
};

}  // namespace

void setKeyPressHandler(QWidget* control, std::function<void(QChar& ch)> handler)
{
    ControlHandlers::of(control)->keyPress = std::move(handler);
}

void setExitHandler(QWidget* control, std::function<void()> handler)
{
    ControlHandlers::of(control)->exit = std::move(handler);
}

}  // namespace sklad::ui
