#pragma once
// The mini timer and the nudge card together: made at set-up, fed every snapshot the desktop
// surface applies (read once there, handed on shared), given their windows' events, and
// serving their pages' commands.
//
// Threads: `on_window_event` on the main thread; `create`, `apply_snapshot` and the commands
// from any thread (`apply_snapshot` never waits for the main thread).

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tavo_app/small_windows/surface.hpp"
#include "tavo_shell/app.hpp"
#include "small_windows/mini/mini.hpp"
#include "small_windows/nudge/nudge.hpp"

namespace tavo_app::windows {

class SmallWindowsHost final : public surface::SmallWindows, public std::enable_shared_from_this<SmallWindowsHost> {
 public:
  struct Deps {
    surface::mini::Deps mini;
    surface::nudge::Deps nudge;
  };

  // Makes both; the snapshots come through `apply_snapshot`.
  static std::shared_ptr<SmallWindowsHost> create(Deps deps);

  // A snapshot for the nudge, then the mini timer, one at a time; one older (by revision)
  // than the last applied changes nothing.
  void apply_snapshot(std::shared_ptr<const ipc::AppSnapshot> snapshot);
  void on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event);
  void tear_down();

  const surface::mini::MiniTimerPtr& mini() const { return mini_; }
  const surface::nudge::NudgeWindowPtr& nudge() const { return nudge_; }

  ipc::MiniTimerView mini_timer_ready() override { return surface::mini::mini_timer_ready(mini_); }
  void mini_timer_report_size(double width, double height) override {
    surface::mini::mini_timer_report_size(mini_, width, height);
  }
  void mini_timer_reset_position() override { surface::mini::mini_timer_reset_position(mini_); }
  void mini_timer_pointer(ipc::MiniPointerPhase phase, double dx, double dy) override {
    surface::mini::mini_timer_pointer(mini_, phase, dx, dy);
  }
  void nudge_ready() override { surface::nudge::present_pending(nudge_); }
  void nudge_report_height(const std::string& nudge_id, double height) override {
    surface::nudge::nudge_report_height(nudge_, nudge_id, height);
  }

 private:
  SmallWindowsHost(Deps deps);

  surface::mini::MiniTimerPtr mini_;
  surface::nudge::NudgeWindowPtr nudge_;
  std::mutex order_;
  std::optional<std::uint64_t> applied_revision_;
};

}  // namespace tavo_app::windows
