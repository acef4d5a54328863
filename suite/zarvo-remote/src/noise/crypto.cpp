#include "zarvo_remote/noise/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace zarvo_remote::noise {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::array<std::uint8_t, 12> nonce_bytes(std::uint64_t nonce) {
  std::array<std::uint8_t, 12> iv{};
  for (int i = 0; i < 8; ++i) iv[4 + i] = static_cast<std::uint8_t>(nonce >> (8 * i));
  return iv;
}

int length_of(std::span<const std::uint8_t> bytes) { return static_cast<int>(bytes.size()); }

}  // namespace

void wipe(std::span<std::uint8_t> bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

std::optional<KeyPair> keypair_from_private(const Bytes32& private_key) {
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, private_key.data(), private_key.size()));
  if (!key) return std::nullopt;
  KeyPair pair;
  pair.private_key = private_key;
  std::size_t length = pair.public_key.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), pair.public_key.data(), &length) != 1 || length != 32) return std::nullopt;
  return pair;
}

std::optional<KeyPair> generate_keypair() {
  Bytes32 private_key{};
  if (RAND_bytes(private_key.data(), static_cast<int>(private_key.size())) != 1) return std::nullopt;
  auto pair = keypair_from_private(private_key);
  wipe(private_key);
  return pair;
}

std::optional<Bytes32> dh(const Bytes32& private_key, const Bytes32& public_key) {
  Pkey ours(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, private_key.data(), private_key.size()));
  Pkey theirs(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, public_key.data(), public_key.size()));
  if (!ours || !theirs) return std::nullopt;
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(ours.get(), nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), theirs.get()) != 1) {
    return std::nullopt;
  }
  Bytes32 shared{};
  std::size_t length = shared.size();
  // OpenSSL refuses a peer key of small order, whose shared value would be all zeros.
  if (EVP_PKEY_derive(ctx.get(), shared.data(), &length) != 1 || length != shared.size()) return std::nullopt;
  return shared;
}

std::optional<Bytes> aead_encrypt(const Bytes32& key, std::uint64_t nonce, std::span<const std::uint8_t> ad,
                                  std::span<const std::uint8_t> plaintext) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  const auto iv = nonce_bytes(nonce);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), iv.data()) != 1) {
    return std::nullopt;
  }
  Bytes out(plaintext.size() + kTagSize);
  int written = 0;
  if (!ad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &written, ad.data(), length_of(ad)) != 1) return std::nullopt;
  int total = 0;
  if (!plaintext.empty()) {
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &written, plaintext.data(), length_of(plaintext)) != 1) return std::nullopt;
    total = written;
  }
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &written) != 1) return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTagSize, out.data() + plaintext.size()) != 1) {
    return std::nullopt;
  }
  return out;
}

std::optional<Bytes> aead_decrypt(const Bytes32& key, std::uint64_t nonce, std::span<const std::uint8_t> ad,
                                  std::span<const std::uint8_t> ciphertext) {
  if (ciphertext.size() < kTagSize) return std::nullopt;
  const std::size_t plain_size = ciphertext.size() - kTagSize;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  const auto iv = nonce_bytes(nonce);
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), iv.data()) != 1) {
    return std::nullopt;
  }
  Bytes out(plain_size);
  int written = 0;
  if (!ad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &written, ad.data(), length_of(ad)) != 1) return std::nullopt;
  int total = 0;
  if (plain_size > 0) {
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &written, ciphertext.data(), static_cast<int>(plain_size)) != 1) {
      return std::nullopt;
    }
    total = written;
  }
  std::array<std::uint8_t, kTagSize> tag{};
  std::copy(ciphertext.end() - kTagSize, ciphertext.end(), tag.begin());
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, kTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + total, &written) != 1) {
    wipe(out);
    return std::nullopt;
  }
  return out;
}

Bytes32 sha256(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
  Bytes32 out{};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned int length = 0;
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  EVP_DigestUpdate(ctx.get(), first.data(), first.size());
  if (!second.empty()) EVP_DigestUpdate(ctx.get(), second.data(), second.size());
  EVP_DigestFinal_ex(ctx.get(), out.data(), &length);
  return out;
}

Bytes32 hmac_sha256(const Bytes32& key, std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
  // The message is at most a hash and a byte or the input key material of a DH or a key.
  Bytes message(first.begin(), first.end());
  message.insert(message.end(), second.begin(), second.end());
  Bytes32 out{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), out.data(), &length);
  wipe(message);
  return out;
}

std::array<Bytes32, 3> hkdf3(const Bytes32& chaining_key, std::span<const std::uint8_t> input) {
  Bytes32 temp = hmac_sha256(chaining_key, input);
  const std::uint8_t one = 0x01;
  Bytes32 out1 = hmac_sha256(temp, std::span(&one, 1));
  std::array<std::uint8_t, 33> next{};
  std::copy(out1.begin(), out1.end(), next.begin());
  next[32] = 0x02;
  Bytes32 out2 = hmac_sha256(temp, next);
  std::copy(out2.begin(), out2.end(), next.begin());
  next[32] = 0x03;
  Bytes32 out3 = hmac_sha256(temp, next);
  wipe(temp);
  wipe(next);
  return {out1, out2, out3};
}

std::pair<Bytes32, Bytes32> hkdf2(const Bytes32& chaining_key, std::span<const std::uint8_t> input) {
  auto outputs = hkdf3(chaining_key, input);
  wipe(outputs[2]);
  return {outputs[0], outputs[1]};
}

}  // namespace zarvo_remote::noise
