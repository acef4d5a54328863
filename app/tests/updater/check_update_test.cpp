#include "tavo_app/updater/check_update.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tavo_testing/https_recorder.hpp"

namespace tavo_app::services::updater {
namespace {

using nlohmann::json;
namespace npu = norr_plugin_updater;

struct UpdaterSetup {
  tavo_testing::HttpsRecorder recorder;
  int cleaned = 0;
  npu::UpdaterState state;
  npu::AppFacts app;
  UpdaterSetup() {
    state = npu::set_up_state(*npu::decode_config(json{{"pubkey", "a2V5"},
                                                       {"requireSignedVersion", true},
                                                       {"endpoints", {recorder.url("/norr/{{target}}-{{arch}}/latest.json",
                                                                                   "127.0.0.1")}}}),
                              {});
    app = npu::AppFacts{.name = "Tavo",
                        .version = *tavo_core::SemVer::parse("0.19.2"),
                        .arguments = {"/opt/tavo/Tavo-x86_64.AppImage"},
                        .bundle_type = npu::BundleType::appimage,
                        .clean_up_before_exit = [this] { ++cleaned; },
                        .ca_file = recorder.ca_file()};
  }
  void serve(json answer) {
    recorder.configure(json{{"/norr/linux-" + std::string(npu::build_architecture()) + "/latest.json", std::move(answer)}});
  }
};

TEST(CheckUpdate, FindsTheReleaseWithTheApplicationsTeardownAsHook) {
  UpdaterSetup s;
  s.serve({{"body", json{{"version", "0.20.0"}, {"url", "https://127.0.0.1/p"}, {"signature", "c2ln"}}.dump()}});
  int torn_down = 0;
  const auto found = check_update(s.state, s.app, [&] { ++torn_down; });
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, "0.20.0");
  EXPECT_EQ((*found)->current_version, "0.19.2");
  ASSERT_TRUE((*found)->on_before_exit);
  (*(*found)->on_before_exit)();
  EXPECT_EQ(torn_down, 1);
  EXPECT_EQ(s.cleaned, 0) << "the shell's clean-up is replaced";
}

TEST(CheckUpdate, GivesNothingOrTheErrorsText) {
  UpdaterSetup s;
  s.serve({{"status", 204}});
  const auto none = check_update(s.state, s.app, {});
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);
  s.serve({{"status", 404}});
  const auto missing = check_update(s.state, s.app, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Could not fetch a valid release JSON from the remote");
  auto empty = s.state;
  empty.config.endpoints.clear();
  const auto unbuilt = check_update(empty, s.app, {});
  ASSERT_FALSE(unbuilt);
  EXPECT_EQ(unbuilt.error(), "Updater does not have any endpoints set.");
}

}  // namespace
}  // namespace tavo_app::services::updater
