#include "windows/small_windows.hpp"

#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::windows {

SmallWindowsHost::SmallWindowsHost(Deps deps)
    : run_task_(std::move(deps.run_task)),
      mini_(surface::mini::make_mini_timer(std::move(deps.mini))),
      nudge_(surface::nudge::make_nudge_window(std::move(deps.nudge))) {
  surface::mini::set_nudge(*mini_, nudge_);
  surface::nudge::set_mini(*nudge_, mini_);
}

std::shared_ptr<SmallWindowsHost> SmallWindowsHost::create(tavo_shell::App& app, Deps deps) {
  std::shared_ptr<SmallWindowsHost> host(new SmallWindowsHost(std::move(deps)));
  surface::mini::suppress_move_adoption(*host->mini_);
  std::weak_ptr<SmallWindowsHost> weak = host;
  app.listen("tavo://snapshot", [weak](const std::string& payload) {
    auto self = weak.lock();
    if (!self) return;
    auto read = [weak, payload] {
      auto self = weak.lock();
      if (!self) return;
      auto snapshot = ipc::read_snapshot(payload);
      if (!snapshot) {
        tavo_core::log::warn("tavo_app::surface", "snapshot event not readable: {}", snapshot.error());
        return;
      }
      self->apply_snapshot(std::make_shared<const ipc::AppSnapshot>(std::move(snapshot).value()));
    };
    if (self->run_task_) {
      self->run_task_(std::move(read));
    } else {
      read();
    }
  });
  return host;
}

void SmallWindowsHost::apply_snapshot(std::shared_ptr<const ipc::AppSnapshot> snapshot) {
  // Read back on several threads at once, snapshots may come out of order: only a newer one
  // is applied, and one at a time.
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
