/*
 * Turns a key press that yields a Latin letter into the Russian menu letter on the same physical
 * key. The event filter sits on the application, looks the key up with russianLetterOnKey, and
 * then takes one of two paths: an open menu or menu bar gets a second, Russian key press, while
 * elsewhere Alt with the key opens the matching menu directly. Both paths use actionWithMnemonic
 * to check the Latin letter first, and a key nobody claims passes on untouched.
 */
#include "ui/mnemonics.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <utility>

namespace sklad::ui {

namespace {

// Whether one of the widget's visible, enabled actions has the letter as its
// accelerator.
QAction* actionWithMnemonic(const QWidget* widget, QChar letter)
{
    // Qt stores a mnemonic as Alt with the upper-case letter, so the wanted letter is raised to
    // upper case and key() drops the Alt before comparing: 'ф' matches «&Файл».
    const int wanted = letter.toUpper().unicode();
    for (QAction* action : widget->actions()) {
        if (!action->isVisible() || !action->isEnabled() || action->isSeparator())
            continue;
        const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
        if (!mnemonic.isEmpty() && mnemonic[0].key() == wanted)
            return action;
    }
    return nullptr;
}

class LayoutMnemonics : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An application filter also sees events of objects that are not widgets, such as native
        // windows; the cast to QWidget below relies on this check.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QChar russian = russianLetterOnKey(key->key());
        if (russian.isNull())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // The keypad flag is dropped so that it cannot upset the exact comparison with Alt below.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const QChar latin = QChar(key->key()).toLower();

        // In an open menu, or the menu bar taken from the keyboard: the key
        // alone (or with Shift or Alt) is the Russian letter.
        if (qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget)) {
            // Ctrl and Meta combinations are shortcuts, not menu letters, so they go on unchanged.
            if (modifiers & ~(Qt::ShiftModifier | Qt::AltModifier))
                return false;
            if (actionWithMnemonic(widget, latin) || !actionWithMnemonic(widget, russian))
                return false;
            const QChar letter = modifiers & Qt::ShiftModifier ? russian.toUpper() : russian;
            // The new press carries the Russian letter as its key, so Key_A becomes 'Ф'. That code
            // is not in the russianLetterOnKey table, so this filter lets the second press through
            // instead of looping.
            QKeyEvent again(QEvent::KeyPress, russian.toUpper().unicode(), key->modifiers(), QString(letter),
                            key->isAutoRepeat(), key->count());
            QCoreApplication::sendEvent(widget, &again);
            return true;
        }

        // Alt with the key anywhere in a window with a menu bar: that menu opens.
        if (modifiers != Qt::AltModifier)
            return false;
        // Only a menu bar that is a direct child of the window counts, not one nested in an inner
        // widget.
        auto* bar = widget->window()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
        if (!bar || !bar->isVisible() || actionWithMnemonic(bar, latin))
            return false;
        QAction* menu = actionWithMnemonic(bar, russian);
        if (!menu)
            return false;
        bar->setActiveAction(menu);
        // The first item is chosen, as when the menu opens by its letter.
        if (QMenu* popup = menu->menu()) {
            for (QAction* item : popup->actions())
                if (item->isVisible() && item->isEnabled() && !item->isSeparator()) {
                    popup->setActiveAction(item);
                    break;
                }
        }
        return true;
    }
};

}  // namespace

QChar russianLetterOnKey(int key)
{
    // The Russian layout's letters by the US layout's keys (ЙЦУКЕН).
    static const std::pair<int, char16_t> keys[] = {
        {Qt::Key_Q, u'й'},         {Qt::Key_W, u'ц'},         {Qt::Key_E, u'у'},           {Qt::Key_R, u'к'},
        {Qt::Key_T, u'е'},         {Qt::Key_Y, u'н'},         {Qt::Key_U, u'г'},           {Qt::Key_I, u'ш'},
        {Qt::Key_O, u'щ'},         {Qt::Key_P, u'з'},         {Qt::Key_BracketLeft, u'х'}, {Qt::Key_BracketRight, u'ъ'},
        {Qt::Key_A, u'ф'},         {Qt::Key_S, u'ы'},         {Qt::Key_D, u'в'},           {Qt::Key_F, u'а'},
        {Qt::Key_G, u'п'},         {Qt::Key_H, u'р'},         {Qt::Key_J, u'о'},           {Qt::Key_K, u'л'},
        {Qt::Key_L, u'д'},         {Qt::Key_Semicolon, u'ж'}, {Qt::Key_Apostrophe, u'э'},  {Qt::Key_Z, u'я'},
        {Qt::Key_X, u'ч'},         {Qt::Key_C, u'с'},         {Qt::Key_V, u'м'},           {Qt::Key_B, u'и'},
        {Qt::Key_N, u'т'},         {Qt::Key_M, u'ь'},         {Qt::Key_Comma, u'б'},       {Qt::Key_Period, u'ю'},
        {Qt::Key_QuoteLeft, u'ё'},
    };
    for (const auto& [k, letter] : keys)
        if (k == key)
            return QChar(letter);
    return {};
}

void installLayoutMnemonics()
{
    static bool installed = false;
    // Without an application the flag stays false, so a later call can still install the filter.
    // The application is its parent and deletes it.
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(new LayoutMnemonics(QCoreApplication::instance()));
}

}  // namespace sklad::ui
