#pragma once
// The one writer of bytes as hexadecimal text: pairing ids, digests and other short byte strings.

#include <cstdint>
#include <span>
#include <string>

namespace zarvo_remote {

// Two lower-case digits per byte, in byte order, no separators; empty for no bytes.
std::string hex_encode(std::span<const std::uint8_t> bytes);

}  // namespace zarvo_remote
