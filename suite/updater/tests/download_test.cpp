#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tavo_testing/minisign_keys.hpp"
#include "norr_plugin_updater/updater.hpp"
#include "transfer.hpp"

namespace norr_plugin_updater {
namespace {

using nlohmann::json;
using testing::encode_base64;
using testing::write_file;

struct Events {
  std::vector<std::size_t> chunks;
  std::vector<std::optional<std::uint64_t>> lengths;
  int finished = 0;
};

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bytes;
    for (int i = 0; i < 40000; ++i) bytes += static_cast<char>('a' + i % 26);
    write_file(package_path(), bytes);
  }
  std::filesystem::path package_path() const { return dir_.path() / "package"; }

  Update update_for(const std::string& path, const std::string& signature_text, const char* version = "0.20.0") {
    UpdaterBuilder builder;
    builder.app_name = "Tavo";
    builder.current_version = *tavo_core::SemVer::parse("0.19.2");
    builder.config.pubkey = key_.pubkey();
    builder.config.require_signed_version = true;
    builder.config.endpoints.push_back(*zarvo_support::net::ParsedUrl::parse(recorder_.url("/m", "127.0.0.1")));
    builder.executable_path = "/opt/tavo/tavo";
    builder.ca_file = recorder_.ca_file();
    const json manifest = {{"version", version},
                           {"url", recorder_.url(path, "127.0.0.1")},
                           {"signature", encode_base64(signature_text)}};
    auto config = json::parse(recorder_config_);
    config["/m"] = {{"body", manifest.dump()}};
    recorder_config_ = config.dump();
    recorder_.configure(config);
    auto found = std::move(builder).build()->check();
    if (!found || !*found) throw std::runtime_error("the check found no update");
    return std::move(**found);
  }

  void serve(const std::string& path, json answer) {
    auto config = json::parse(recorder_config_);
    config[path] = std::move(answer);
    recorder_config_ = config.dump();
    recorder_.configure(config);
  }

  tavo_core::Result<std::string, UpdaterError> download(const Update& update, Events& events) const {
    return update.download(
        [&](std::size_t chunk, std::optional<std::uint64_t> length) {
          events.chunks.push_back(chunk);
          events.lengths.push_back(length);
        },
        [&] { ++events.finished; });
  }

  tavo_testing::TempDir dir_;
  testing::MinisignKey key_;
  tavo_testing::HttpsRecorder recorder_;
  std::string recorder_config_ = "{}";
};

TEST_F(DownloadTest, ReturnsTheVerifiedBytesWithProgress) {
  const auto signature = key_.sign(package_path(), "timestamp:1\tversion:0.20.0");
  serve("/package", {{"body_file", package_path().string()}, {"trickle", {{"chunk", 8192}, {"delay", 0.01}}}});
  Events events;
  const auto bytes = download(update_for("/package", signature), events);
  ASSERT_TRUE(bytes) << bytes.error().text();
  EXPECT_EQ(*bytes, testing::file_text(package_path()));
  std::size_t sum = 0;
  for (const auto chunk : events.chunks) sum += chunk;
  EXPECT_EQ(sum, bytes->size());
  EXPECT_GT(events.chunks.size(), 1u);
  for (const auto& length : events.lengths) EXPECT_EQ(length, 40000u);
  EXPECT_EQ(events.finished, 1);
  const auto requests = recorder_.logged("request");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back()["headers"]["accept"], "application/octet-stream");
  EXPECT_EQ(requests.back()["headers"]["user-agent"], "norr-plugin-updater/2.13.2");
}

TEST_F(DownloadTest, RefusesWhatDoesNotVerifyOrArrive) {
  const auto good = key_.sign(package_path(), "version:0.20.0");
  const auto for_older = key_.sign(package_path(), "version:0.19.0");
  const auto without_version = key_.sign(package_path(), "timestamp:1");
  const testing::MinisignKey other;
  const auto by_other = other.sign(package_path(), "version:0.20.0");
  std::string changed = testing::file_text(package_path());
  changed[10] ^= 1;
  write_file(dir_.path() / "changed", changed);
  std::string edited = good;
  edited.replace(edited.find("version:0.20.0"), 14, "version:0.20.1");

  serve("/package", {{"body_file", package_path().string()}});
  serve("/changed", {{"body_file", (dir_.path() / "changed").string()}});
  serve("/cut", {{"body", "only a little"}, {"announce", 40000}, {"close", true}});
  serve("/missing", {{"status", 404}, {"body", "no"}});
  serve("/broken", {{"status", 500}});

  struct Case {
    const char* name;
    const char* path;
    std::string signature;
    const char* version;
    std::string error;
    bool finished;
  };
  const std::string mismatch =
      "The update was signed for version 0.19.0 but the update endpoint announced version 0.20.0. The endpoint "
      "response may have been tampered with to force installing a different release.";
  const std::vector<Case> cases = {
      {"changed byte", "/changed", good, "0.20.0", "The signature verification failed", true},
      {"edited comment", "/package", edited, "0.20.0", "The signature verification failed", true},
      {"another key", "/package", by_other, "0.20.0",
       "The signature was created with a different key than the one provided", true},
      {"signed for 0.19.0", "/package", for_older, "0.20.0", mismatch, true},
      {"no version", "/package", without_version, "0.20.0",
       "The update signature does not specify the version it was signed for, which `requireSignedVersion` requires. "
       "Re-sign and re-publish this release, or disable `requireSignedVersion`.",
       true},
      {"404", "/missing", good, "0.20.0", "`Download request failed with status: 404 Not Found`", false},
      {"500", "/broken", good, "0.20.0", "`Download request failed with status: 500 Internal Server Error`", false},
  };
  for (const auto& c : cases) {
    Events events;
    const auto bytes = download(update_for(c.path, c.signature, c.version), events);
    ASSERT_FALSE(bytes) << c.name;
    EXPECT_EQ(bytes.error().text(), c.error) << c.name;
    EXPECT_EQ(events.finished, c.finished ? 1 : 0) << c.name;
    if (!c.finished) {
      EXPECT_TRUE(events.chunks.empty()) << c.name;
    }
  }
  Events events;
  const auto cut = download(update_for("/cut", good), events);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, UpdaterError::Kind::HttpClient) << cut.error().text();
  EXPECT_EQ(events.finished, 0);
}

TEST_F(DownloadTest, AnEmptyBodyOnlyFinishes) {
  write_file(package_path(), "");
  const auto signature = key_.sign(package_path(), "version:0.20.0");
  serve("/empty", {{"body", ""}});
  Events events;
  const auto bytes = download(update_for("/empty", signature), events);
  ASSERT_TRUE(bytes) << bytes.error().text();
  EXPECT_TRUE(events.chunks.empty());
  EXPECT_EQ(events.finished, 1);
}

TEST_F(DownloadTest, AConfiguredAcceptGoesOut) {
  const auto signature = key_.sign(package_path(), "version:0.20.0");
  serve("/package", {{"body_file", package_path().string()}});
  auto update = update_for("/package", signature);
  update.headers = {{"Accept", "application/x-tavo"}};
  Events events;
  ASSERT_TRUE(download(update, events));
  EXPECT_EQ(recorder_.logged("request").back()["headers"]["accept"], "application/x-tavo");
}

TEST(ContentLength, ReadsOnlyDigits) {
  EXPECT_EQ(transfer::parse_content_length("42"), 42u);
  EXPECT_EQ(transfer::parse_content_length("+42"), 42u);
  EXPECT_EQ(transfer::parse_content_length("12a"), std::nullopt);
  EXPECT_EQ(transfer::parse_content_length("-5"), std::nullopt);
  EXPECT_EQ(transfer::parse_content_length(""), std::nullopt);
  EXPECT_EQ(transfer::parse_content_length("+"), std::nullopt);
  EXPECT_EQ(transfer::parse_content_length("99999999999999999999"), std::nullopt);
}

}  // namespace
}  // namespace norr_plugin_updater
