#pragma once
// The sealing of a backup payload: a 32-byte key from the password by PBKDF2-HMAC-SHA256, then
// AES-256-GCM with a fresh 12-byte nonce and no associated data, laid out as nonce, ciphertext
// and 16-byte tag. Nothing is kept between calls; every function may be called from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"
#include "tavo_storage/error.hpp"

namespace tavo_storage::backup {

inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kSealOverhead = kNonceSize + kTagSize;
// The code of a key derivation asked for zero rounds, and of a random source that failed.
inline constexpr std::int32_t kZeroIterationsCode = -4300;
inline constexpr std::int32_t kRandomFailedCode = -1;

using BackupKey = std::array<unsigned char, 32>;

// EmptyPassword before anything else, KeyDerivationFailed for zero rounds.
tavo_core::Result<BackupKey, BackupCryptoError> derive_backup_key(std::string_view password, std::string_view salt,
                                                                  std::uint32_t iterations);
// Bytes of the operating system's random source; RandomGenerationFailed when it fails.
tavo_core::Result<std::string, BackupCryptoError> random_bytes(std::size_t length);

// nonce ‖ ciphertext ‖ tag, 28 bytes longer than the plaintext, under a fresh nonce.
tavo_core::Result<std::string, BackupCryptoError> seal_payload(std::string_view plaintext, std::string_view password,
                                                               std::string_view salt, std::uint32_t iterations);
// The plaintext; DecryptionFailed for a payload under 28 bytes or a tag that does not match
// (checked before any plaintext is handed out).
tavo_core::Result<std::string, BackupCryptoError> open_payload(std::string_view sealed, std::string_view password,
                                                               std::string_view salt, std::uint32_t iterations);

// The cipher alone, under a given key and 12-byte nonce.
tavo_core::Result<std::string, BackupCryptoError> seal_with_key(const BackupKey& key, std::string_view nonce,
                                                                std::string_view plaintext);
tavo_core::Result<std::string, BackupCryptoError> open_with_key(const BackupKey& key, std::string_view sealed);

// Fills the buffer with random bytes; false when the source failed.
using RandomSource = bool (*)(unsigned char* out, std::size_t length);
// Puts another random source in place of the operating system's for its lifetime, so that a
// test can make the source fail or repeat itself. Not for use while backups run elsewhere.
class ScopedRandomSource {
 public:
  explicit ScopedRandomSource(RandomSource source);
  ~ScopedRandomSource();
  ScopedRandomSource(const ScopedRandomSource&) = delete;
  ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

 private:
  RandomSource previous_;
};

}  // namespace tavo_storage::backup
