// A small program on the shell for the updater plugin's end-to-end test: one window "main" on a
// blank test page, an access table that admits the updater plugin's operations (which the
// application grants to no window), and the plugin over the update section in the JSON file
// UPDATER_HOST_SECTION, trusting the CA in UPDATER_HOST_CA. It runs as Tavo 0.19.2, an AppImage.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/updater/in_app_updater.hpp"
#include "tavo_app/updater/plugin.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_shell/automation.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_shell/dispatch.hpp"

namespace {

using namespace tavo_shell;
namespace npu = norr_plugin_updater;

constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; object-src 'none'";
constexpr const char* kIndex = R"(<!doctype html><html><head><meta charset="utf-8"><title>updater test</title></head></html>)";

class Assets final : public AssetProvider {
 public:
  std::optional<Asset> get(std::string_view path) const override {
    if (!path.empty() && path != "index.html") return std::nullopt;
    return Asset{kIndex, "text/html", std::string(kPolicy)};
  }
};

// The updater's operations and listening, for the main window's own pages.
class Access final : public AccessControl {
 public:
  bool admits(std::string_view key, const CallSource& source) const override {
    if (!source.local_origin || source.window_label != "main") return false;
    return key.starts_with("plugin:updater|") || key == "plugin:event|listen";
  }
};

class NoCommands final : public Dispatcher {
 public:
  void dispatch(Invocation call, ReplyPtr reply) override { reply->reject("unknown command " + call.command); }
};

std::string file_text(const char* path) {
  auto text = tavo_core::file_io::read_file(path ? path : "");
  return text ? std::move(*text) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  StartInfo start{std::vector<std::string>(argv, argv + argc), std::filesystem::current_path().string()};

  auto config = npu::decode_config(nlohmann::json::parse(file_text(std::getenv("UPDATER_HOST_SECTION")), nullptr, false));
  if (!config) {
    std::fprintf(stderr, "updater host: %s\n", config.error().c_str());
    return 2;
  }
  auto updater = std::make_shared<tavo_app::services::updater::InAppUpdater>();
  updater->channel = tavo_app::services::updater::UpdateChannel::in_app;
  updater->state = std::make_shared<const npu::UpdaterState>(npu::set_up_state(std::move(*config), {}));
  updater->app = npu::AppFacts{.name = "Tavo",
                               .version = *tavo_core::SemVer::parse("0.19.2"),
                               .arguments = start.args,
                               .bundle_type = npu::BundleType::appimage,
                               .clean_up_before_exit = {},
                               .ca_file = std::getenv("UPDATER_HOST_CA") ? std::optional<std::filesystem::path>(
                                                                               std::getenv("UPDATER_HOST_CA"))
                                                                         : std::nullopt};
  auto runtime = std::make_shared<tavo_app::runtime::Runtime>();

  Builder builder;
  builder.application("Tavo", "app.quabil.tavo-updater-test-host", "0.19.2")
      .automation_requested(automation_enabled(start.args))
      .assets(std::make_shared<Assets>())
      .access(std::make_shared<Access>())
      .dispatcher(std::make_shared<NoCommands>())
      .plugin(std::make_shared<tavo_app::services::updater::UpdaterPlugin>(updater, runtime))
      .setup([](App& app) -> tavo_core::Result<void, std::string> {
        WindowConfig main;
        main.label = "main";
        main.title = "updater test: main";
        main.width = 480;
        main.height = 320;
        return app.create_window(main);
      });
  auto code = builder.run(std::move(start));
  if (code) return *code;
  std::fprintf(stderr, "updater host: %s\n", code.error().c_str());
  return 101;
}
