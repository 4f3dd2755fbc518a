#pragma once

#include <QObject>

#include <functional>
#include <utility>

namespace sklad::ui {

// The general error report. Runs a handler; a sklad::Error (engine,
// conversion, invalid value, range) or any std::exception escaping it is shown
// with messages().error(its message) and swallowed, so the program goes on
// with the next event. What the handler did before the error stays.
// Returns true when the handler ended normally.
bool guard(const std::function<void()>& handler);

// The same handler wrapped in guard(), ready to be connected to a signal.
std::function<void()> guarded(std::function<void()> handler);

// Connects a signal to a handler run under guard(). Signal arguments are
// dropped; read what you need from the sender. Example:
//   ui::connectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
template <class Sender, class Signal>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, QObject* context, std::function<void()> handler)
{
    return QObject::connect(sender, signal, context, [h = std::move(handler)] { guard(h); });
}

}  // namespace sklad::ui
