#pragma once
// The in-app updater of the update tests: Tavo 0.19.2 as an AppImage, its one endpoint the
// recorder's manifest at 127.0.0.1, the key's public half, signed versions required.

#include <nlohmann/json.hpp>

#include <string>

#include "tavo_app/updater/in_app_updater.hpp"
#include "tavo_testing/https_recorder.hpp"
#include "tavo_testing/minisign_keys.hpp"

namespace tavo_app::services::updater::test_updater {

inline const std::string kManifestPath =
    "/norr/linux-" + std::string(norr_plugin_updater::build_architecture()) + "/latest.json";

inline void set_up_test_updater(InAppUpdater& updater, const tavo_testing::HttpsRecorder& recorder,
                                const norr_plugin_updater::testing::MinisignKey& key) {
  namespace npu = norr_plugin_updater;
  updater.channel = UpdateChannel::in_app;
  updater.state = std::make_shared<const npu::UpdaterState>(npu::set_up_state(
      *npu::decode_config(nlohmann::json{{"pubkey", key.pubkey()},
                                         {"requireSignedVersion", true},
                                         {"endpoints", {recorder.url("/norr/{{target}}-{{arch}}/latest.json", "127.0.0.1")}}}),
      {}));
  updater.app = npu::AppFacts{.name = "Tavo",
                              .version = *tavo_core::SemVer::parse("0.19.2"),
                              .arguments = {"/opt/tavo/Tavo-x86_64.AppImage"},
                              .bundle_type = npu::BundleType::appimage,
                              .clean_up_before_exit = {},
                              .ca_file = recorder.ca_file()};
}

}  // namespace tavo_app::services::updater::test_updater
