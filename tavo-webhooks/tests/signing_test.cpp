#include "tavo_webhooks/signing.hpp"

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <string>

namespace {

std::string sha256_bytes(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// RFC 4231's HMAC-SHA256 test cases 1, 2, 6 and 7 (a key longer than the block is hashed).
TEST(WebhookSigning, MatchesTheRfc4231Vectors) {
  struct Case {
    const char* name;
    std::string key;
    std::string message;
    const char* mac;
  };
  const Case cases[] = {
      {"case 1", std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"case 2", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"case 6", std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"case 7", std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tavo_webhooks::compute_signature(c.message, c.key), std::string("sha256=") + c.mac) << c.name;
  }
  EXPECT_EQ(tavo_webhooks::compute_signature("{}", "").size(), 71u) << "an empty key signs too";
}

TEST(WebhookSigning, AKeyLongerThanTheBlockIsItsDigest) {
  const std::string long_key(65, 'k');
  // SHA-256 of 65 'k' bytes, taken as the key's raw bytes.
  const std::string digest = sha256_bytes(long_key);
  ASSERT_EQ(digest.size(), 32u);
  EXPECT_EQ(tavo_webhooks::compute_signature("body", long_key), tavo_webhooks::compute_signature("body", digest));
  const std::string block_key(64, 'k');
  EXPECT_NE(tavo_webhooks::compute_signature("body", block_key),
            tavo_webhooks::compute_signature("body", sha256_bytes(block_key)));
  EXPECT_EQ(tavo_webhooks::compute_signature("body", "").size(), 71u);
}

}  // namespace
