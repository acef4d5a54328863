#pragma once
// The nudges' host for tests: checks wait in a queue until the test runs them (so the test sees
// the running mark and can change the world in between), and the windows are switches.

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "tavo_app/small_windows/nudge/host.hpp"

namespace tavo_app::testing {

class QueuedNudgeHost final : public orchestrator::nudge::NudgeHost {
 public:
  bool spawn(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (refuse_tasks) return false;
    tasks_.push_back(std::move(task));
    return true;
  }
  // Runs the queued checks in order; how many ran.
  int run_checks() {
    int ran = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return ran;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      ++ran;
    }
  }
  std::size_t queued() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

  bool surfaces_exist(const state::AppState&) const override { return surfaces; }
  bool panel_in_use(const state::AppState&) const override { return in_use; }
  tavo_core::Result<void, std::string> open_day_review(const state::AppState&) override {
    ++reviews_opened;
    if (review_fails) return tavo_core::err(std::string("no display"));
    return {};
  }
  void show_panel(const state::AppState&) override { ++panels_shown; }

  bool refuse_tasks = false;
  bool surfaces = true;
  bool in_use = false;
  bool review_fails = false;
  int reviews_opened = 0;
  int panels_shown = 0;

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace tavo_app::testing
