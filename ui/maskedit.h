#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>
#include <vector>

namespace sklad::ui {

// A one-line edit with a digit mask, written for the program's date masks:
//   "!99/99/00"        balance date: day and month optional, two-digit year required
//   "!99/99/0000;1;_"  receipt date: four-digit year required
// Mask characters: 9 an optional digit, 0 a required digit, / the date
// separator of the regional settings, ! optional places that are empty are
// shown as leading blanks of their group. After the mask, ";1" (the default)
// keeps the separators in text(), ";0" leaves them out; the last part is the
// character shown in empty places while the edit has the focus ("_" by default).
// Any other character of the mask is a literal shown as it is.
//
// Use text()/setText() through a MaskEdit pointer: they hide QLineEdit's own,
// which holds the displayed form (with "_" while focused).
//
// Only digits can be typed, into digit places; separators stay fixed. A full
// stop (or the separator itself) typed inside a group of places ends that
// group: the places after the cursor are emptied, an optional group's digits
// move to its right as with "!", and the cursor goes on to the next group, so
// "3.1.27" gives " 3. 1.27". Typed right after a separator (the group before
// was filled and the cursor moved on by itself), or in the last group, it
// changes nothing.
//
// Leaving the edit after its text was changed by the user while a required
// place is empty is refused: the focus goes back to the edit and the refusal
// is reported by the general error report (messages().error), and exited() is
// not emitted. A check set with setCheck decides instead. A focus loss to a
// popup or another window is no leaving.
class MaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MaskEdit(QWidget* parent = nullptr);
    explicit MaskEdit(const QString& mask, QWidget* parent = nullptr);

    void setEditMask(const QString& mask);
    QString editMask() const { return m_mask; }

    // The text with separators (for ";1") and empty places as blanks, e.g.
    // " 5.03.24", "15.03.2024", the empty date "  .  .    ".
    QString text() const;
    // Fills the places. A text with as many separators as the mask is taken
    // group by group: blanks are empty places, a group with more digits than
    // places keeps its last digits ("15.03.2024" in "!99/99/00" gives
    // "15.03.24"), a shorter one fills its optional group from the right.
    // Any other text fills the places character by character (a text without
    // separators fills the digit places in order). Resets the changed-by-user
    // state.
    void setText(const QString& text);

    // True when no digit place is filled.
    bool isEmpty() const;
    // True when every required place is filled.
    bool isComplete() const;
    // Whether the user changed the text since the last setText().
    bool isChangedByUser() const { return m_changed; }

    // The refusal message (default "Дата введена не полностью: заполните все
    // обязательные позиции").
    void setRefusalText(const QString& text) { m_refusal = text; }
    // A further check of a complete entry when the edit is left after a change
    // by the user: a non-empty answer refuses the leaving with that text, as
    // an incomplete entry is refused.
    void setCheck(std::function<QString(const QString& text)> check) { m_check = std::move(check); }

signals:
    // Leaving the edit was accepted (the windows' Exit handlers; connect them
    // with ui::connectGuarded).
    void exited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    struct Place {
        bool digit = false;     // a digit place (else a literal)
        bool required = false;  // 0 rather than 9
        QChar literal;          // for literals
        QChar value;            // for digit places; null when empty
        int group = 0;          // digit places between two literals share a group
    };
    void render();
    int nextPlace(int pos) const;  // first digit place at or after pos, -1 if none
    int prevPlace(int pos) const;  // last digit place before pos, -1 if none
    void clearRange(int from, int to);
    void clearSelection();  // empties the selected places, cursor to their start
    void typeDigit(QChar digit);
    void typeSeparator();
    bool isSeparatorKey(QChar c) const;
    void pasteText(const QString& text);
    void refuse(const QString& why);

    QString m_mask;
    std::vector<Place> m_places;
    bool m_keepLiterals = true;
    bool m_leadingBlanks = false;
    QChar m_blank = u'_';
    bool m_changed = false;
    QString m_refusal;
    std::function<QString(const QString&)> m_check;
};

}  // namespace sklad::ui
