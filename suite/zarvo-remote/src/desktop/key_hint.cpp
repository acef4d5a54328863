#include "zarvo_remote/desktop/key_hint.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <vector>

#include "zarvo_remote/labels.hpp"

namespace zarvo_remote::desktop {

std::array<std::uint8_t, 32> pairing_hint(const Key& key, std::span<const std::uint8_t> salt) {
  // The label and a 16-byte salt fit the buffer on the stack; a longer salt takes the heap.
  std::array<std::uint8_t, 64> small{};
  std::vector<std::uint8_t> large;
  const std::size_t size = labels::kHint.size() + salt.size();
  std::uint8_t* message = small.data();
  if (size > small.size()) {
    large.resize(size);
    message = large.data();
  }
  std::memcpy(message, labels::kHint.data(), labels::kHint.size());
  if (!salt.empty()) std::memcpy(message + labels::kHint.size(), salt.data(), salt.size());
  std::array<std::uint8_t, 32> mac{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message, size, mac.data(), &length);
  return mac;
}

std::optional<std::size_t> match_key_hint(std::span<const Key> candidates, const Salt& salt, const Hint& hint) {
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::array<std::uint8_t, 32> mac = pairing_hint(candidates[i], salt);
    const bool equal = CRYPTO_memcmp(mac.data(), hint.data(), hint.size()) == 0;
    OPENSSL_cleanse(mac.data(), mac.size());
    if (equal) return i;
  }
  return std::nullopt;
}

}  // namespace zarvo_remote::desktop
