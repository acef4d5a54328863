#include "tavo_app/alerts/channel.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_core/log.hpp"
#include "tavo_app/surface/dialog_parent.hpp"

namespace tavo_app::orchestrator::alerts {

namespace {

using tavo_shell::dialog::DialogAnswer;

// Dialog answers leave the main thread at once: their handlers touch the store.
void answer_off_main(const std::weak_ptr<runtime::Runtime>& runtime, std::function<void(DialogAnswer)> on_close,
                     DialogAnswer answer) {
  auto rt = runtime.lock();
  if (!rt) {
    tavo_core::log::warn(kLogTarget, "dialog answer dropped: the runtime has stopped");
    return;
  }
  rt->spawn_blocking_then([on_close = std::move(on_close), answer = std::move(answer)] { on_close(answer); },
                          [](runtime::JoinResult<void> done) {
                            if (!done) tavo_core::log::warn(kLogTarget, "dialog answer: {}", done.error().message());
                          });
}

class HostAlertShell final : public AlertShell {
 public:
  HostAlertShell(std::shared_ptr<shell::AppHandle> app, std::weak_ptr<runtime::Runtime> runtime)
      : app_(std::move(app)), runtime_(std::move(runtime)) {}

  bool surfaces_exist() const override { return app_->surface() != nullptr; }
  bool panel_page_ready() const override {
    auto surface = app_->surface();
    return surface && surface->panel_page_is_ready();
  }
  void dispatch_panel(const surface::PanelEvent& event) override {
    if (auto surface = app_->surface()) surface->dispatch_panel(event);
  }
  tavo_core::Result<void, std::string> emit_to_panel(std::string_view event, std::string payload) override {
    return app_->emit_to(kPanelLabel, event, std::move(payload));
  }
  void show_dialog(tavo_shell::dialog::MessageDialog dialog, std::function<void(DialogAnswer)> on_close) override {
    auto shared_close = std::make_shared<std::function<void(DialogAnswer)>>(std::move(on_close));
    auto show = [dialog = std::move(dialog), shared_close, runtime = runtime_](tavo_shell::App& app) mutable {
      dialog.parent = surface::dialog_parent_window(app, true);
      tavo_shell::dialog::message_answer(app, dialog, [shared_close, runtime](DialogAnswer answer) {
        answer_off_main(runtime, std::move(*shared_close), std::move(answer));
      });
    };
    const auto main = app_->main_thread();
    const tavo_core::Result<void, std::string> posted =
        main ? main->post(std::move(show)) : tavo_core::err(std::string("the shell is not running"));
    if (!posted) {
      // No dialog can be shown: answered as closed, so that the caller's fallback applies.
      tavo_core::log::warn(kLogTarget, "dialog not shown: {}", posted.error());
      answer_off_main(runtime_, std::move(*shared_close), DialogAnswer{});
    }
  }

 private:
  std::shared_ptr<shell::AppHandle> app_;
  std::weak_ptr<runtime::Runtime> runtime_;
};

}  // namespace

std::shared_ptr<AlertShell> host_alert_shell(const state::AppState& state) {
  return std::make_shared<HostAlertShell>(state.host().app, state.host().runtime);
}

}  // namespace tavo_app::orchestrator::alerts
