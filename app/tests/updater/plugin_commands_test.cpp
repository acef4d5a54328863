// The updater plugin's operations against an HTTPS update server on loopback, with packages
// signed by minisign: what is parked under which id, the per-call headers and the channel.

#include "tavo_app/updater/plugin_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_updater.hpp"

namespace tavo_app::services::updater::plugin {
namespace {

using nlohmann::json;
namespace npu = norr_plugin_updater;
using npu::testing::encode_base64;
using npu::testing::write_file;

using test_updater::kManifestPath;

class PluginCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_updater::set_up_test_updater(updater, recorder, key);
    write_file(package(), std::string(50'000, 'p'));
  }
  std::filesystem::path package() const { return dir.path() / "package"; }

  void offer(json release, const char* signed_version = "0.20.0") {
    const auto signature = key.sign(package(), std::string("timestamp:1\tversion:") + signed_version);
    release["url"] = recorder.url("/package", "127.0.0.1");
    release["signature"] = encode_base64(signature);
    recorder.configure(json{{kManifestPath, {{"body", release.dump()}}}, {"/package", {{"body_file", package().string()}}}});
  }
  tavo_core::Result<std::string, std::string> run(std::string_view operation, const json& args) {
    return run_operation(operation, args, updater, table, [this](std::uint32_t channel, std::string message) {
      messages.emplace_back(channel, json::parse(message));
    });
  }
  // The request headers of the last request to the path, every value in order.
  std::vector<std::pair<std::string, std::string>> sent_headers(const std::string& path, const std::string& name) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& record : recorder.log()) {
      if (record.value("path", "") != path) continue;
      out.clear();
      for (const auto& pair : record["header_list"])
        if (pair[0] == name) out.emplace_back(pair[0], pair[1]);
    }
    return out;
  }

  tavo_testing::TempDir dir;
  tavo_testing::HttpsRecorder recorder;
  npu::testing::MinisignKey key;
  InAppUpdater updater;
  ResourceTable table;
  std::vector<std::pair<std::uint32_t, json>> messages;
};

TEST_F(PluginCommandsTest, CheckParksTheUpdateAndAnswersItsMetadataOrNull) {
  recorder.configure(json{{kManifestPath, {{"status", 204}}}});
  auto none = run("check", json::object());
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, "null");
  EXPECT_EQ(table.size(), 0u);

  offer({{"version", "0.20.0"}});
  auto found = run("check", json::object());
  ASSERT_TRUE(found) << found.error();
  const auto metadata = json::parse(*found);
  EXPECT_EQ(metadata["currentVersion"], "0.19.2");
  EXPECT_EQ(metadata["version"], "0.20.0");
  EXPECT_TRUE(metadata["date"].is_null());
  EXPECT_TRUE(metadata["body"].is_null());
  EXPECT_EQ(metadata["rawJson"]["version"], "0.20.0");
  std::vector<std::string> keys;
  for (const auto& [k, v] : metadata.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"body", "currentVersion", "date", "rawJson", "rid", "version"}));
  // Written in the metadata's own order.
  EXPECT_EQ(found->rfind("{\"rid\":", 0), 0u) << *found;
  EXPECT_LT(found->find("\"currentVersion\""), found->find("\"rawJson\""));
  EXPECT_NE(table.update(metadata["rid"]), nullptr);
  // Every check parks a new update.
  auto again = run("check", json::object());
  ASSERT_TRUE(again);
  EXPECT_NE(json::parse(*again)["rid"], metadata["rid"]);

  offer({{"version", "0.20.0"}, {"pub_date", "2026-12-01T10:00:00.500+02:00"}, {"notes", "Faster"}});
  auto dated = json::parse(*run("check", json::object()));
  EXPECT_EQ(dated["date"], "2026-12-01T10:00:00.5+02:00");
  EXPECT_EQ(dated["body"], "Faster");
}

TEST_F(PluginCommandsTest, HeadersOfACheckAreOnePerNameWhileADownloadSendsEveryValue) {
  offer({{"version", "0.20.0"}});
  const json pairs = json::array({json::array({"X-Seat", "one"}), json::array({"x-seat", "two"})});
  auto found = run("check", json{{"headers", pairs}});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(sent_headers(kManifestPath, "x-seat"), (std::vector<std::pair<std::string, std::string>>{{"x-seat", "two"}}));
  const auto rid = json::parse(*found)["rid"].get<std::uint32_t>();

  // Missing headers: the check's go along; the call's own list replaces them, every value kept.
  ASSERT_TRUE(run("download", json{{"rid", rid}, {"onEvent", 3}}));
  EXPECT_EQ(sent_headers("/package", "x-seat").size(), 1u);
  ASSERT_TRUE(run("download", json{{"rid", rid}, {"onEvent", 3}, {"headers", pairs}}));
  EXPECT_EQ(sent_headers("/package", "x-seat").size(), 2u);
  ASSERT_TRUE(run("download", json{{"rid", rid}, {"onEvent", 3}, {"headers", json::array()}}));
  EXPECT_TRUE(sent_headers("/package", "x-seat").empty());
  EXPECT_EQ(sent_headers("/package", "accept").size(), 1u) << "Accept is still set";

  EXPECT_EQ(run("check", json{{"headers", json::array({json::array({"bad name", "v"})})}}).error(), "invalid HTTP header name");
  EXPECT_EQ(run("check", json{{"headers", json::array({json::array({"X-Seat", "a\x01"})})}}).error(), "failed to parse header value");
  EXPECT_EQ(run("download", json{{"rid", rid}, {"onEvent", 3}, {"headers", json::array({json::array({"bad name", "v"})})}}).error(),
            "invalid HTTP header name");
}

TEST_F(PluginCommandsTest, ADownloadSendsItsEventsInOrderAndParksOnlyVerifiedBytes) {
  offer({{"version", "0.20.0"}});
  const auto rid = json::parse(*run("check", json::object()))["rid"].get<std::uint32_t>();
  auto bytes_rid = run("download", json{{"rid", rid}, {"onEvent", 9}});
  ASSERT_TRUE(bytes_rid) << bytes_rid.error();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front().first, 9u);
  EXPECT_EQ(messages.front().second, (json{{"event", "Started"}, {"data", {{"contentLength", 50'000}}}}));
  EXPECT_EQ(messages.back().second, (json{{"event", "Finished"}}));
  std::uint64_t sum = 0;
  for (const auto& [channel, message] : messages)
    if (message["event"] == "Progress") sum += message["data"]["chunkLength"].get<std::uint64_t>();
  EXPECT_EQ(sum, 50'000u);
  ASSERT_NE(table.bytes(static_cast<std::uint32_t>(std::stoul(*bytes_rid))), nullptr);

  // Signed for another version: the error after Finished, and no bytes parked.
  offer({{"version", "0.20.0"}}, "0.19.0");
  const auto other = json::parse(*run("check", json::object()))["rid"].get<std::uint32_t>();
  const auto parked = table.size();
  messages.clear();
  auto refused = run("download", json{{"rid", other}, {"onEvent", 9}});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("signed for version 0.19.0"), std::string::npos) << refused.error();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().second["event"], "Finished");
  EXPECT_EQ(table.size(), parked);
}

TEST_F(PluginCommandsTest, AnIdOfAnotherKindOrNeverIssuedIsInvalid) {
  offer({{"version", "0.20.0"}});
  const auto rid = json::parse(*run("check", json::object()))["rid"].get<std::uint32_t>();
  EXPECT_EQ(run("install", json{{"updateRid", rid}, {"bytesRid", rid}}).error(),
            "The resource id " + std::to_string(rid) + " is invalid.");
  EXPECT_EQ(run("download", json{{"rid", 7}, {"onEvent", 1}}).error(), "The resource id 7 is invalid.");
  EXPECT_EQ(run("install", json{{"updateRid", 7}, {"bytesRid", 8}}).error(), "The resource id 7 is invalid.");
  const auto bytes = std::stoul(*run("download", json{{"rid", rid}, {"onEvent", 1}}));
  EXPECT_TRUE(table.close(static_cast<std::uint32_t>(bytes)));
  EXPECT_EQ(run("install", json{{"updateRid", rid}, {"bytesRid", bytes}}).error(),
            "The resource id " + std::to_string(bytes) + " is invalid.");
  // Missing or mistyped arguments name the argument and the operation.
  EXPECT_EQ(run("download", json{{"onEvent", 1}}).error(),
            "invalid args `rid` for command `download`: command download missing required key rid");
  EXPECT_NE(run("check", json{{"timeout", "soon"}}).error().find("invalid args `timeout` for command `check`"),
            std::string::npos);
  EXPECT_EQ(run("check", json{{"proxy", "no url"}}).error().empty(), false);
}

TEST_F(PluginCommandsTest, AFailedInstallKeepsBothResources) {
  write_file(package(), "neither a zip nor a program");
  offer({{"version", "0.20.0"}});
  const auto rid = json::parse(*run("check", json::object()))["rid"].get<std::uint32_t>();
  const auto bytes = static_cast<std::uint32_t>(std::stoul(*run("download", json{{"rid", rid}, {"onEvent", 1}})));
  for (const json& restart : {json(), json(false)}) {
    EXPECT_EQ(run("install", json{{"updateRid", rid}, {"bytesRid", bytes}, {"restartAfterInstall", restart}}).error(),
              "invalid updater binary format");
  }
  EXPECT_NE(table.update(rid), nullptr);
  EXPECT_NE(table.bytes(bytes), nullptr);
  EXPECT_TRUE(table.update(rid)->pass_relaunch_args) << "the parked update is never changed";
  EXPECT_EQ(run("download_and_install", json{{"rid", rid}, {"onEvent", 1}}).error(), "invalid updater binary format");
}

}  // namespace
}  // namespace tavo_app::services::updater::plugin
