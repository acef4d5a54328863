#pragma once
// A picture of the whole screen for a look after the run, kept in TAVO_TEST_ARTIFACTS under the
// name (nothing without that folder). Main thread.

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tavo_app::testing {

inline void screenshot(const std::string& name) {
  const char* folder = std::getenv("TAVO_TEST_ARTIFACTS");
  if (!folder) return;
  std::filesystem::create_directories(folder);
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!shot) return;
  gdk_pixbuf_save(shot, (std::filesystem::path(folder) / name).c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
}

}  // namespace tavo_app::testing
