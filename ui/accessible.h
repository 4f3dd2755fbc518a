#pragma once

// Names and descriptions of the windows' controls for assistive technology
// (what a screen reader says of a control), in Russian. The layout name
// stays the object name; these are the accessible name and description.

#include <span>

class QWidget;

namespace sklad::ui {

struct ControlDescription {
    const char* control;          // the control's layout name
    const char16_t* name;         // nullptr: the text the control shows
    const char16_t* description;  // what it is for
};

// Gives the controls of `window` their accessible names and descriptions:
// those of `table`, found by layout name; a control the table gives no name
// takes the text it shows, or its tooltip, as its name, and a label, button,
// group or menu that shows a text says what it is and in which window as its
// description (an edit, a list or a grid the table lacks stays unnamed: the
// windows' test finds it). A grid's heading row
// is named «Заголовки столбцов», and the grid's description ends with its
// columns, taken from its headings (or the table's own list for a grid whose
// headings are labels above it).
void describeControls(QWidget& window, std::span<const ControlDescription> table);

}  // namespace sklad::ui
