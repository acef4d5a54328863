#pragma once
// The primitives of the companion's Noise protocols, on OpenSSL: X25519, ChaCha20-Poly1305 with
// Noise's nonce layout, SHA-256 and Noise's HKDF over HMAC-SHA256. Key material is wiped when
// the buffers that held it go.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarvo_remote::noise {

using Bytes32 = std::array<std::uint8_t, 32>;
using Bytes = std::vector<std::uint8_t>;
inline constexpr std::size_t kTagSize = 16;

struct KeyPair {
  Bytes32 private_key{};
  Bytes32 public_key{};
};

// A new pair from the operating system's random source; none when the source fails.
std::optional<KeyPair> generate_keypair();
// The pair of a given private key; none when OpenSSL refuses it.
std::optional<KeyPair> keypair_from_private(const Bytes32& private_key);
// X25519 of our private key and their public key; none for a public key of small order.
std::optional<Bytes32> dh(const Bytes32& private_key, const Bytes32& public_key);

// ChaCha20-Poly1305 with the 96-bit nonce of 32 zero bits and the 64-bit counter little-endian:
// the ciphertext with its 16-byte tag appended.
std::optional<Bytes> aead_encrypt(const Bytes32& key, std::uint64_t nonce, std::span<const std::uint8_t> ad,
                                  std::span<const std::uint8_t> plaintext);
// The plaintext; none when the tag does not match.
std::optional<Bytes> aead_decrypt(const Bytes32& key, std::uint64_t nonce, std::span<const std::uint8_t> ad,
                                  std::span<const std::uint8_t> ciphertext);

Bytes32 sha256(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second = {});
Bytes32 hmac_sha256(const Bytes32& key, std::span<const std::uint8_t> first, std::span<const std::uint8_t> second = {});

// Noise's HKDF with two outputs from the chaining key and the input key material.
std::pair<Bytes32, Bytes32> hkdf2(const Bytes32& chaining_key, std::span<const std::uint8_t> input);
// With three outputs (for the pre-shared key).
std::array<Bytes32, 3> hkdf3(const Bytes32& chaining_key, std::span<const std::uint8_t> input);

void wipe(std::span<std::uint8_t> bytes);

}  // namespace zarvo_remote::noise
