#pragma once

#include <QChar>

#include <functional>

class QKeyEvent;
class QWidget;

namespace sklad::ui {

// The character a key types, as the key-press handlers see it: Backspace is
// QChar(8), Enter (Return or keypad Enter) QChar(13), Escape QChar(27), a
// printable character as it is; a null QChar for every other key (arrows,
// Delete, Tab, function keys, Ctrl/Alt combinations).
QChar typedChar(const QKeyEvent* event);

// A key-press handler for any control (an edit, a combo box): called under the
// general error report with the character each key types; set ch = QChar() to
// drop the key, or to another character to type that one instead (an edit
// only). A failing handler drops the key. The filter lives as long as the
// control; a second call replaces the handler.
void setKeyPressHandler(QWidget* control, std::function<void(QChar& ch)> handler);

// An exit handler for any control (the windows' Edit1Exit, ComboBox1Exit):
// called under the general error report when the control loses the focus to
// another control. A focus loss to another window (a message box) or to a
// popup (a combo box's list) is no leaving and calls nothing. A second call
// replaces the handler. (A MaskEdit reports leaving with its exited() signal.)
void setExitHandler(QWidget* control, std::function<void()> handler);

}  // namespace sklad::ui
