#include "tavo_webhooks/signing.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace tavo_webhooks {

std::string compute_signature(std::string_view message, std::string_view key) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // An empty key is a valid HMAC key; OpenSSL wants a non-null pointer for it.
  static const unsigned char kNoKey = 0;
  HMAC(EVP_sha256(), key.empty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.data()),
       static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac,
       &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "sha256=";
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[mac[i] >> 4];
    text += kHex[mac[i] & 0x0f];
  }
  return text;
}

}  // namespace tavo_webhooks
