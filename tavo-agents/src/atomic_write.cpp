#include "tavo_agents/atomic_write.hpp"

#include <sys/random.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "tavo_core/file_io.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_agents {
namespace {

std::array<std::uint8_t, 16> random_bytes() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + have, bytes.size() - have, 0);
    if (got > 0) {
      have += static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Without the kernel's source the name need only differ between writers, not be secret.
    std::random_device device;
    for (; have < bytes.size(); ++have) bytes[have] = static_cast<std::uint8_t>(device());
  }
  return bytes;
}

std::string uuid_v4_digits() {
  auto bytes = random_bytes();
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  digits.reserve(32);
  for (std::uint8_t byte : bytes) {
    digits.push_back(kHex[byte >> 4]);
    digits.push_back(kHex[byte & 0x0f]);
  }
  return digits;
}

tavo_core::file_io::AtomicWrite agent_file_write() {
  tavo_core::file_io::AtomicWrite how;
  how.temporary_name = [](const std::string& file_name) {
    return "." + tavo_core::unicode::to_valid_utf8(file_name) + "." + uuid_v4_digits() + ".tmp";
  };
  how.rename_tries = 6;
  how.rename_pause = std::chrono::milliseconds(20);
  return how;
}

}  // namespace

tavo_core::Result<void, std::error_code> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  auto how = agent_file_write();
  how.flush = false;
  return tavo_core::file_io::write_atomically(path, bytes, how);
}

tavo_core::Result<void, std::error_code> write_program_file_atomically(const std::filesystem::path& path,
                                                                       std::string_view bytes,
                                                                       std::function<bool()> still_current) {
  auto how = agent_file_write();
  how.before_rename = std::move(still_current);
  return tavo_core::file_io::write_atomically(path, bytes, how);
}

}  // namespace tavo_agents
