#pragma once
// Random bytes from the operating system and version-4 UUID texts made from them. A failure of
// the random source is an error value for the caller to report, never a process abort.

#include <array>
#include <cstdint>
#include <string>
#include <system_error>

#include "zarvo_graph/error.hpp"

namespace zarvo_graph::detail {

using RandomBytes = std::array<std::uint8_t, 16>;

// 16 bytes from getrandom(2); Io with the system error when the source fails.
GraphResult<RandomBytes> random_bytes();

// The bytes with the version-4 and RFC variant bits set, as lower-case hexadecimal text:
// 8-4-4-4-12 with hyphens, or 32 digits without.
std::string uuid_v4_text(RandomBytes bytes, bool hyphens);

// Replaces the random source (tests make it fail); returns the previous one.
using RandomSource = std::error_code (*)(RandomBytes& out);
RandomSource set_random_source(RandomSource source);

}  // namespace zarvo_graph::detail
