#include "tavo_core/random_uuid.hpp"

#include <sys/random.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tavo_core {

namespace {

// The kernel's random bytes straight away: libuuid seeds its fallback generator from the
// process ids on every call, five system calls that a timer start does not need. Like libuuid
// it never waits for the kernel's pool; before that is ready libuuid answers.
bool kernel_random(std::uint8_t (&bytes)[16]) {
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, GRND_NONBLOCK);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string random_uuid_text() {
  uuid_t uuid;
  std::uint8_t bytes[16];
  if (kernel_random(bytes)) {
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    for (std::size_t i = 0; i < sizeof bytes; ++i) uuid[i] = bytes[i];
  } else {
    uuid_generate_random(uuid);
  }
  char text[37];
  uuid_unparse_lower(uuid, text);
  return std::string(text);
}

std::string random_uuid_digits() {
  std::string digits = random_uuid_text();
  std::erase(digits, '-');
  return digits;
}

}  // namespace tavo_core
