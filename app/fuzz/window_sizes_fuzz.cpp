// libFuzzer target over the window-sizes file: whatever bytes the file holds and whatever a
// display's name is, reading gives sizes or an error, merging and writing give the file or an
// error, never a crash or an escaping exception, and what is written reads back.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tavo_app/windows/window_sizes.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/unicode.hpp"

namespace {

namespace wg = tavo_app::window_geometry;

void check(bool holds) {
  if (!holds) std::abort();
}

const std::filesystem::path& folder() {
  static const std::filesystem::path made = [] {
    std::string name = (std::filesystem::temp_directory_path() / "tavo-window-sizes-fuzz-XXXXXX").string();
    check(::mkdtemp(name.data()) != nullptr);
    return std::filesystem::path(name);
  }();
  return made;
}

}  // namespace

// The first byte gives the length of the display name taken from the front; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), length);
  if (bytes.empty()) return 0;
  const std::size_t name_length = std::min<std::size_t>(static_cast<unsigned char>(bytes[0]) % 32, bytes.size() - 1);
  const std::string name(bytes.substr(1, name_length));
  const std::string_view text = bytes.substr(1 + name_length);

  const auto file = folder() / wg::kFileName;
  check(static_cast<bool>(tavo_core::file_io::write_atomically(file, text)));
  if (auto read = wg::read_json_store_or_default(file)) {
    for (const auto& [key, size] : *read) {
      check(std::isfinite(size.width) && size.width > 0 && std::isfinite(size.height) && size.height > 0);
      check(tavo_core::unicode::is_valid_utf8(key));
    }
  }

  wg::SavedWindowSize size;
  size.display.key = name + ":1920x1080@0,0";
  size.display.width = 1920;
  size.display.height = 1080;
  size.width = 1200;
  size.height = 800;
  const auto before = tavo_core::file_io::read_file(file);
  if (wg::WindowSizesStore::write_merged(file, {{size.display.key, size}})) {
    const auto after = wg::read_json_store_or_default(file);
    check(static_cast<bool>(after));
    check(after->count(tavo_core::unicode::to_valid_utf8(size.display.key)) == 1);
  } else {
    check(tavo_core::file_io::read_file(file).value_or("") == before.value_or(""));  // left as it was
  }
  return 0;
}
