#pragma once
// A display as the main window's size memory knows it. Pure; any thread.

#include <string>

#include "tavo_shell/window.hpp"

namespace tavo_app::orchestrator::windows {

struct DisplayIdentity {
  std::string key;
  double width = 0;  // logical: physical size divided by the scale factor, not rounded
  double height = 0;
  double x = 0;  // physical
  double y = 0;
  double scale_factor = 1;
  friend bool operator==(const DisplayIdentity&, const DisplayIdentity&) = default;
};

// The identity of a monitor as the shell reports it. The key is the connector name (empty
// when it has none), ":", the logical size rounded as "WxH", "@" and the physical place as
// "x,y" ("DP-1:1920x1080@0,0"); the desktop offers no device interface name to prefer.
DisplayIdentity display_identity(const tavo_shell::MonitorInfo& monitor);

}  // namespace tavo_app::orchestrator::windows
