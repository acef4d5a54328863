// libFuzzer target over what an AI client sends zarvo-mcp: any bytes as one protocol line must
// be answered (or ignored) without a crash, every answer must be valid UTF-8 JSON, and a root
// URI must convert or be refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/client.hpp"
#include "protocol/json_text.hpp"
#include "server/dispatch.hpp"
#include "tavo_core/unicode.hpp"

namespace {

// A client that never answers the server's own requests.
class SilentChannel final : public zarvo_mcp::protocol::ClientChannel {
 public:
  std::optional<nlohmann::json> request(std::string_view, const nlohmann::json&) override { return std::nullopt; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  zarvo_mcp::server::ServerState state{"/nonexistent/zarvo-fuzz-container"};
  SilentChannel channel;
  if (auto answer = zarvo_mcp::server::handle_line(state, line, channel)) {
    if (!tavo_core::unicode::is_valid_utf8(*answer) || !zarvo_mcp::protocol::parse_or_none(*answer)) std::abort();
  }
  (void)zarvo_mcp::client::file_uri_to_path(line);
  return 0;
}
