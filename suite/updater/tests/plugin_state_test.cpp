#include "norr_plugin_updater/plugin_state.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace norr_plugin_updater {
namespace {

using nlohmann::json;

Config shipped_like(json extra = json::object()) {
  extra["endpoints"] = {"https://updates.example/norr/{{target}}-{{arch}}/latest.json"};
  extra["pubkey"] = "a2V5";
  extra["requireSignedVersion"] = true;
  return *decode_config(extra);
}

AppFacts app() {
  return AppFacts{.name = "Tavo",
                  .version = *tavo_core::SemVer::parse("1.4.0"),
                  .arguments = {"/opt/tavo/tavo", "--hidden"},
                  .bundle_type = BundleType::appimage,
                  .clean_up_before_exit = {},
                  .ca_file = std::nullopt};
}

RemoteRelease release(const char* version) {
  return *read_release(json{{"version", version}, {"platforms", json::object()}});
}

TEST(UpdaterPluginState, ThisApplicationsBuilder) {
  const auto state = set_up_state(shipped_like(), {});
  const auto builder = updater_builder(state, app());
  ASSERT_EQ(builder.config.endpoints.size(), 1u);
  EXPECT_EQ(builder.config.pubkey, "a2V5");
  EXPECT_TRUE(builder.config.require_signed_version);
  EXPECT_TRUE(builder.headers.empty());
  EXPECT_FALSE(builder.target);
  EXPECT_FALSE(builder.version_comparator);
  EXPECT_TRUE(builder.installer_args.empty());
  EXPECT_EQ(builder.relaunch_args, (std::vector<std::string>{"/opt/tavo/tavo", "--hidden"}));
  EXPECT_TRUE(builder.pass_relaunch_args);
  EXPECT_EQ(builder.app_name, "Tavo");
  EXPECT_EQ(builder.current_version.text(), "1.4.0");
}

TEST(UpdaterPluginState, DowngradesWhenAllowed) {
  const auto state = set_up_state(shipped_like({{"allowDowngrades", true}}), {});
  const auto builder = updater_builder(state, app());
  ASSERT_TRUE(builder.version_comparator);
  const auto current = *tavo_core::SemVer::parse("1.4.0");
  EXPECT_TRUE((*builder.version_comparator)(current, release("1.3.9")));
  EXPECT_FALSE((*builder.version_comparator)(current, release("1.4.0")));
  EXPECT_TRUE((*builder.version_comparator)(current, release("1.4.0+build.2")));

  UpdaterPluginBuilder given;
  given.version_comparator = std::make_shared<const VersionComparator>(
      [](const tavo_core::SemVer&, const RemoteRelease&) { return false; });
  const auto own = updater_builder(set_up_state(shipped_like({{"allowDowngrades", true}}), given), app());
  EXPECT_FALSE((*own.version_comparator)(current, release("1.3.9"))) << "the registered comparator decides";
}

TEST(UpdaterPluginState, MergesTheRegistrationSettings) {
  UpdaterPluginBuilder given;
  given.installer_args = {"/extra"};
  given.pubkey = "b3duIGtleQ==";
  const auto with_windows = set_up_state(shipped_like({{"windows", {{"installerArgs", {"/configured"}}}}}), given);
  EXPECT_EQ(with_windows.config.windows->installer_args, (std::vector<std::string>{"/configured", "/extra"}));
  EXPECT_EQ(with_windows.config.pubkey, "b3duIGtleQ==");
  EXPECT_EQ(updater_builder(with_windows, app()).installer_args, (std::vector<std::string>{"/configured", "/extra"}));
  const auto without_windows = set_up_state(shipped_like(), given);
  EXPECT_FALSE(without_windows.config.windows);
}

TEST(UpdaterPluginState, BuildersAreIndependent) {
  const auto state = set_up_state(shipped_like(), {});
  auto first = updater_builder(state, app());
  const auto second = updater_builder(state, app());
  set_header(first.headers, {"X-Channel", "beta"});
  EXPECT_TRUE(second.headers.empty());
  EXPECT_TRUE(state.headers.empty());
}

TEST(UpdaterPluginState, TheHookRunsTheShellsCleanUp) {
  int cleaned = 0;
  auto facts = app();
  facts.clean_up_before_exit = [&] { ++cleaned; };
  const auto builder = updater_builder(set_up_state(shipped_like(), {}), facts);
  ASSERT_TRUE(builder.on_before_exit);
  (*builder.on_before_exit)();
  EXPECT_EQ(cleaned, 1);
}

}  // namespace
}  // namespace norr_plugin_updater
