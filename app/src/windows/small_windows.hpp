#pragma once
// The mini timer and the nudge card together: made at set-up, fed every snapshot the program
// publishes ("tavo://snapshot", read back off the main thread and applied in revision order),
// given their windows' events, and serving their pages' commands.
//
// Threads: `create` and `on_window_event` on the main thread; the commands from any thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tavo_app/surface/small_windows.hpp"
#include "tavo_shell/app.hpp"
#include "windows/mini_window.hpp"
#include "windows/nudge_window.hpp"

namespace tavo_app::windows {

class SmallWindowsHost final : public surface::SmallWindows, public std::enable_shared_from_this<SmallWindowsHost> {
 public:
  struct Deps {
    MiniTimer::Deps mini;
    NudgeWindow::Deps nudge;
    // Runs the reading of a snapshot off the main thread.
    std::function<void(std::function<void()>)> run_task;
  };

  // Makes both and listens to the snapshots (main thread).
  static std::shared_ptr<SmallWindowsHost> create(tavo_shell::App& app, Deps deps);

  // A snapshot as a record, in revision order (older ones are dropped).
  void apply_snapshot(std::shared_ptr<const ipc::AppSnapshot> snapshot);
  void on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event);
  void tear_down();

  const std::shared_ptr<MiniTimer>& mini() const { return mini_; }
  const std::shared_ptr<NudgeWindow>& nudge() const { return nudge_; }

  ipc::MiniTimerView mini_timer_ready() override { return mini_->ready(); }
  void mini_timer_report_size(double width, double height) override { mini_->report_size(width, height); }
  void mini_timer_reset_position() override { mini_->reset_position(); }
  void mini_timer_pointer(ipc::MiniPointerPhase phase, double dx, double dy) override { mini_->pointer(phase, dx, dy); }
  void nudge_ready() override { nudge_->present_pending(); }
  void nudge_report_height(const std::string& nudge_id, double height) override {
    nudge_->report_height(nudge_id, height);
  }

 private:
  SmallWindowsHost(Deps deps);

  std::function<void(std::function<void()>)> run_task_;
  std::shared_ptr<MiniTimer> mini_;
  std::shared_ptr<NudgeWindow> nudge_;
  std::mutex order_;
  std::optional<std::uint64_t> applied_revision_;
};

}  // namespace tavo_app::windows
