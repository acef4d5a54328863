#include "tavo_storage/write_inputs.hpp"

#include "tavo_core/unicode.hpp"

namespace tavo_storage {

RemoteDescription split_remote_description(std::string_view note, const std::optional<std::string>& fallback_name) {
  using tavo_core::unicode::trim;
  const std::string_view text = trim(note);
  RemoteDescription out;
  const auto line_break = text.find('\n');
  out.title = std::string(trim(text.substr(0, line_break)));
  if (line_break != std::string_view::npos) {
    const std::string_view rest = trim(text.substr(line_break + 1));
    if (!rest.empty()) out.notes = std::string(rest);
  }
  if (out.title.empty()) {
    const std::string_view fallback = fallback_name ? trim(*fallback_name) : std::string_view();
    out.title = fallback.empty() ? std::string("Zarvo Remote") : std::string(fallback);
  }
  return out;
}

}  // namespace tavo_storage
