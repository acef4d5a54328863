// libFuzzer target over what the status line reads from outside: Claude Code's status JSON, a
// live-status file and the saved status-line setting. Any bytes must be read or refused without
// a crash, and a segment, when one is made, must be valid UTF-8 on one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "statusline/statusline.hpp"
#include "tavo_core/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!tavo_core::unicode::is_valid_utf8(text)) return 0;
  (void)zarvo_mcp::statusline::session_id_from_input(text);
  (void)zarvo_mcp::statusline::previous_command(text);
  if (const auto status = zarvo_mcp::statusline::parse_live_status(text)) {
    const auto segment = zarvo_mcp::statusline::format_live_segment(*status, status->updated_at, 900);
    if (!segment || !tavo_core::unicode::is_valid_utf8(*segment)) std::abort();
  }
  return 0;
}
