#include "zarvo_remote/companion/switch.hpp"

#include "tavo_core/file_io.hpp"

namespace zarvo_remote::companion {

bool enabled_marker_present(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::is_regular_file(folder / "enabled", error);
}

tavo_core::Result<void, std::error_code> set_enabled(const std::filesystem::path& folder, bool on) {
  std::error_code error;
  if (!on) {
    std::filesystem::remove(folder / "enabled", error);
    if (error) return tavo_core::err(error);
    return tavo_core::ok;
  }
  if (!std::filesystem::is_directory(folder, error)) {
    error.clear();
    std::filesystem::create_directories(folder, error);
    if (error) return tavo_core::err(error);
  }
  if (auto written = tavo_core::file_io::write_file(folder / "enabled", "on\n")) return tavo_core::err(written);
  return tavo_core::ok;
}

}  // namespace zarvo_remote::companion
