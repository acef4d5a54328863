#pragma once
// The one text form of 32-byte keys that the companion stores or sends: URL-safe Base64 of
// RFC 4648 (section 5) without padding, 43 characters for a key. Pure; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo_remote {

std::string base64url_encode(std::span<const std::uint8_t> bytes);
// The bytes, or none for a character outside the alphabet (padding "=" included), a length no
// encoding has, or unused trailing bits that are not zero.
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);
// A key text: exactly 32 bytes once decoded, else none.
std::optional<std::array<std::uint8_t, 32>> decode_key_text(std::string_view text);

}  // namespace zarvo_remote
