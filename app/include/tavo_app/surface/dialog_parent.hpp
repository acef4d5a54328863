#pragma once
// The window a native dialog attaches to. Main thread only.

#include <string>

#include "tavo_shell/app.hpp"

namespace tavo_app::surface {

// With prefer_panel a visible panel first; then the focused visible main window, the focused
// visible panel, the visible main window, the visible panel; else none (empty).
std::string dialog_parent_window(const tavo_shell::App& app, bool prefer_panel);

}  // namespace tavo_app::surface
