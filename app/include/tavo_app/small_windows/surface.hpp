#pragma once
// What the pages of the mini timer and of the nudge card ask of their windows: readiness,
// their content's size and the pill's pointer gestures. The windows implement it once they
// exist; the slot below stands for them from the start, so the command table can hold it
// before the set-up made the windows.
//
// Threads: every method may be called from any thread (the commands' executor); none waits
// for the main thread, where the window work is posted.

#include <memory>
#include <optional>
#include <string>

#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/runtime/set_once.hpp"

namespace tavo_app::surface {

class SmallWindows {
 public:
  virtual ~SmallWindows() = default;
  // The pill's display state, stored as delivered.
  virtual ipc::MiniTimerView mini_timer_ready() = 0;
  virtual void mini_timer_report_size(double width, double height) = 0;
  virtual void mini_timer_reset_position() = 0;
  virtual void mini_timer_pointer(ipc::MiniPointerPhase phase, double dx, double dy) = 0;
  virtual void nudge_ready() = 0;
  virtual void nudge_report_height(const std::string& nudge_id, double height) = 0;
};

// Forwards to the windows once they are attached; before that every report is dropped and
// the pill's state is the idle one.
class SmallWindowsSlot final : public SmallWindows {
 public:
  // The first attach wins.
  bool attach(std::shared_ptr<SmallWindows> windows) { return target_.set(std::move(windows)); }

  ipc::MiniTimerView mini_timer_ready() override {
    auto* t = target_.get();
    return t ? (*t)->mini_timer_ready() : ipc::MiniTimerView{};
  }
  void mini_timer_report_size(double width, double height) override {
    if (auto* t = target_.get()) (*t)->mini_timer_report_size(width, height);
  }
  void mini_timer_reset_position() override {
    if (auto* t = target_.get()) (*t)->mini_timer_reset_position();
  }
  void mini_timer_pointer(ipc::MiniPointerPhase phase, double dx, double dy) override {
    if (auto* t = target_.get()) (*t)->mini_timer_pointer(phase, dx, dy);
  }
  void nudge_ready() override {
    if (auto* t = target_.get()) (*t)->nudge_ready();
  }
  void nudge_report_height(const std::string& nudge_id, double height) override {
    if (auto* t = target_.get()) (*t)->nudge_report_height(nudge_id, height);
  }

 private:
  once::SetOnce<std::shared_ptr<SmallWindows>> target_;
};

}  // namespace tavo_app::surface
