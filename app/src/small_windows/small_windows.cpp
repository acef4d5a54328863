#include "small_windows/small_windows.hpp"

namespace tavo_app::windows {

SmallWindowsHost::SmallWindowsHost(Deps deps)
    : mini_(surface::mini::make_mini_timer(std::move(deps.mini))),
      nudge_(surface::nudge::make_nudge_window(std::move(deps.nudge))) {
  surface::mini::set_nudge(*mini_, nudge_);
  surface::nudge::set_mini(*nudge_, mini_);
}

std::shared_ptr<SmallWindowsHost> SmallWindowsHost::create(Deps deps) {
  std::shared_ptr<SmallWindowsHost> host(new SmallWindowsHost(std::move(deps)));
  surface::mini::suppress_move_adoption(*host->mini_);
  return host;
}

void SmallWindowsHost::apply_snapshot(std::shared_ptr<const ipc::AppSnapshot> snapshot) {
  // The surface hands snapshots on in the order it read them; the check keeps any other
  // caller (or a late one) from taking the windows back to an older state.
  std::lock_guard lock(order_);
  if (applied_revision_ && snapshot->revision < *applied_revision_) return;
  applied_revision_ = snapshot->revision;
  surface::nudge::apply_nudge(nudge_, snapshot->nudge, snapshot->shell.nudge_surface);
  surface::mini::apply_snapshot(mini_, std::move(snapshot));
}

void SmallWindowsHost::on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event) {
  if (event.label == surface::mini::kLabel) surface::mini::on_window_event(app, mini_, event);
  if (event.label == surface::nudge::kLabel) surface::nudge::on_window_event(app, nudge_, event);
}

void SmallWindowsHost::tear_down() { surface::mini::tear_down(mini_); }

}  // namespace tavo_app::windows
