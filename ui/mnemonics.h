#pragma once

// Menu letters whatever keyboard layout is active. The menus' accelerator
// letters are Russian («&Файл»: Alt+Ф); with the US layout active the same
// keys give Latin letters, which Qt's own mnemonics do not match. Installed
// once for the whole program, a filter takes such a key for the Russian
// letter on the same key of the Russian layout (the key of Latin 'a' carries
// «Ф»): Alt with it opens the menu of the window's menu bar, and in an open
// menu (or the menu bar taken by Alt or F10) the key alone chooses the item.
// A Latin letter that is itself an accelerator there keeps its meaning.

#include <QChar>

namespace sklad::ui {

// The Russian letter (small) on the key that gives `key` in the US layout,
// or a null QChar: Qt::Key_A gives «ф», Qt::Key_BracketLeft «х».
QChar russianLetterOnKey(int key);

// Installs the filter on the application; once, later calls do nothing.
void installLayoutMnemonics();

}  // namespace sklad::ui
