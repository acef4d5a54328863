#pragma once
// Pairing keys sealed from one suite application to another: the one message of the Noise
// pattern N (Noise_N_25519_ChaChaPoly_SHA256) to the receiver's X25519 public key, with the
// 32-byte pairing key as its payload and the seal label, the pairing id text and the receiver's
// word as the prologue, so that a sealed key opens only for its pairing and its application.
// Pure apart from the random source; any thread. Keys never reach an error text or a log.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"
#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::seal {

using Key = std::array<std::uint8_t, 32>;
// The sender's ephemeral public key, the encrypted pairing key and its tag.
using Sealed = std::array<std::uint8_t, 80>;

struct AppKeyPair {
  Key private_key{};
  Key public_key{};
};

// A new pair from the operating system's random source; the error when that source fails.
tavo_core::Result<AppKeyPair, std::string> generate_app_keypair();
// The private key with its public key.
tavo_core::Result<AppKeyPair, std::string> public_key_from_private(const Key& private_key);

tavo_core::Result<Sealed, std::string> seal_key(const Key& receiver_public_key, const Key& pairing_key,
                                               std::string_view pairing_id, wire::AppId receiver);

// The pairing key, or none for any failure: another length, another key, another pairing id or
// application, a changed byte.
std::optional<Key> open_sealed_key(const Key& own_private_key, std::span<const std::uint8_t> sealed,
                                   std::string_view pairing_id, wire::AppId own_app);

}  // namespace zarvo_remote::seal
