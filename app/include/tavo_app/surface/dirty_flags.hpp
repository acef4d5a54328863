#pragma once
// Whether the main window's page and the panel's page hold unsaved input. Process-wide,
// written by exchange and read by atomic loads; any thread.

#include <atomic>
#include <string_view>

namespace tavo_app::surface {

struct DirtyFlags {
  std::atomic<bool> main{false};
  std::atomic<bool> panel{false};
};

// The one set of the process.
DirtyFlags& dirty_flags();

// The flag of the calling window ("main" or "panel"); nothing for any other window.
void set_dirty(std::string_view window_label, bool dirty);

}  // namespace tavo_app::surface
