#include "norr_plugin_updater/signature.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "tavo_core/semver.hpp"
#include "tavo_core/unicode.hpp"

namespace norr_plugin_updater {

namespace {

using tavo_core::err;
using tavo_core::Result;
using Kind = UpdaterError::Kind;

constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kSignatureSize = 64;

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

struct MinisignKey {
  std::array<unsigned char, kKeyIdSize> id{};
  std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<unsigned char, kKeyIdSize> key_id{};
  std::array<unsigned char, kSignatureSize> signature{};
  std::string trusted_comment;
  std::array<unsigned char, kSignatureSize> global_signature{};
};

UpdaterError minisign_error(std::string_view text) { return UpdaterError::of(Kind::Minisign, std::string(text)); }

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The bytes of one base64 line of minisign data, of exactly `size` bytes.
std::optional<std::string> minisign_bytes(std::string_view line, std::size_t size) {
  auto bytes = decode_base64(line);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return std::move(*bytes);
}

Result<MinisignKey, UpdaterError> decode_minisign_key(std::string_view text) {
  const auto lines = text_lines(text);
  if (lines.size() < 2) return err(minisign_error(kInvalidEncoding));
  const auto bytes = minisign_bytes(lines[1], 2 + kKeyIdSize + 32);
  if (!bytes) return err(minisign_error(kInvalidEncoding));
  if (bytes->compare(0, 2, "Ed") != 0) return err(minisign_error("Unexpected signature algorithm"));
  MinisignKey key;
  std::copy_n(bytes->data() + 2, kKeyIdSize, key.id.data());
  std::copy_n(bytes->data() + 2 + kKeyIdSize, 32, key.key.data());
  return key;
}

Result<MinisignSignature, UpdaterError> decode_minisign_signature(std::string_view text) {
  const auto lines = text_lines(text);
  if (lines.size() < 4 || !lines[2].starts_with(kTrustedPrefix)) return err(minisign_error(kInvalidEncoding));
  const auto bytes = minisign_bytes(lines[1], 2 + kKeyIdSize + kSignatureSize);
  const auto global = minisign_bytes(lines[3], kSignatureSize);
  if (!bytes || !global) return err(minisign_error(kInvalidEncoding));
  MinisignSignature signature;
  if (bytes->compare(0, 2, "ED") == 0) {
    signature.prehashed = true;
  } else if (bytes->compare(0, 2, "Ed") != 0) {
    return err(minisign_error("This signature algorithm is not supported by this implementation"));
  }
  std::copy_n(bytes->data() + 2, kKeyIdSize, signature.key_id.data());
  std::copy_n(bytes->data() + 2 + kKeyIdSize, kSignatureSize, signature.signature.data());
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy_n(global->data(), kSignatureSize, signature.global_signature.data());
  return signature;
}

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

bool ed25519_verifies(const MinisignKey& key, const unsigned char* signature, std::string_view message) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature, kSignatureSize, reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view data) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::string digest(64, '\0');
  unsigned int size = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(digest.data()), &size) != 1 || size != 64)
    return std::nullopt;
  return digest;
}

Result<void, UpdaterError> verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                                           std::string_view package) {
  if (signature.key_id != key.id) return err(minisign_error("The signature was created with a different key than the one provided"));
  const auto failed = [] { return err(minisign_error("The signature verification failed")); };
  if (signature.prehashed) {
    const auto digest = blake2b512(package);
    if (!digest || !ed25519_verifies(key, signature.signature.data(), *digest)) return failed();
  } else if (!ed25519_verifies(key, signature.signature.data(), package)) {
    return failed();
  }
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()), kSignatureSize);
  global_message += signature.trusted_comment;
  if (!ed25519_verifies(key, signature.global_signature.data(), global_message)) return failed();
  return {};
}

// The base64 text decoded and read as UTF-8 text.
Result<std::string, UpdaterError> decode_text(std::string_view text) {
  auto bytes = decode_base64(text);
  if (!bytes) return err(UpdaterError::of(Kind::Base64, std::move(bytes).error()));
  if (!tavo_core::unicode::is_valid_utf8(*bytes)) return err(UpdaterError::of(Kind::SignatureUtf8, std::string(text)));
  return std::move(*bytes);
}

std::string_view strip_v(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

bool same_version(std::string_view signed_text, std::string_view announced) {
  const auto left = tavo_core::SemVer::parse(strip_v(signed_text));
  const auto right = tavo_core::SemVer::parse(strip_v(announced));
  if (left && right) return *left == *right;
  return signed_text == announced;
}

Result<void, UpdaterError> check_signed_version(std::string_view trusted_comment, std::string_view announced,
                                                bool require_signed_version) {
  constexpr std::string_view kVersionField = "version:";
  std::string_view rest = trusted_comment;
  while (true) {
    const auto tab = rest.find('\t');
    const auto field = rest.substr(0, tab);
    if (field.starts_with(kVersionField)) {
      const auto signed_text = field.substr(kVersionField.size());
      if (same_version(signed_text, announced)) return {};
      return err(UpdaterError::signed_version_mismatch(std::string(signed_text), std::string(announced)));
    }
    if (tab == std::string_view::npos) break;
    rest.remove_prefix(tab + 1);
  }
  if (require_signed_version) return err(UpdaterError::of(Kind::SignedVersionMissing));
  return {};
}

}  // namespace

Result<std::string, std::string> decode_base64(std::string_view text) {
  const auto first_pad = text.find('=');
  const std::size_t data = first_pad == std::string_view::npos ? text.size() : first_pad;
  for (std::size_t i = 0; i < data; ++i) {
    if (base64_value(text[i]) < 0)
      return err(fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(text[i]), i));
  }
  for (std::size_t i = data; i < text.size(); ++i) {
    if (text[i] != '=')
      return err(fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(text[i]), i));
  }
  if (data % 4 == 1) return err(fmt::format("Invalid input length: {}", text.size()));
  const std::size_t pads = text.size() - data;
  if (pads != (4 - data % 4) % 4) return err(std::string("Invalid padding"));
  std::string bytes;
  bytes.reserve(data / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < data; ++i) {
    bits = (bits << 6) | static_cast<std::uint32_t>(base64_value(text[i]));
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  if (count > 0 && (bits & ((1u << count) - 1)) != 0)
    return err(fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(text[data - 1]), data - 1));
  return bytes;
}

Result<void, UpdaterError> verify_signature(std::string_view package, std::string_view signature,
                                            std::string_view pubkey, std::string_view announced_version,
                                            bool require_signed_version) {
  TAVO_ASSIGN_OR_RETURN(const auto key_text, decode_text(pubkey));
  TAVO_ASSIGN_OR_RETURN(const auto key, decode_minisign_key(key_text));
  TAVO_ASSIGN_OR_RETURN(const auto signature_text, decode_text(signature));
  TAVO_ASSIGN_OR_RETURN(const auto decoded, decode_minisign_signature(signature_text));
  TAVO_TRY(verify_minisign(key, decoded, package));
  return check_signed_version(decoded.trusted_comment, announced_version, require_signed_version);
}

}  // namespace norr_plugin_updater
