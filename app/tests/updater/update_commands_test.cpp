// The in-app update commands and the background loop on a real application state, against an
// HTTPS update server on loopback and packages signed by minisign.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <deque>

#include "../state_fixture.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/updater/in_app_updater.hpp"
#include "tavo_app/updater/install_step.hpp"
#include "tavo_app/updater/service.hpp"
#include "test_updater.hpp"

namespace tavo_app::services::updater::in_app {
namespace {

using nlohmann::json;
namespace npu = norr_plugin_updater;
using npu::testing::encode_base64;
using npu::testing::write_file;

using services::updater::test_updater::kManifestPath;

class UpdateCommandsTest : public testing::StateFixture {
 protected:
  void SetUp() override {
    updater = std::make_shared<InAppUpdater>();
    services::updater::test_updater::set_up_test_updater(*updater, recorder, key);
    updater->teardown = [this] { ++teardowns; };
    StateFixture::SetUp();
    std::string bytes;
    for (int i = 0; i < 300'000; ++i) bytes += static_cast<char>('a' + i % 26);
    write_file(package(), bytes);
  }
  void TearDown() override { zarvo_support::update_stage::reset_pending_update(pending_update()); }

  std::filesystem::path package() const { return dir.path() / "package"; }

  // A release of the version whose package is signed for `signed_version`.
  void offer(const char* version, const char* signed_version, json package_answer = json()) {
    const auto signature = key.sign(package(), std::string("timestamp:1\tversion:") + signed_version);
    if (package_answer.is_null()) package_answer = {{"body_file", package().string()}};
    answers[kManifestPath] = {{"body", json{{"version", version},
                                           {"url", recorder.url("/package", "127.0.0.1")},
                                           {"signature", encode_base64(signature)}}
                                          .dump()}};
    answers["/package"] = std::move(package_answer);
    recorder.configure(answers);
  }
  void answer_manifest(json answer) {
    answers[kManifestPath] = std::move(answer);
    recorder.configure(answers);
  }
  int package_requests() const {
    int n = 0;
    for (const auto& record : recorder.log()) n += record.value("path", "") == "/package" ? 1 : 0;
    return n;
  }
  bool staged() {
    auto lock = pending_update().lock();
    return std::holds_alternative<PendingUpdate::Ready>(pending_update().state_locked());
  }

  tavo_testing::HttpsRecorder recorder;
  npu::testing::MinisignKey key;
  json answers = json::object();
  int teardowns = 0;
};

TEST_F(UpdateCommandsTest, ACheckStoresTheVersionAndTheTimeOrGivesTheErrorUnchanged) {
  offer("0.20.0", "0.20.0");
  clock->set(testing::utc(2026, 12, 19, 10, 0));
  auto found = check_for_updates(*state);
  ASSERT_TRUE(found) << found.error();
  EXPECT_TRUE(found->available);
  EXPECT_EQ(found->version, "0.20.0");
  EXPECT_EQ(found->message, std::nullopt);
  EXPECT_EQ(updater->available.get(), "0.20.0");
  EXPECT_EQ(state->runtime().last_update_check_at, testing::utc(2026, 12, 19, 10, 0));

  clock->set(testing::utc(2026, 12, 19, 11, 0));
  answer_manifest({{"status", 500}, {"body", "down"}});
  auto failed = check_for_updates(*state);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Could not fetch a valid release JSON from the remote");
  EXPECT_EQ(state->runtime().last_update_check_at, testing::utc(2026, 12, 19, 10, 0)) << "a failure keeps the time";
  EXPECT_EQ(updater->available.get(), "0.20.0");

  answer_manifest({{"status", 204}});
  auto none = check_for_updates(*state);
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->available);
  EXPECT_EQ(none->message, "You have the latest version.");
  EXPECT_EQ(updater->available.get(), std::nullopt);
}

TEST_F(UpdateCommandsTest, WithoutAnInAppUpdaterEveryCommandSaysSo) {
  const std::string text = "This Tavo does not update itself. Updates come with the installer or through the package manager.";
  for (auto channel : {UpdateChannel::none, UpdateChannel::not_configured}) {
    updater->channel = channel;
    auto checked = check_for_updates(*state);
    ASSERT_TRUE(checked);
    EXPECT_FALSE(checked->available);
    EXPECT_EQ(checked->message, text);
    EXPECT_EQ(download_update(*state).error(), text);
    EXPECT_EQ(install_update(*state, {}).error(), text);
  }
  EXPECT_TRUE(recorder.log().empty()) << "nothing reached the server";
}

TEST_F(UpdateCommandsTest, ADownloadStagesTheVerifiedPackageOnceWithProgressToEveryWindow) {
  offer("0.20.0", "0.20.0", {{"body_file", package().string()}, {"trickle", {{"chunk", 16384}, {"delay", 0.02}}}});
  auto staged_version = download_update(*state);
  ASSERT_TRUE(staged_version) << staged_version.error();
  EXPECT_EQ(*staged_version, "0.20.0");
  EXPECT_TRUE(staged());
  const auto events = app->emitted();
  std::vector<json> progress;
  for (const auto& e : events)
    if (e.event == "zarvo://update-progress") progress.push_back(e.payload);
  ASSERT_GE(progress.size(), 2u);
  EXPECT_LT(progress.size(), 300'000u / 16384u + 3) << "the events are thinned";
  EXPECT_EQ(progress.front()["installing"], false);
  EXPECT_EQ(progress.back()["downloaded"], 300'000);
  EXPECT_EQ(progress.back()["total"], 300'000);

  // Staged already: answered without fetching again.
  auto again = download_update(*state);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(package_requests(), 1);
}

TEST_F(UpdateCommandsTest, ARefusedDownloadLeavesNothingStagedToInstall) {
  struct Case {
    const char* name;
    const char* version;
    const char* signed_version;
    json package;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"signed for another version", "0.20.0", "0.19.0", json(),
       "The update was signed for version 0.19.0 but the update endpoint announced version 0.20.0. The endpoint "
       "response may have been tampered with to force installing a different release."},
      {"missing package", "0.20.0", "0.20.0", json{{"status", 404}, {"body", "no"}},
       "`Download request failed with status: 404 Not Found`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offer(c.version, c.signed_version, c.package);
    auto refused = download_update(*state);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.text);
    EXPECT_FALSE(staged());
    EXPECT_EQ(install_update(*state, {}).error(), "Download the update first.");
    EXPECT_TRUE(orchestrator::begin_update_install(*state)) << "the gate is free again";
    orchestrator::timers::resume_after_failed_update(std::nullopt, *state);
    state->install_gate().with([](auto& gate) { gate = {}; });
  }
}

TEST_F(UpdateCommandsTest, ACheckThatFindsNothingDropsTheStagedPackage) {
  offer("0.20.0", "0.20.0");
  ASSERT_TRUE(download_update(*state));
  answer_manifest({{"status", 204}});
  ASSERT_TRUE(check_for_updates(*state));
  EXPECT_FALSE(staged());
  EXPECT_EQ(install_update(*state, {}).error(), "Download the update first.");
}

// The loop on a scheduler the test runs by hand.
struct ManualScheduler {
  std::deque<std::function<void()>> due;
  LoopScheduler scheduler() {
    return LoopScheduler{[this](std::chrono::milliseconds, std::function<void()> task) { due.push_back(std::move(task)); },
                         [](std::function<void()> task) { task(); }, std::chrono::milliseconds(60'000)};
  }
  bool tick() {
    if (due.empty()) return false;
    auto next = std::move(due.front());
    due.pop_front();
    next();
    return true;
  }
};

TEST_F(UpdateCommandsTest, TheLoopChecksAMinuteAfterTheStartAndEndsWithTheState) {
  offer("0.20.0", "0.20.0");
  ManualScheduler manual;
  const auto started = clock->utc_now();
  check_loop(state_loop_host(state), LoopSchedule{started, std::nullopt}, manual.scheduler());
  clock->advance(std::chrono::seconds(30));
  ASSERT_TRUE(manual.tick());
  EXPECT_EQ(updater->available.get(), std::nullopt) << "not due 30 s after the start";
  clock->advance(std::chrono::seconds(30));
  ASSERT_TRUE(manual.tick());
  EXPECT_EQ(updater->available.get(), "0.20.0");
  EXPECT_TRUE(state->runtime().last_update_check_at);
  // The next check is a day later; meanwhile nothing reaches the server.
  const auto requests = recorder.log().size();
  clock->advance(std::chrono::minutes(1));
  ASSERT_TRUE(manual.tick());
  EXPECT_EQ(recorder.log().size(), requests);
  EXPECT_EQ(teardowns, 0) << "a check never runs the teardown";

  state.reset();
  ASSERT_TRUE(manual.tick());
  EXPECT_FALSE(manual.tick()) << "the loop ended with the state";
}

}  // namespace
}  // namespace tavo_app::services::updater::in_app
