#include "tavo_app/small_windows/nudge/host.hpp"

#include <utility>

#include "tavo_app/runtime/set_once.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/main/open_main.hpp"
#include "tavo_app/panel/panel.hpp"
#include "tavo_app/surface/surface.hpp"

namespace tavo_app::orchestrator::nudge {

struct ShellNudgeHost::Link {
  struct Parts {
    std::weak_ptr<runtime::Runtime> runtime;
    std::shared_ptr<shell::ShellControl> shell;
  };
  once::SetOnce<Parts> parts;
};

ShellNudgeHost::ShellNudgeHost() : link_(std::make_unique<Link>()) {}
ShellNudgeHost::~ShellNudgeHost() = default;

void ShellNudgeHost::connect(const std::shared_ptr<runtime::Runtime>& runtime, std::shared_ptr<shell::ShellControl> shell) {
  link_->parts.set(Link::Parts{runtime, std::move(shell)});
}

bool ShellNudgeHost::spawn(std::function<void()> task) {
  const auto* parts = link_->parts.get();
  auto runtime = parts ? parts->runtime.lock() : nullptr;
  if (!runtime) return false;
  // The checks read the store, so they belong on the blocking pool; nobody waits for them.
  runtime->spawn_blocking_then(std::move(task), [](runtime::JoinResult<void>) {});
  return true;
}

bool ShellNudgeHost::surfaces_exist(const state::AppState& state) const { return state.host().app->surface() != nullptr; }

bool ShellNudgeHost::panel_in_use(const state::AppState& state) const {
  return surface::panel::is_in_use(*state.host().app);
}

tavo_core::Result<void, std::string> ShellNudgeHost::open_day_review(const state::AppState&) {
  const auto* parts = link_->parts.get();
  if (!parts || !parts->shell) return tavo_core::err(std::string("Tavo is starting"));
  surface::main::MainRoute route;
  route.page = ipc::MainPage::heute;
  route.section = "review";
  return surface::open_main_route(*parts->shell, route);
}

void ShellNudgeHost::show_panel(const state::AppState& state) {
  auto surface = state.host().app->surface();
  if (!surface) return;
  surface::PanelEvent show;
  show.kind = surface::PanelEvent::Kind::Ensure;
  show.reason = surface::ShowReason::Nudge;
  surface->dispatch_panel(show);
}

}  // namespace tavo_app::orchestrator::nudge
