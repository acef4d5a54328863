#include "random_id.hpp"

#include <sys/random.h>

#include <atomic>
#include <cerrno>

namespace zarvo_graph::detail {
namespace {

std::error_code system_random(RandomBytes& out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {errno, std::system_category()};
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

std::atomic<RandomSource> g_source{&system_random};

}  // namespace

GraphResult<RandomBytes> random_bytes() {
  RandomBytes bytes{};
  if (const std::error_code failed = g_source.load()(bytes)) return tavo_core::err(GraphError(failed));
  return bytes;
}

std::string uuid_v4_text(RandomBytes bytes, bool hyphens) {
  static constexpr char kHex[] = "0123456789abcdef";
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

RandomSource set_random_source(RandomSource source) { return g_source.exchange(source); }

}  // namespace zarvo_graph::detail
