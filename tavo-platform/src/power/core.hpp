#pragma once
// The monitor's shared core, entered by the clock-gap thread, the logind thread and the
// thread that starts the monitor. The entry lock is held for a whole entry operation, the
// subscriber's call included, so events go out one at a time; the detection lock only while
// the state is read and changed, always inside the entry lock.

#include <chrono>
#include <memory>
#include <mutex>

#include "stop_channel.hpp"
#include "tavo_platform/power/power_monitor.hpp"

namespace tavo_platform::power {

class Core {
 public:
  Core(PowerMonitor::Subscriber subscriber, std::shared_ptr<WallClock> wall, std::shared_ptr<UptimeClocks> clocks)
      : subscriber_(std::move(subscriber)), wall_(std::move(wall)), clocks_(std::move(clocks)) {}

  void check_clock();
  void will_sleep(PowerSignalSource source);
  void did_wake(PowerSignalSource source);
  // Waits for a delivery in progress; afterwards no entry operation delivers anything.
  void set_stopped();

  ClockSample sample() const { return ClockSample::take(*clocks_, wall_->now()); }

 private:
  enum class Entry { Check, Sleep, Wake };
  void enter(Entry entry, PowerSignalSource source);

  PowerMonitor::Subscriber subscriber_;
  std::shared_ptr<WallClock> wall_;
  std::shared_ptr<UptimeClocks> clocks_;
  std::mutex entry_mutex_;
  bool stopped_ = false;  // under the entry lock
  std::mutex detect_mutex_;
  DetectState state_;  // under the detection lock
};

// The body of "tavo-clock-gap": a clock check each time `interval` passes without the channel
// closing; ends when it closes or the core is gone. Holds the core weakly, so that the
// monitor's end is never held up by this thread.
void clock_gap_loop(std::shared_ptr<threads::StopChannel> stop, std::chrono::milliseconds interval,
                    std::weak_ptr<Core> core);

}  // namespace tavo_platform::power
