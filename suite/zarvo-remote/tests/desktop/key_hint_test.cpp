#include "zarvo_remote/desktop/key_hint.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zarvo_remote/hex.hpp"

namespace zarvo_remote::desktop {
namespace {

Key hint_test_key(std::uint8_t first) {
  Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(first + i);
  return key;
}

Salt salt() {
  Salt s{};
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(100 + i);
  return s;
}

Hint hint_of(const Key& key, const Salt& s) {
  const auto mac = pairing_hint(key, s);
  Hint hint{};
  std::copy_n(mac.begin(), hint.size(), hint.begin());
  return hint;
}

// The values of Python's hmac.new(key, b"zarvo-remote/v1/hint" + salt, hashlib.sha256).
TEST(PairingHint, IsHmacSha256OverTheLabelAndTheSalt) {
  EXPECT_EQ(hex_encode(pairing_hint(hint_test_key(0), salt())),
            "8d17705f12d16dbebb7a3222a6d4abf12ce917f7809f52c183961459d955343e");
  const std::vector<std::uint8_t> long_salt(40, 0);
  EXPECT_EQ(hex_encode(pairing_hint(hint_test_key(0), long_salt)),
            "d8948f1070ce9bb211a9157f2b771b60d7ad7cf79a783f3f4151e194822e274b");
}

TEST(MatchKeyHint, FindsTheFirstCandidateWhoseHintMatches) {
  const std::vector<Key> keys = {hint_test_key(1), hint_test_key(2), hint_test_key(3)};
  EXPECT_EQ(match_key_hint(keys, salt(), hint_of(hint_test_key(3), salt())), 2U);
  EXPECT_EQ(match_key_hint({}, salt(), hint_of(hint_test_key(3), salt())), std::nullopt);
  const std::vector<Key> twice = {hint_test_key(5), hint_test_key(9), hint_test_key(9)};
  EXPECT_EQ(match_key_hint(twice, salt(), hint_of(hint_test_key(9), salt())), 1U);
}

TEST(MatchKeyHint, RefusesAHintThatDiffersInItsLastByteOrComesFromAnotherSalt) {
  const std::vector<Key> keys = {hint_test_key(1)};
  Hint hint = hint_of(hint_test_key(1), salt());
  hint[15] ^= 0x01;
  EXPECT_EQ(match_key_hint(keys, salt(), hint), std::nullopt);
  Salt other = salt();
  other[0] ^= 0x80;
  EXPECT_EQ(match_key_hint(keys, other, hint_of(hint_test_key(1), salt())), std::nullopt);
}

TEST(HexEncode, WritesTwoLowerCaseDigitsPerByte) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0a, 0xff};
  EXPECT_EQ(hex_encode(bytes), "000aff");
  EXPECT_EQ(hex_encode({}), "");
  EXPECT_EQ(hex_encode(std::vector<std::uint8_t>(16, 0xab)).size(), 32U);
}

}  // namespace
}  // namespace zarvo_remote::desktop
