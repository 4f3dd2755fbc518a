/*
 * Holds a masked entry as a row of places, one per shown character, and treats the line edit's own
 * text as a mere picture of them. Keys, pastes and setText() change the places, then render()
 * redraws the picture and text() builds the value from the places. Changes by the user are
 * remembered, and leaving the edit after one runs the checks. The edit then either emits exited()
 * or takes the focus back through the event loop and reports why. Code that changes a place must
 * call render() afterwards, and set the cursor only after that.
 */
#include "ui/maskedit.h"

#include "data/errors.h"
#include "data/services.h"
#include "ui/guard.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>

#include <algorithm>

namespace sklad::ui {

MaskEdit::MaskEdit(QWidget* parent) : MaskEdit(QStringLiteral("!99/99/0000;1;_"), parent) {}

MaskEdit::MaskEdit(const QString& mask, QWidget* parent)
    : QLineEdit(parent),
      m_refusal(QStringLiteral("Дата введена не полностью: заполните все обязательные позиции"))
{
    setAcceptDrops(false);
    setDragEnabled(false);
    // The standard menu would cut and paste past the mask.
    setContextMenuPolicy(Qt::NoContextMenu);
    // Edits that reach the line edit past our key handling (a middle-button
    // paste) are put back to the places.
    connect(this, &QLineEdit::textEdited, this, [this] { render(); });
    setEditMask(mask);
}

// Builds the places anew, so digits entered under the former mask are lost and the edit counts as
// unchanged.
void MaskEdit::setEditMask(const QString& mask)
{
    m_mask = mask;
    m_places.clear();
    m_keepLiterals = true;
    m_leadingBlanks = false;
    m_blank = u'_';

    const QStringList parts = mask.split(u';');
    const QString format = parts.value(0);
    // Just "0" drops the separators; any other second part keeps them.
    if (parts.size() > 1)
        m_keepLiterals = parts[1].trimmed() != QStringLiteral("0");
    // A third part that is present but empty means a space, while a missing one leaves the
    // underscore set above.
    if (parts.size() > 2)
        m_blank = parts[2].isEmpty() ? QChar(u' ') : parts[2].front();

    // A digit place after a literal opens a new group. "!99/99/0000" gives ten places: 0 and 1 in
    // group 0, 3 and 4 in group 1, 6 to 9 in group 2, with literals at 2 and 5.
    int group = 0;
    bool lastWasLiteral = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        Place p;
        if (c == u'!') {
            // The mark sets a flag for the whole mask and makes no place of its own.
            m_leadingBlanks = true;
            continue;
        }
        if (c == u'9' || c == u'0') {
            if (lastWasLiteral)
                ++group;
            p.digit = true;
            p.required = c == u'0';
            p.group = group;
            lastWasLiteral = false;
        } else {
            // The regional separator is read here once; a later change of the settings shows only
            // after the mask is set again.
            p.literal = c == u'/' ? services().regional().dateSeparator : c;
            // A backslash makes the next mask character a plain literal, so an escaped 9 is shown
            // as 9 and is no digit place.
            if (c == u'\\' && i + 1 < format.size())
                p.literal = format[++i];
            p.group = -1;
            lastWasLiteral = true;
        }
        m_places.push_back(p);
    }
    setMaxLength(static_cast<int>(m_places.size()));
    m_changed = false;
    render();
}

// Empty places come out as spaces, never as the mask's blank character, so the result does not
// depend on the focus.
QString MaskEdit::text() const
{
    QString result;
    size_t i = 0;
    while (i < m_places.size()) {
        const Place& p = m_places[i];
        if (!p.digit) {
            if (m_keepLiterals)
                result += p.literal;
            ++i;
            continue;
        }
        // One group of digit places: with "!" an all-optional group shows its
        // digits at the right, the empty places as leading blanks.
        size_t end = i;
        bool allOptional = true;
        QString digits;
        QString positional;
        while (end < m_places.size() && m_places[end].digit) {
            allOptional = allOptional && !m_places[end].required;
            const QChar v = m_places[end].value;
            if (!v.isNull())
                digits += v;
            positional += v.isNull() ? QChar(u' ') : v;
            ++end;
        }
        // Both forms are as long as the group. With "1" in the first of two optional places,
        // digits is "1" and positional is "1 "; under "!" the result is " 1". A group with a
        // required place keeps its digits where they stand.
        if (m_leadingBlanks && allOptional)
            result += QString(positional.size() - digits.size(), u' ') + digits;
        else
            result += positional;
        i = end;
    }
    return result;
}

// Empties the places first, so those the new text does not reach end up empty. The text is then
// taken by groups, by position or as a plain run of digits, depending on the literals found in it.
void MaskEdit::setText(const QString& text)
{
    for (Place& p : m_places)
        p.value = QChar();

    auto isLiteral = [this](QChar c) {
        return std::any_of(m_places.begin(), m_places.end(),
                           [c](const Place& p) { return !p.digit && p.literal == c; });
    };
    // isDigit() also accepts digits of other scripts, hence the limit to ASCII. Anything else
    // becomes a null value, an empty place.
    auto placeValue = [](QChar c) { return c.isDigit() && c.unicode() < 128 ? c : QChar(); };

    // Split the text at the mask's literals.
    QStringList pieces;
    QString piece;
    for (QChar c : text) {
        if (isLiteral(c)) {
            pieces << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces << piece;
    int groups = 0;
    for (const Place& p : m_places)
        groups = std::max(groups, p.digit ? p.group + 1 : groups);

    if (m_keepLiterals && pieces.size() == groups && groups > 1) {
        for (int g = 0; g < groups; ++g) {
            std::vector<Place*> places;
            bool allOptional = true;
            for (Place& p : m_places) {
                if (p.digit && p.group == g) {
                    places.push_back(&p);
                    allOptional = allOptional && !p.required;
                }
            }
            const QString& part = pieces[g];
            // A piece as long as its group is copied place by place, so " 5" leaves the first
            // place empty.
            if (part.size() == static_cast<qsizetype>(places.size())) {
                for (size_t k = 0; k < places.size(); ++k)
                    places[k]->value = placeValue(part[static_cast<qsizetype>(k)]);
                continue;
            }
            QString digits;
            for (QChar c : part)
                if (!placeValue(c).isNull())
                    digits += c;
            // The cut must come before the offset below, whose unsigned subtraction would wrap if
            // there were more digits than places.
            if (digits.size() > static_cast<qsizetype>(places.size()))
                digits = digits.right(static_cast<qsizetype>(places.size()));
            // "5" for two optional places gets offset 2 - 1 = 1 and lands in the second. A group
            // with a required place is filled from the left.
            const size_t offset = allOptional ? places.size() - static_cast<size_t>(digits.size()) : 0;
            for (qsizetype k = 0; k < digits.size(); ++k)
                places[offset + static_cast<size_t>(k)]->value = digits[k];
        }
    } else if (m_keepLiterals && pieces.size() > 1) {
        // The number of pieces does not fit the groups, so character i goes to place i, and
        // characters standing at literals are skipped.
        for (size_t i = 0; i < m_places.size() && i < static_cast<size_t>(text.size()); ++i)
            if (m_places[i].digit)
                m_places[i].value = placeValue(text[static_cast<qsizetype>(i)]);
    } else {
        // Each digit place uses up one character: "150324" in "!99/99/00" gives 15, 03 and 24. A
        // blank uses up its place too and leaves it empty; surplus characters are dropped.
        qsizetype k = 0;
        for (Place& p : m_places)
            if (p.digit && k < text.size())
                p.value = placeValue(text[k++]);
    }
    m_changed = false;
    render();
}

bool MaskEdit::isEmpty() const
{
    return std::none_of(m_places.begin(), m_places.end(), [](const Place& p) { return p.digit && !p.value.isNull(); });
}

// A mask without required places is complete even when nothing is entered.
bool MaskEdit::isComplete() const
{
    return std::none_of(m_places.begin(), m_places.end(),
                        [](const Place& p) { return p.digit && p.required && p.value.isNull(); });
}

void MaskEdit::render()
{
    QString display;
    // The blank character depends on the focus, which is why both focus handlers call render().
    const QChar blank = hasFocus() ? m_blank : QChar(u' ');
    for (const Place& p : m_places)
        display += p.digit ? (p.value.isNull() ? blank : p.value) : p.literal;
    // Setting the text would drop the selection and move the cursor, so an unchanged picture is
    // left alone.
    if (QLineEdit::text() == display)
        return;
    const int cursor = cursorPosition();
    // QLineEdit::setText() does not emit textEdited, so the constructor's connection does not call
    // render() again from here.
    QLineEdit::setText(display);
    setCursorPosition(std::min(cursor, static_cast<int>(display.size())));
}

int MaskEdit::nextPlace(int pos) const
{
    for (int i = std::max(0, pos); i < static_cast<int>(m_places.size()); ++i)
        if (m_places[static_cast<size_t>(i)].digit)
            return i;
    return -1;
}

int MaskEdit::prevPlace(int pos) const
{
    for (int i = std::min(pos, static_cast<int>(m_places.size())) - 1; i >= 0; --i)
        if (m_places[static_cast<size_t>(i)].digit)
            return i;
    return -1;
}

// Clears the places from `from` up to but not including `to`. Literals are passed over, and the
// edit counts as changed only if a digit was really removed.
void MaskEdit::clearRange(int from, int to)
{
    for (int i = std::max(0, from); i < to && i < static_cast<int>(m_places.size()); ++i) {
        Place& p = m_places[static_cast<size_t>(i)];
        if (p.digit && !p.value.isNull()) {
            p.value = QChar();
            m_changed = true;
        }
    }
}

void MaskEdit::clearSelection()
{
    // The start is read before render(), which may drop the selection. Callers check that there is
    // a selection, since selectionStart() is -1 without one. One character is shown per place, so
    // the selected length is also a number of places.
    const int start = selectionStart();
    clearRange(start, start + static_cast<int>(selectedText().size()));
    render();
    setCursorPosition(start);
}

// Overwrites the next digit place at or after the cursor and shifts nothing. In "!99/99/0000" a
// digit typed at cursor 1 fills place 1, and the cursor jumps over the separator to 3. Past the
// last digit place the digit is dropped.
void MaskEdit::typeDigit(QChar digit)
{
    if (hasSelectedText())
        clearSelection();
    const int pos = cursorPosition();
    const int place = nextPlace(pos);
    if (place < 0) {
        render();
        return;
    }
    m_places[static_cast<size_t>(place)].value = digit;
    m_changed = true;
    const int next = nextPlace(place + 1);
    render();
    setCursorPosition(next < 0 ? static_cast<int>(m_places.size()) : next);
}

bool MaskEdit::isSeparatorKey(QChar c) const
{
    return c == u'.'
           || std::any_of(m_places.begin(), m_places.end(), [c](const Place& p) { return !p.digit && p.literal == c; });
}

// Closes the cursor's group. With "3" in place 0 and the cursor at 1, the group is places 0 and 1
// and next is 3; under "!" the offset is 2 - 1 = 1, so "3" moves to place 1 and the cursor to 3.
// At cursor 0 there are no digits before it, so the first group is emptied and the cursor still
// goes on.
void MaskEdit::typeSeparator()
{
    if (hasSelectedText())
        clearSelection();
    const int place = nextPlace(cursorPosition());
    // Right after a separator the cursor stands at the start of its group already.
    if (place < 0 || (place > 0 && !m_places[static_cast<size_t>(place) - 1].digit))
        return;
    const int group = m_places[static_cast<size_t>(place)].group;
    std::vector<size_t> places;  // the group's places
    int next = -1;               // the first place of the next group
    for (size_t i = 0; i < m_places.size(); ++i) {
        if (m_places[i].digit && m_places[i].group == group)
            places.push_back(i);
        else if (m_places[i].digit && m_places[i].group > group && next < 0)
            next = static_cast<int>(i);
    }
    if (next < 0)
        return;  // the last group: nothing to go on to

    // The group ends at the cursor; an optional group shows its digits at the right.
    bool allOptional = true;
    QString digits;
    for (size_t i : places) {
        allOptional = allOptional && !m_places[i].required;
        if (static_cast<int>(i) < place && !m_places[i].value.isNull())
            digits += m_places[i].value;
    }
    const size_t offset = m_leadingBlanks && allOptional ? places.size() - static_cast<size_t>(digits.size()) : 0;
    for (size_t k = 0; k < places.size(); ++k) {
        // k >= offset is tested first because k - offset is unsigned and would wrap below the
        // offset.
        const bool filled = k >= offset && k - offset < static_cast<size_t>(digits.size());
        const QChar value = filled ? digits[static_cast<qsizetype>(k - offset)] : QChar();
        Place& p = m_places[places[k]];
        if (p.value != value) {
            p.value = value;
            m_changed = true;
        }
    }
    render();
    setCursorPosition(next);
}

// Digits go in from the cursor on as if typed, the first one replacing a selection. Separators in
// the text are skipped and do not end a group.
void MaskEdit::pasteText(const QString& text)
{
    for (QChar c : text)
        if (c.isDigit() && c.unicode() < 128)
            typeDigit(c);
}

void MaskEdit::keyPressEvent(QKeyEvent* event)
{
    // Paste is caught before QLineEdit sees it, as the base class would insert the text without
    // regard to the places.
    if (event == QKeySequence::Paste) {
        pasteText(QApplication::clipboard()->text());
        return;
    }
    // These two leave the text as it is, so the base class can handle them.
    if (event == QKeySequence::Copy || event == QKeySequence::SelectAll) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        // The digit before the cursor is emptied even across a separator: from cursor 3 in
        // "15.03.2024" place 1 is cleared and the cursor goes to 1. Later digits do not move up.
        if (hasSelectedText())
            clearSelection();
        else if (const int place = prevPlace(cursorPosition()); place >= 0) {
            clearRange(place, place + 1);
            render();
            setCursorPosition(place);
        }
        return;
    case Qt::Key_Delete:
        if (hasSelectedText())
            clearSelection();
        else if (const int place = nextPlace(cursorPosition()); place >= 0) {
            // Delete empties the next digit place, beyond a separator if need be, and keeps the
            // cursor where it was.
            const int cursor = cursorPosition();
            clearRange(place, place + 1);
            render();
            setCursorPosition(cursor);
        }
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // These keys do not edit the text, so the base class may move the cursor or signal Return.
        QLineEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    const QString typed = event->text();
    if (typed.size() == 1 && typed.front().isDigit() && typed.front().unicode() < 128
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        typeDigit(typed.front());
        return;
    }
    if (typed.size() == 1 && isSeparatorKey(typed.front())
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        typeSeparator();
        return;
    }
    if (typed.isEmpty() || !typed.front().isPrint()) {
        // An ignored key event is passed on to the parent widget.
        event->ignore();  // function keys, shortcuts: for the window
        return;
    }
    // Any other character cannot be typed here.
}

void MaskEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Only committed text is used, and its digits go the same way as a paste. The base class is
    // not called, as it would insert the text itself.
    pasteText(event->commitString());
    event->accept();
}

void MaskEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    render();
}

// Redraws on any loss of focus, then decides whether this is a leaving. An unchanged, hidden or
// disabled edit emits exited() without a check.
void MaskEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    render();
    const Qt::FocusReason reason = event->reason();
    // Another window or a popup took the focus for a while: no leaving.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    if (m_changed && isVisible() && isEnabled()) {
        // Completeness comes first, so m_check only gets entries with their required places
        // filled. An empty reason accepts the leaving. m_changed stays set after that, so the next
        // leaving is checked again unless setText() or setEditMask() resets it.
        const QString why = !isComplete() ? m_refusal : m_check ? m_check(text()) : QString();
        if (!why.isEmpty()) {
            refuse(why);
            return;
        }
    }
    emit exited();
}

namespace {

// Drops the mouse and key input that arrives while a refusal is pending: the
// click that took the focus away (and so would move a grid's current cell or
// press a button) is not carried out, as if leaving had never happened.
class InputBlocker : public QObject {
public:
    // The filter covers the whole application. The edit is the parent, so if it is destroyed first
    // the blocker goes with it, and Qt removes the filter of a destroyed object.
    explicit InputBlocker(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;
        // Focus, paint and timer events pass, so the timer that ends the blocking can still fire.
        default:
            return false;
        }
    }
};

}  // namespace

void MaskEdit::refuse(const QString& why)
{
    // The focus is taken back once the focus change in progress is over; the
    // refusal is then reported like any error of a handler.
    auto* blocker = new InputBlocker(this);
    // A zero timer fires when control is back in the event loop. With the edit as its context, it
    // does not run once the edit is gone.
    QTimer::singleShot(0, this, [this, blocker, why] {
        // The blocker must go before the report, or the error box could not be closed by mouse or
        // key.
        delete blocker;
        // The edit may have been hidden or disabled while the timer was pending.
        if (isVisible() && isEnabled())
            setFocus(Qt::OtherFocusReason);
        // guard() catches the exception, so nothing escapes into the event loop. The focus is back
        // by now, and the box takes it with a window-activation reason, which focusOutEvent() does
        // not treat as leaving.
        guard([why] { throw InvalidValueError(why); });
    });
}

}  // namespace sklad::ui
