#include "small_windows/window_frame_offset.hpp"

#include "tavo_shell/desktop.hpp"

namespace tavo_app::surface {

windows::placement::Point window_frame_offset(const tavo_shell::App& app, std::string_view label) {
  const auto offset = tavo_shell::desktop::frame_offset(app, label);
  return {static_cast<double>(offset.x), static_cast<double>(offset.y)};
}

}  // namespace tavo_app::surface
