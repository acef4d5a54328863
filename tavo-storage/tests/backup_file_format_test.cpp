#include <gtest/gtest.h>

#include <string>

#include "backup_fakes.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/backup/crypto.hpp"
#include "tavo_storage/backup/file_format.hpp"
#include "tavo_storage/backup/summary_json.hpp"
#include "test_support.hpp"

namespace tavo_storage::backup {
namespace {

using tavo_storage::testing::backup_bytes;

constexpr const char* kSummary =
    R"({"clients":1,"projects":2,"entries":3,"createdAt":"2025-03-14T09:26:53Z","appVersion":"0.19.2","modelVersion":"tavo-sqlite-1"})";

BackupHeader plain_header() {
  BackupHeader header;
  header.summary.clients = 1;
  header.summary.projects = 2;
  header.summary.entries = 3;
  header.summary.created_at = *tavo_core::parse_db_timestamp("2025-03-14T09:26:53Z");
  header.summary.app_version = "0.19.2";
  header.summary.model_version = "tavo-sqlite-1";
  return header;
}

std::string header_with(const std::string& fields) { return "{" + fields + R"(,"summary":)" + kSummary + "}"; }

TEST(BackupFileFormat, APlainHeaderIsWrittenCompactInItsOrder) {
  auto file = encode_backup_file(plain_header(), "DB");
  ASSERT_TRUE(file);
  const std::string json =
      std::string(R"({"schemaVersion":1,"encrypted":false,"summary":)") + kSummary + "}";
  EXPECT_EQ(*file, backup_bytes(json, "DB"));
  EXPECT_EQ(file->size(), 12 + json.size() + 2);
  EXPECT_EQ(file->find("salt"), std::string::npos);
  EXPECT_EQ(file->find("iterations"), std::string::npos);
  auto back = decode_backup_file(*file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first, plain_header());
  EXPECT_EQ(back->second, "DB");
}

TEST(BackupFileFormat, TheLengthIsBigEndian) {
  BackupHeader header = plain_header();
  const std::size_t base = backup_header_json(header)->size();
  header.summary.app_version += std::string(300 - base, 'x');
  auto file = encode_backup_file(header, "");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->substr(8, 4), std::string("\x00\x00\x01\x2C", 4));
  auto back = decode_backup_file(*file);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->second.empty());
}

TEST(BackupFileFormat, ASealedHeaderCarriesSaltAndRounds) {
  BackupHeader header = plain_header();
  header.encrypted = true;
  header.salt = encode_base64(std::string(16, '\x07'));
  header.iterations = 200000;
  auto file = encode_backup_file(header, "sealed");
  ASSERT_TRUE(file);
  EXPECT_NE(file->find(R"("encrypted":true,"salt":"BwcHBwcHBwcHBwcHBwcHBw==","iterations":200000,"summary")"),
            std::string::npos);
  EXPECT_EQ(header.salt->size(), 24u);
  auto back = decode_backup_file(*file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first, header);
}

TEST(BackupFileFormat, FramingFailures) {
  const std::string json = header_with(R"("schemaVersion":1,"encrypted":false)");
  struct Case {
    std::string name;
    std::string bytes;
    ArchiveError error;
  };
  const std::string good = backup_bytes(json, "payload");
  std::string past_end = good.substr(0, 12 + json.size() - 1);
  std::string other_magic = "TAVOBK03" + good.substr(8);
  std::string other_magic_short = "XXXXXXXX" + std::string("\xFF\xFF\xFF\xFF", 4);
  const Case cases[] = {
      {"11 bytes", good.substr(0, 11), ArchiveError::Truncated},
      {"N past the end", past_end, ArchiveError::Truncated},
      {"another magic", other_magic, ArchiveError::BadMagic},
      {"another magic, too short for N", other_magic_short, ArchiveError::BadMagic},
      {"N = 0", backup_bytes("", "payload"), ArchiveError::HeaderDecodeFailed},
  };
  for (const auto& c : cases) {
    auto decoded = decode_backup_file(c.bytes);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_EQ(decoded.error(), BackupError(c.error)) << c.name;
  }
  auto old_magic = decode_backup_file(backup_bytes(json, "payload", "TAVOBK01"));
  auto new_magic = decode_backup_file(good);
  ASSERT_TRUE(old_magic && new_magic);
  EXPECT_EQ(*old_magic, *new_magic);
}

TEST(BackupFileFormat, HeaderRules) {
  struct Case {
    std::string name;
    std::string json;
    bool decodes;
  };
  const std::string plain = R"("schemaVersion":1,"encrypted":false)";
  const Case cases[] = {
      {"line feed after the value", header_with(plain) + "\n", true},
      {"blanks, tabs and carriage returns after it", header_with(plain) + " \t\r\n", true},
      {"another character after it", header_with(plain) + " x", false},
      {"a second value after it", header_with(plain) + "{}", false},
      {"an extra key", header_with(plain + R"(,"later":{"a":[1,2]})"), true},
      {"a repeated key", header_with(plain + R"(,"encrypted":true)"), false},
      {"a repeated summary key", R"({"schemaVersion":1,"encrypted":false,"summary":{"clients":1,"clients":1,"projects":2,"entries":3,"createdAt":"2025-03-14T09:26:53Z","appVersion":"0.19.2","modelVersion":"m"}})", false},
      {"a repeated key inside a skipped value", header_with(plain + R"(,"later":{"a":1,"a":2})"), true},
      {"no summary", "{" + plain + "}", false},
      {"no encrypted", header_with(R"("schemaVersion":1)"), false},
      {"no schemaVersion", header_with(R"("encrypted":false)"), false},
      {"schemaVersion as text", header_with(R"("schemaVersion":"1","encrypted":false)"), false},
      {"encrypted as number", header_with(R"("schemaVersion":1,"encrypted":0)"), false},
      {"any schemaVersion", header_with(R"("schemaVersion":-7,"encrypted":false)"), true},
      {"schemaVersion beyond 64 bits", header_with(R"("schemaVersion":9223372036854775808,"encrypted":false)"), false},
      {"null salt and iterations", header_with(plain + R"(,"salt":null,"iterations":null)"), true},
      {"iterations -1", header_with(plain + R"(,"iterations":-1)"), false},
      {"iterations 2^32", header_with(plain + R"(,"iterations":4294967296)"), false},
      {"iterations 2^32 - 1", header_with(plain + R"(,"iterations":4294967295)"), true},
      {"iterations 0", header_with(plain + R"(,"iterations":0)"), true},
      {"iterations as real", header_with(plain + R"(,"iterations":200000.0)"), false},
      {"canonical salt", header_with(plain + R"(,"salt":"AAECAwQFBgcICQoLDA0ODw==")"), true},
      {"salt without padding", header_with(plain + R"(,"salt":"AAECAwQFBgcICQoLDA0ODw")"), false},
      {"salt with stray bits", header_with(plain + R"(,"salt":"AAECAwQFBgcICQoLDA0ODx==")"), false},
      {"salt with a URL-safe letter", header_with(plain + R"(,"salt":"AAECAwQFBgcICQoLDA0OD-==")"), false},
      {"salt with a blank", header_with(plain + R"(,"salt":"AAEC AwQFBgcICQoLDA0ODw==")"), false},
      {"salt as number", header_with(plain + R"(,"salt":5)"), false},
      {"a count beyond 64 bits", R"({"schemaVersion":1,"encrypted":false,"summary":{"clients":9223372036854775808,"projects":2,"entries":3,"createdAt":"2025-03-14T09:26:53Z","appVersion":"0.19.2","modelVersion":"m"}})", false},
      {"a store time stamp is no RFC 3339", R"({"schemaVersion":1,"encrypted":false,"summary":{"clients":1,"projects":2,"entries":3,"createdAt":"2025-03-14 09:26:53.000","appVersion":"0.19.2","modelVersion":"m"}})", false},
      {"null earliest and latest", R"({"schemaVersion":1,"encrypted":false,"summary":{"clients":1,"projects":2,"entries":3,"earliest":null,"latest":null,"createdAt":"2025-03-14t09:26:53z","appVersion":"0.19.2","modelVersion":"m"}})", true},
      {"not an object", "[1]", false},
      {"case of a key", header_with(R"("SchemaVersion":1,"encrypted":false)"), false},
  };
  for (const auto& c : cases) {
    auto decoded = decode_backup_file(backup_bytes(c.json, ""));
    EXPECT_EQ(decoded.has_value(), c.decodes) << c.name;
    if (!c.decodes && !decoded) {
      EXPECT_EQ(decoded.error(), BackupError(ArchiveError::HeaderDecodeFailed)) << c.name;
    }
  }
}

TEST(BackupFileFormat, ATimeWithOffsetAndFractionKeepsItsInstantAndIsWrittenAtWholeSeconds) {
  const std::string json =
      R"({"schemaVersion":1,"encrypted":false,"summary":{"clients":0,"projects":0,"entries":0,"createdAt":"2025-03-14T10:26:53.250+01:00","appVersion":"0.19.2","modelVersion":"tavo-sqlite-1"}})";
  auto decoded = decode_backup_file(backup_bytes(json, ""));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->first.summary.created_at, *tavo_core::parse_db_timestamp("2025-03-14 09:26:53.250"));
  EXPECT_EQ(format_backup_time(decoded->first.summary.created_at), "2025-03-14T09:26:53Z");
  EXPECT_FALSE(decoded->first.salt);
  EXPECT_FALSE(decoded->first.iterations);
  EXPECT_FALSE(decoded->first.summary.earliest);
}

TEST(BackupFileFormat, ATextThatIsNotUtf8CannotBeEncoded) {
  BackupHeader header = plain_header();
  header.summary.app_version = "\xFF";
  auto file = encode_backup_file(header, "");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), BackupError(ArchiveError::EncodeFailed));
  EXPECT_EQ(file.error().message(), "encode failed");
}

TEST(BackupFileFormat, Base64IsCanonicalBothWays) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}};
  for (const auto& c : cases) {
    EXPECT_EQ(encode_base64(c.bytes), c.text);
    EXPECT_EQ(decode_base64(c.text), c.bytes) << c.text;
  }
  for (const char* bad : {"Zg=", "Zh==", "Zm9", "Z===", "Zg==Zg==", "Zm9v\n", "=Zm9"}) EXPECT_FALSE(decode_base64(bad)) << bad;
}

TEST(BackupFileFormat, TheCodecOpensASealedPayloadWithTheHeadersSalt) {
  const std::string salt = std::string(16, '\x11');
  auto sealed = seal_payload("clear", "pw", salt, 3);
  ASSERT_TRUE(sealed);
  const FileBackupCodec codec;
  EXPECT_EQ(*codec.decrypt_payload(*sealed, "pw", encode_base64(salt), 3), "clear");
  EXPECT_FALSE(codec.decrypt_payload(*sealed, "pw", "not base64", 3));
  EXPECT_FALSE(codec.decrypt_payload(*sealed, "other", encode_base64(salt), 3));
}

}  // namespace
}  // namespace tavo_storage::backup
