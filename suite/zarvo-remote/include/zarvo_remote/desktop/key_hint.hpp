#pragma once
// The key hint by which a connecting phone names the pairing key it holds without naming its
// pairing: the first 16 bytes of HMAC-SHA256 keyed with the pairing key over the hint label
// followed by the phone's 16-byte salt. Pure; any thread. Keys and hints never reach a log.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace zarvo_remote::desktop {

using Key = std::array<std::uint8_t, 32>;
using Salt = std::array<std::uint8_t, 16>;
using Hint = std::array<std::uint8_t, 16>;

// The whole 32-byte MAC; the hint is its first 16 bytes.
std::array<std::uint8_t, 32> pairing_hint(const Key& key, std::span<const std::uint8_t> salt);

// The position of the first candidate whose hint for `salt` equals `hint`, compared in constant
// time; none when no candidate (or no candidate at all) matches.
std::optional<std::size_t> match_key_hint(std::span<const Key> candidates, const Salt& salt, const Hint& hint);

}  // namespace zarvo_remote::desktop
