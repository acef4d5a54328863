#include "tavo_storage/backup/crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <atomic>
#include <climits>
#include <memory>

namespace tavo_storage::backup {

namespace {

using Kind = BackupCryptoError::Kind;

// GCM's bound on one message under one nonce: 2^39 - 256 bits.
constexpr std::uint64_t kMaxPlaintext = (std::uint64_t{1} << 36) - 32;
// EVP takes lengths as int, so long payloads go through in pieces.
constexpr std::size_t kChunk = std::size_t{1} << 30;

bool system_random(unsigned char* out, std::size_t length) {
  while (length > 0) {
    const std::size_t piece = length < static_cast<std::size_t>(INT_MAX) ? length : static_cast<std::size_t>(INT_MAX);
    if (RAND_bytes(out, static_cast<int>(piece)) != 1) return false;
    out += piece;
    length -= piece;
  }
  return true;
}

std::atomic<RandomSource> g_random_source{&system_random};

BackupCryptoError failed(Kind kind, std::int32_t code = 0) { return BackupCryptoError{kind, code}; }

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Runs `use` with the derived key and wipes the key afterwards.
template <class Use>
tavo_core::Result<std::string, BackupCryptoError> with_key(std::string_view password, std::string_view salt,
                                                           std::uint32_t iterations, Use&& use) {
  auto key = derive_backup_key(password, salt, iterations);
  if (!key) return tavo_core::err(key.error());
  auto out = use(*key);
  OPENSSL_cleanse(key->data(), key->size());
  return out;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

CipherContext gcm_context(const BackupKey& key, std::string_view nonce, bool encrypt) {
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return nullptr;
  const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  if (init(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1) return nullptr;
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1) {
    return nullptr;
  }
  if (init(context.get(), nullptr, nullptr, key.data(), bytes_of(nonce)) != 1) return nullptr;
  return context;
}

// Runs the cipher over the input into the output, piece by piece.
bool run_cipher(EVP_CIPHER_CTX* context, std::string_view input, unsigned char* output, bool encrypt) {
  const auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  std::size_t done = 0;
  while (done < input.size()) {
    const std::size_t piece = input.size() - done < kChunk ? input.size() - done : kChunk;
    int written = 0;
    if (update(context, output + done, &written, bytes_of(input) + done, static_cast<int>(piece)) != 1) return false;
    done += static_cast<std::size_t>(written);
    if (static_cast<std::size_t>(written) != piece) return false;
  }
  return true;
}

}  // namespace

ScopedRandomSource::ScopedRandomSource(RandomSource source) : previous_(g_random_source.exchange(source)) {}
ScopedRandomSource::~ScopedRandomSource() { g_random_source.store(previous_); }

tavo_core::Result<BackupKey, BackupCryptoError> derive_backup_key(std::string_view password, std::string_view salt,
                                                                  std::uint32_t iterations) {
  if (password.empty()) return tavo_core::err(failed(Kind::EmptyPassword));
  if (iterations == 0) return tavo_core::err(failed(Kind::KeyDerivationFailed, kZeroIterationsCode));

  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr);
  EVP_KDF_CTX* context = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
  EVP_KDF_free(kdf);
  if (!context) return tavo_core::err(failed(Kind::KeyDerivationFailed, -1));
  std::uint64_t rounds = iterations;
  // The PKCS #5 mode takes the published algorithm as it is, without the lower bounds on salt
  // length and rounds that the provider otherwise adds; old backups may have any of them.
  int pkcs5 = 1;
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(password.data()), password.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &rounds),
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
      OSSL_PARAM_construct_end(),
  };
  BackupKey key{};
  const int rc = EVP_KDF_derive(context, key.data(), key.size(), params);
  EVP_KDF_CTX_free(context);
  if (rc != 1) {
    OPENSSL_cleanse(key.data(), key.size());
    return tavo_core::err(failed(Kind::KeyDerivationFailed, -1));
  }
  return key;
}

tavo_core::Result<std::string, BackupCryptoError> random_bytes(std::size_t length) {
  std::string out(length, '\0');
  if (length > 0 && !g_random_source.load()(reinterpret_cast<unsigned char*>(out.data()), length)) {
    return tavo_core::err(failed(Kind::RandomGenerationFailed, kRandomFailedCode));
  }
  return out;
}

tavo_core::Result<std::string, BackupCryptoError> seal_with_key(const BackupKey& key, std::string_view nonce,
                                                                std::string_view plaintext) {
  if (plaintext.size() > kMaxPlaintext || nonce.size() != kNonceSize) return tavo_core::err(failed(Kind::DecryptionFailed));
  CipherContext context = gcm_context(key, nonce, true);
  if (!context) return tavo_core::err(failed(Kind::DecryptionFailed));
  std::string sealed(kNonceSize + plaintext.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  sealed.replace(0, kNonceSize, nonce);
  int tail = 0;
  if (!run_cipher(context.get(), plaintext, out + kNonceSize, true) ||
      EVP_EncryptFinal_ex(context.get(), out + kNonceSize + plaintext.size(), &tail) != 1 || tail != 0 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          out + kNonceSize + plaintext.size()) != 1) {
    return tavo_core::err(failed(Kind::DecryptionFailed));
  }
  return sealed;
}

tavo_core::Result<std::string, BackupCryptoError> open_with_key(const BackupKey& key, std::string_view sealed) {
  if (sealed.size() < kSealOverhead) return tavo_core::err(failed(Kind::DecryptionFailed));
  const std::string_view nonce = sealed.substr(0, kNonceSize);
  const std::string_view ciphertext = sealed.substr(kNonceSize, sealed.size() - kSealOverhead);
  std::string tag(sealed.substr(sealed.size() - kTagSize));
  if (ciphertext.size() > kMaxPlaintext) return tavo_core::err(failed(Kind::DecryptionFailed));
  CipherContext context = gcm_context(key, nonce, false);
  if (!context) return tavo_core::err(failed(Kind::DecryptionFailed));
  std::string plaintext(ciphertext.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
  int tail = 0;
  // The final step compares the tags in constant time; the output is handed out only after it.
  const bool opened =
      run_cipher(context.get(), ciphertext, out, false) &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
      EVP_DecryptFinal_ex(context.get(), out + ciphertext.size(), &tail) == 1 && tail == 0;
  if (!opened) {
    OPENSSL_cleanse(plaintext.data(), plaintext.size());
    return tavo_core::err(failed(Kind::DecryptionFailed));
  }
  return plaintext;
}

tavo_core::Result<std::string, BackupCryptoError> seal_payload(std::string_view plaintext, std::string_view password,
                                                               std::string_view salt, std::uint32_t iterations) {
  return with_key(password, salt, iterations, [&](const BackupKey& key) -> tavo_core::Result<std::string, BackupCryptoError> {
    TAVO_ASSIGN_OR_RETURN(const std::string nonce, random_bytes(kNonceSize));
    return seal_with_key(key, nonce, plaintext);
  });
}

tavo_core::Result<std::string, BackupCryptoError> open_payload(std::string_view sealed, std::string_view password,
                                                               std::string_view salt, std::uint32_t iterations) {
  return with_key(password, salt, iterations, [&](const BackupKey& key) { return open_with_key(key, sealed); });
}

}  // namespace tavo_storage::backup
