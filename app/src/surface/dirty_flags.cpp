#include "tavo_app/surface/dirty_flags.hpp"

namespace tavo_app::surface {

DirtyFlags& dirty_flags() {
  static DirtyFlags flags;
  return flags;
}

void set_dirty(std::string_view window_label, bool dirty) {
  if (window_label == "main") dirty_flags().main.exchange(dirty);
  if (window_label == "panel") dirty_flags().panel.exchange(dirty);
}

}  // namespace tavo_app::surface
