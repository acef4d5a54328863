#include "tavo_app/updater/plugin.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/updater/in_app_updater.hpp"
#include "tavo_app/updater/plugin_commands.hpp"
#include "tavo_shell/app.hpp"

namespace tavo_app::services::updater {

namespace {

// The event that carries a page's channel messages to its window: the channel's id, the
// message's place in the channel and the message.
constexpr std::string_view kChannelEvent = "norr://updater-channel";

}  // namespace

struct UpdaterPlugin::Resources {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<plugin::ResourceTable>, std::less<>> by_view;

  std::shared_ptr<plugin::ResourceTable> of(const std::string& webview) {
    std::lock_guard lock(mutex);
    auto& table = by_view[webview];
    if (!table) table = std::make_shared<plugin::ResourceTable>();
    return table;
  }
};

UpdaterPlugin::UpdaterPlugin(std::shared_ptr<const InAppUpdater> updater, std::weak_ptr<runtime::Runtime> runtime)
    : updater_(std::move(updater)), runtime_(std::move(runtime)), resources_(std::make_shared<Resources>()) {}

UpdaterPlugin::~UpdaterPlugin() = default;

void UpdaterPlugin::handle(tavo_shell::App& app, const tavo_shell::ShellCall& call, tavo_shell::ReplyPtr reply) {
  auto args = nlohmann::json::parse(call.args_json, nullptr, false);
  if (args.is_discarded()) args = nlohmann::json::object();
  auto runtime = runtime_.lock();
  if (!runtime) return reply->reject("the updater's runtime has stopped");
  auto table = resources_->of(call.source.webview_label.empty() ? call.source.window_label : call.source.webview_label);
  auto sink = [main = app.main_thread(), label = call.source.window_label,
               sent = std::make_shared<std::map<std::uint32_t, std::uint64_t>>()](std::uint32_t channel,
                                                                                  std::string message) {
    // One download sends on its own thread in order; the main thread keeps that order.
    const auto index = (*sent)[channel]++;
    // The message is JSON text already: it goes in as it is, not parsed and written again.
    (void)main->emit_to(label, kChannelEvent,
                        fmt::format(R"({{"channel":{},"index":{},"message":{}}})", channel, index, message));
  };
  runtime->spawn_blocking_then(
      [updater = updater_, table, operation = call.operation, args = std::move(args), sink] {
        return plugin::run_operation(operation, args, *updater, *table, sink);
      },
      [reply](runtime::JoinResult<tavo_core::Result<std::string, std::string>> done) {
        if (!done) return reply->reject(done.error().message());
        if (!*done) return reply->reject(done->error());
        reply->resolve(std::move(**done));
      });
}

}  // namespace tavo_app::services::updater
