/*
 * Lets a handler inspect, replace or refuse a typed character before the control gets it.
 * setKeyPressHandler hangs an event filter on the control; for each key press the filter asks
 * typedChar for the character and passes it to the handler by reference. What the handler leaves
 * in it decides whether the key goes on, is replaced or is dropped.
 */
#include "ui/keys.h"

#include "ui/guard.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace sklad::ui {

QChar typedChar(const QKeyEvent* event)
{
    // These keys are settled before the modifiers are looked at, so Ctrl+Backspace also gives 8.
    // Tab and Delete give no character, and the handler is not run for them.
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
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    const QString text = event->text();
    if (text.size() != 1 || !text.front().isPrint())
        return {};
    return text.front();
}

namespace {

class KeyPressFilter : public QObject {
public:
    KeyPressFilter(QWidget* control, std::function<void(QChar&)> handler)
        : QObject(control), m_handler(std::move(handler))
    {
        setObjectName(QStringLiteral("sklad_key_press_filter"));
        control->installEventFilter(this);
    }
    void setHandler(std::function<void(QChar&)> handler) { m_handler = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !m_handler)
            return false;
        const QChar typed = typedChar(static_cast<QKeyEvent*>(event));
        if (typed.isNull())
            return false;
        QChar ch = typed;
        // A handler that failed (guard has reported it) or set the character to null refuses the
        // key.
        if (!guard([&] { m_handler(ch); }) || ch.isNull())
            return true;
        // The event still carries the typed character, so the replacement is put in by hand and
        // the event is stopped; otherwise both would arrive.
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
    std::function<void(QChar&)> m_handler;
};

} // namespace

void setKeyPressHandler(QWidget* control, std::function<void(QChar& ch)> handler)
{
    // The object name is what identifies the filter, as its class declares no Q_OBJECT. Reusing
    // the one found keeps a second call from stacking two handlers.
    auto* existing = control->findChild<KeyPressFilter*>(QStringLiteral("sklad_key_press_filter"),
                                                         Qt::FindDirectChildrenOnly);
    if (existing)
        existing->setHandler(std::move(handler));
    else
        new KeyPressFilter(control, std::move(handler));
}

} // namespace sklad::ui
