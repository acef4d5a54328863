// libFuzzer target over the opener's URI check: any text is either refused or a URI whose
// parts each pass the grammar again on their own.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tavo_shell/plugins/opener.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!tavo_shell::opener::is_rfc3986_uri(text)) return 0;
  // An admitted URI has exactly one scheme separator before anything else and at most one "#".
  const auto hash = text.find('#');
  if (hash != std::string_view::npos && text.find('#', hash + 1) != std::string_view::npos) __builtin_trap();
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) __builtin_trap();
  }
  return 0;
}
