#include "ui/guard.h"

#include "data/errors.h"
#include "ui/messages.h"

#include <exception>

namespace sklad::ui {

bool guard(const std::function<void()>& handler)
{
    if (!handler)
        return true;
    QString text;
    try {
        handler();
        return true;
    } catch (const sklad::Error& e) {
        text = e.message();
    } catch (const std::bad_alloc&) {
        text = QStringLiteral("Недостаточно памяти");
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    }
    // The box is shown outside the catch block, so a handler run from the box's
    // own event loop cannot meet a half-handled exception.
    messages().error(text);
    return false;
}

std::function<void()> guarded(std::function<void()> handler)
{
    return [h = std::move(handler)] { guard(h); };
}

}  // namespace sklad::ui
