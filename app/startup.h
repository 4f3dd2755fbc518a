#pragma once

namespace sklad::ui {
class Application;
}

namespace sklad {

// Registers the six windows in their creation order: Form1 (the main window),
// Form2, Form3, Form4, Form5, Form6. Application::createWindows then creates
// each one, creation step included, before the next.
void addWindows(ui::Application& app);

} // namespace sklad
