#pragma once

// The Russian accessible names and descriptions of the six windows' controls.

namespace sklad {
namespace ui {
class Form;
}

// Gives the window's controls their names and descriptions (ui::describeControls
// with the window's table, found by the window's layout name).
void describeWindow(ui::Form& window);

}  // namespace sklad
