#pragma once
// Where a window's client area starts inside its frame, for the small windows' placements.
// Main thread only.

#include <string_view>

#include "small_windows/placement.hpp"

namespace tavo_shell {
class App;
}

namespace tavo_app::surface {

// From the window's outer top-left corner to its client area's, in physical pixels; each part
// counts only from 0 to 64 (else 0), and (0, 0) without the window on screen.
windows::placement::Point window_frame_offset(const tavo_shell::App& app, std::string_view label);

}  // namespace tavo_app::surface
