#pragma once
// The idle-time sources behind select_source.

#include <memory>
#include <string>

#include "tavo_core/result.hpp"
#include "tavo_platform/idle/idle.hpp"

namespace tavo_platform::idle {

// The X11 screen-saver extension on the display; an error text when the display cannot be
// opened or lacks the extension.
tavo_core::Result<std::shared_ptr<IdleBackend>, std::string> open_x11_screensaver(const std::string& display);

// Mutter's org.gnome.Mutter.IdleMonitor on the session bus (or the bus at the address); an
// error text when the bus or the monitor does not answer.
tavo_core::Result<std::shared_ptr<IdleBackend>, std::string> open_mutter_idle_monitor(
    const std::optional<std::string>& bus_address);

// The source when nothing answers: never knows the idle time.
std::shared_ptr<IdleBackend> no_idle_source(std::string detail);

}  // namespace tavo_platform::idle
