#include "norr_plugin_updater/signature.hpp"

#include <gtest/gtest.h>

#include "tavo_testing/minisign_keys.hpp"

namespace norr_plugin_updater {
namespace {

using testing::encode_base64;
using testing::MinisignKey;
using testing::write_file;

class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override { write_file(package(), "the new program\n"); }
  std::filesystem::path package() const { return dir_.path() / "Tavo-x86_64.AppImage"; }
  std::string package_bytes() const { return testing::file_text(package()); }

  // Our verdict with the rule satisfied, so only the minisign steps decide.
  std::string verdict(const MinisignKey& key, std::string_view bytes, const std::string& signature_text) const {
    const auto result = verify_signature(bytes, encode_base64(signature_text), key.pubkey(), "1.4.0", false);
    return result ? "ok" : result.error().text();
  }

  tavo_testing::TempDir dir_;
  MinisignKey key_;
};

TEST_F(SignatureTest, AgreesWithMinisignOnTheSignatureItself) {
  const MinisignKey other;
  const std::string comment = "timestamp:1765000000\tfile:Tavo-x86_64.AppImage\tversion:1.4.0";
  const auto prehashed = key_.sign(package(), comment);
  const auto legacy = key_.sign(package(), comment, true);
  const auto by_other = other.sign(package(), comment);

  std::string edited = prehashed;
  const auto at = edited.find("version:1.4.0");
  ASSERT_NE(at, std::string::npos);
  edited.replace(at, 13, "version:1.4.1");

  const auto changed_path = dir_.path() / "changed";
  std::string changed = package_bytes();
  changed[3] ^= 0x01;
  write_file(changed_path, changed);

  struct Case {
    const char* name;
    std::filesystem::path file;
    std::string signature;
    const char* ours;
  };
  const Case cases[] = {
      {"pre-hashed", package(), prehashed, "ok"},
      {"legacy", package(), legacy, "ok"},
      {"changed byte, pre-hashed", changed_path, prehashed, "The signature verification failed"},
      {"changed byte, legacy", changed_path, legacy, "The signature verification failed"},
      {"edited trusted comment", package(), edited, "The signature verification failed"},
      {"another key", package(), by_other, "The signature was created with a different key than the one provided"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verdict(key_, testing::file_text(c.file), c.signature), c.ours) << c.name;
    EXPECT_EQ(key_.peer_verifies(c.file, c.signature), std::string(c.ours) == "ok") << c.name;
  }
}

TEST_F(SignatureTest, AnEmptyPackageVerifies) {
  const auto empty = dir_.path() / "empty";
  write_file(empty, "");
  const auto signature = key_.sign(empty, "version:1.4.0");
  EXPECT_TRUE(verify_signature("", encode_base64(signature), key_.pubkey(), "1.4.0", true));
}

TEST_F(SignatureTest, AppliesTheSignedVersionRule) {
  const std::string mismatch_tail =
      ". The endpoint response may have been tampered with to force installing a different release.";
  const std::string missing =
      "The update signature does not specify the version it was signed for, which `requireSignedVersion` requires. "
      "Re-sign and re-publish this release, or disable `requireSignedVersion`.";
  const auto mismatch = [&](const char* signed_version, const char* announced) {
    return std::string("The update was signed for version ") + signed_version +
           " but the update endpoint announced version " + announced + mismatch_tail;
  };
  const std::vector<std::tuple<std::string, std::string, bool, std::string>> cases = {
      {"timestamp:1765000000\tfile:tavo\tversion:1.4.0", "1.4.0", true, "ok"},
      {"timestamp:1765000000\tfile:tavo\tversion:1.4.0", "1.3.9", true, mismatch("1.4.0", "1.3.9")},
      {"version:v1.4.0", "1.4.0", true, "ok"},
      {"version:1.4.0", "v1.4.0", true, "ok"},
      {"version:V1.4.0", "1.4.0", true, mismatch("V1.4.0", "1.4.0")},
      {"version:1.4.0\tversion:9.9.9", "1.4.0", true, "ok"},
      {"Version:1.4.0", "1.4.0", false, "ok"},
      {"Version:1.4.0", "1.4.0", true, missing},
      {"version: 1.4.0", "1.4.0", true, mismatch(" 1.4.0", "1.4.0")},
      {"version:1.4.0+b1", "1.4.0", false, mismatch("1.4.0+b1", "1.4.0")},
      {"version:not-semver", "not-semver", true, "ok"},
      {"timestamp:1765000000\tfile:tavo", "1.4.0", false, "ok"},
      {"timestamp:1765000000\tfile:tavo", "1.4.0", true, missing},
      {"", "1.4.0", true, missing},
      {"version:", "1.4.0", true, mismatch("", "1.4.0")},
  };
  for (const auto& [comment, announced, require, expected] : cases) {
    const auto signature = encode_base64(key_.sign(package(), comment));
    const auto result = verify_signature(package_bytes(), signature, key_.pubkey(), announced, require);
    EXPECT_EQ(result ? "ok" : result.error().text(), expected) << comment << " / " << announced;
  }
}

TEST_F(SignatureTest, RefusesUndecodableTexts) {
  const auto signature = encode_base64(key_.sign(package(), "version:1.4.0"));
  std::string unpadded = signature;
  while (unpadded.back() == '=') unpadded.pop_back();
  ASSERT_NE(unpadded, signature) << "the test needs a signature text that ends in padding";
  const std::string not_utf8_key = encode_base64("\xff\xfe untrusted");

  struct Case {
    const char* name;
    std::string signature;
    std::string pubkey;
    std::string error;
  };
  const Case cases[] = {
      {"no padding", unpadded, key_.pubkey(), "Invalid padding"},
      {"key not UTF-8", signature, not_utf8_key,
       "The signature " + not_utf8_key +
           " could not be decoded, please check if it is a valid base64 string. The signature must be the contents of "
           "the `.sig` file generated by the Norr bundler, as a string."},
      {"key not minisign", signature, encode_base64("untrusted comment: x\nnot a key\n"),
       "Invalid encoding in minisign data"},
      {"signature of one line", encode_base64("just one line"), key_.pubkey(), "Invalid encoding in minisign data"},
      {"symbol", "ab!d", key_.pubkey(), "Invalid symbol 33, offset 2."},
  };
  for (const auto& c : cases) {
    const auto result = verify_signature(package_bytes(), c.signature, c.pubkey, "1.4.0", true);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().text(), c.error) << c.name;
  }
}

TEST(Base64, DecodesOnlyTheCanonicalForm) {
  struct Case {
    const char* text;
    const char* result;  // the bytes, or the decoder's error
    bool decodes;
  };
  const Case cases[] = {
      {"", "", true},
      {"Zm9v", "foo", true},
      {"Zm8=", "fo", true},
      {"Zg==", "f", true},
      {"Zm8", "Invalid padding", false},
      {"Zg=", "Invalid padding", false},
      {"Zm9v====", "Invalid padding", false},
      {"Zh==", "Invalid last symbol 104, offset 1.", false},
      {"Zm9=", "Invalid last symbol 57, offset 2.", false},
      {"Z", "Invalid input length: 1", false},
      {"Zm9vY", "Invalid input length: 5", false},
      {"Zm-v", "Invalid symbol 45, offset 2.", false},
      {"Zg==Zg==", "Invalid symbol 90, offset 4.", false},
      {"Zm9v\n", "Invalid symbol 10, offset 4.", false},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_base64(c.text);
    ASSERT_EQ(decoded.has_value(), c.decodes) << c.text;
    EXPECT_EQ(c.decodes ? *decoded : decoded.error(), c.result) << c.text;
  }
}

}  // namespace
}  // namespace norr_plugin_updater
