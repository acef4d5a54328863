#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tavo_storage/backup/crypto.hpp"

namespace tavo_storage::backup {
namespace {

using Kind = BackupCryptoError::Kind;

std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string key_hex(const BackupKey& key) { return to_hex(std::string_view(reinterpret_cast<const char*>(key.data()), key.size())); }

BackupKey key_of(std::string_view hex) {
  BackupKey key{};
  const std::string bytes = from_hex(hex);
  std::memcpy(key.data(), bytes.data(), key.size());
  return key;
}

bool failing_source(unsigned char*, std::size_t) { return false; }
bool repeating_source(unsigned char* out, std::size_t length) {
  std::memset(out, 0x5A, length);
  return true;
}

TEST(BackupCrypto, TheDerivedKeyIsThePublishedPbkdf2Value) {
  struct Case {
    const char* password;
    const char* salt;
    std::uint32_t iterations;
    const char* key;
  };
  // The PBKDF2-HMAC-SHA256 vectors of RFC 7914 section 11, first 32 bytes.
  const Case cases[] = {
      {"passwd", "salt", 1, "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"},
      {"Password", "NaCl", 80000, "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"},
  };
  for (const auto& c : cases) {
    auto key = derive_backup_key(c.password, c.salt, c.iterations);
    ASSERT_TRUE(key) << c.password;
    EXPECT_EQ(key_hex(*key), c.key) << c.password;
  }
}

TEST(BackupCrypto, TheCipherGivesThePublishedGcmValues) {
  struct Case {
    const char* key;
    const char* nonce;
    const char* plaintext;
    const char* sealed_after_nonce;  // ciphertext ‖ tag
  };
  // The published AES-256-GCM test vectors with 96-bit nonces and no associated data.
  const Case cases[] = {
      {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
       "530f8afbc74536b9a963b4f1c4cb738b"},
      {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
       "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
      {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de6"
       "57ba637b391aafd255",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a"
       "0abcc9f662898015adb094dac5d93471bdec1a502270e3cc6c"},
  };
  for (const auto& c : cases) {
    const BackupKey key = key_of(c.key);
    auto sealed = seal_with_key(key, from_hex(c.nonce), from_hex(c.plaintext));
    ASSERT_TRUE(sealed) << c.sealed_after_nonce;
    EXPECT_EQ(to_hex(*sealed), std::string(c.nonce) + c.sealed_after_nonce);
    auto opened = open_with_key(key, *sealed);
    ASSERT_TRUE(opened);
    EXPECT_EQ(to_hex(*opened), c.plaintext);
  }
}

TEST(BackupCrypto, SealingTwiceGivesFreshNoncesAndBothOpen) {
  const std::string plain = "SQLite format 3 and more";
  auto first = seal_payload(plain, "pw", "0123456789abcdef", 2);
  auto second = seal_payload(plain, "pw", "0123456789abcdef", 2);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), plain.size() + 28);
  EXPECT_NE(first->substr(0, 12), second->substr(0, 12));
  EXPECT_NE(*first, *second);
  EXPECT_EQ(*open_payload(*first, "pw", "0123456789abcdef", 2), plain);
  EXPECT_EQ(*open_payload(*second, "pw", "0123456789abcdef", 2), plain);
}

TEST(BackupCrypto, SizesAtTheEdgeOfTheLayout) {
  auto empty = seal_payload("", "pw", "salt", 3);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 28u);
  auto opened = open_payload(*empty, "pw", "salt", 3);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());

  auto short_one = open_payload(empty->substr(0, 27), "pw", "salt", 3);
  ASSERT_FALSE(short_one);
  EXPECT_EQ(short_one.error().kind, Kind::DecryptionFailed);
}

TEST(BackupCrypto, EveryFlippedBitAndEveryOtherParameterFailsToOpen) {
  const std::string plain = "payload";
  auto sealed = seal_payload(plain, "pw", "salt-salt", 4);
  ASSERT_TRUE(sealed);
  for (std::size_t bit = 0; bit < sealed->size() * 8; ++bit) {
    std::string damaged = *sealed;
    damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
    auto opened = open_payload(damaged, "pw", "salt-salt", 4);
    ASSERT_FALSE(opened) << "bit " << bit;
    EXPECT_EQ(opened.error().kind, Kind::DecryptionFailed) << "bit " << bit;
  }
  struct Case {
    const char* password;
    const char* salt;
    std::uint32_t iterations;
  };
  const Case others[] = {{"pW", "salt-salt", 4}, {"pw", "salt-salT", 4}, {"pw", "salt-salt", 5}};
  for (const auto& c : others) {
    auto opened = open_payload(*sealed, c.password, c.salt, c.iterations);
    ASSERT_FALSE(opened) << c.password << " " << c.salt << " " << c.iterations;
    EXPECT_EQ(opened.error().kind, Kind::DecryptionFailed);
  }
}

TEST(BackupCrypto, EmptyPasswordAndZeroRoundsFailBeforeAnyCipherWork) {
  struct Case {
    const char* password;
    std::uint32_t iterations;
    Kind kind;
    std::int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"pw", 0, Kind::KeyDerivationFailed, -4300, "key derivation failed (-4300)"},
      {"", 5, Kind::EmptyPassword, 0, "empty password"},
      {"", 0, Kind::EmptyPassword, 0, "empty password"},
  };
  for (const auto& c : cases) {
    auto key = derive_backup_key(c.password, "salt", c.iterations);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind, c.kind);
    EXPECT_EQ(key.error().code, c.code);
    EXPECT_EQ(key.error().message(), c.text);
    // A payload too short to open still reports the key's failure first.
    auto opened = open_payload("short", c.password, "salt", c.iterations);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, c.kind);
    auto sealed = seal_payload("x", c.password, "salt", c.iterations);
    ASSERT_FALSE(sealed);
    EXPECT_EQ(sealed.error().kind, c.kind);
  }
}

TEST(BackupCrypto, APasswordLongerThanAHashBlockSealsAndOpens) {
  for (const std::size_t length : {std::size_t{64}, std::size_t{65}, std::size_t{300}}) {
    const std::string password(length, 'p');
    auto sealed = seal_payload("data", password, "salt", 2);
    ASSERT_TRUE(sealed) << length;
    EXPECT_EQ(*open_payload(*sealed, password, "salt", 2), "data");
    EXPECT_FALSE(open_payload(*sealed, std::string(length - 1, 'p'), "salt", 2));
  }
}

TEST(BackupCrypto, AFailingRandomSourceStopsTheSealing) {
  {
    ScopedRandomSource failing(&failing_source);
    auto salt = random_bytes(16);
    ASSERT_FALSE(salt);
    EXPECT_EQ(salt.error(), (BackupCryptoError{Kind::RandomGenerationFailed, -1}));
    EXPECT_EQ(salt.error().message(),
              "Could not generate secure random data (error -1) — the backup was not created.");
    auto sealed = seal_payload("x", "pw", "salt", 2);
    ASSERT_FALSE(sealed);
    EXPECT_EQ(sealed.error().kind, Kind::RandomGenerationFailed);
  }
  {
    ScopedRandomSource repeating(&repeating_source);
    auto sealed = seal_payload("x", "pw", "salt", 2);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->substr(0, 12), std::string(12, '\x5A'));
  }
  auto fresh = random_bytes(16);
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, std::string(16, '\x5A'));
}

}  // namespace
}  // namespace tavo_storage::backup
