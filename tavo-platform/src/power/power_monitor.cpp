#include "tavo_platform/power/power_monitor.hpp"

#include <condition_variable>

#include <fmt/format.h>

#include "power/core.hpp"
#include "power/logind.hpp"
#include "tavo_core/log.hpp"
#include "stop_channel.hpp"
#include "tavo_core/named_thread.hpp"

namespace tavo_platform::power {
namespace {

using threads::StopChannel;

constexpr std::string_view kTarget = "tavo_platform::power";

std::string option_text(const std::optional<std::string>& text) {
  return text ? fmt::format("Some({:?})", *text) : std::string("None");
}

}  // namespace

void Core::enter(Entry entry, PowerSignalSource source) {
  std::lock_guard entry_lock(entry_mutex_);
  if (stopped_) return;
  const ClockSample now = sample();
  std::optional<PowerEvent> event;
  {
    std::lock_guard detect_lock(detect_mutex_);
    switch (entry) {
      case Entry::Check:
        if (auto finding = detect_gap(state_.last_sample, now)) event = state_.on_gap(*finding);
        break;
      case Entry::Sleep: event = state_.on_will_sleep(now, source); break;
      case Entry::Wake: event = state_.on_did_wake(now, source); break;
    }
  }
  if (!event) return;
  tavo_core::log::info(kTarget, "power event ev={}", debug_text(*event));
  if (subscriber_) subscriber_(*event);
}

void Core::check_clock() { enter(Entry::Check, PowerSignalSource::ClockGap); }
void Core::will_sleep(PowerSignalSource source) { enter(Entry::Sleep, source); }
void Core::did_wake(PowerSignalSource source) { enter(Entry::Wake, source); }

void clock_gap_loop(std::shared_ptr<threads::StopChannel> stop, std::chrono::milliseconds interval,
                    std::weak_ptr<Core> core) {
  while (!stop->wait_closed(interval)) {
    const auto entered = core.lock();
    if (!entered) return;
    entered->check_clock();
  }
}

void Core::set_stopped() {
  std::lock_guard entry_lock(entry_mutex_);
  stopped_ = true;
}

struct PowerMonitor::State {
  struct GapWorker {
    std::shared_ptr<threads::StopChannel> channel;
    tavo_core::NamedThread thread;
  };

  std::shared_ptr<Core> core;
  std::mutex worker_mutex;
  std::optional<GapWorker> worker;
  std::mutex notices_mutex;
  std::optional<MessageLoopThread> notices;
  PowerCapability capability;
};

std::string debug_text(const PowerCapability& capability) {
  return fmt::format(
      "PowerCapability {{ signal_source: {}, signal_detail: {}, gap_detection: {}, suspend_clock: {} }}",
      capability.signal_source ? fmt::format("Some({})", debug_name(*capability.signal_source)) : std::string("None"),
      option_text(capability.signal_detail), capability.gap_detection, capability.suspend_clock);
}

PowerMonitor PowerMonitor::start(Subscriber subscriber) { return start(std::move(subscriber), Options{}); }

PowerMonitor PowerMonitor::start(Subscriber subscriber, Options options) {
  auto state = std::make_unique<State>();
  state->core = std::make_shared<Core>(std::move(subscriber), options.wall, options.clocks);
  state->capability.suspend_clock = state->core->sample().asleep.has_value();
  state->core->check_clock();  // stores the first sample; reports nothing

  auto channel = std::make_shared<StopChannel>();
  auto thread = tavo_core::NamedThread::start(
      "tavo-clock-gap", [channel, interval = options.interval, weak = std::weak_ptr<Core>(state->core)] {
        clock_gap_loop(channel, interval, weak);
      });
  if (thread) {
    state->worker = State::GapWorker{channel, std::move(thread).value()};
    state->capability.gap_detection = true;
  } else {
    tavo_core::log::warn(kTarget, "clock-gap detector not started: {}", thread.error());
  }

  if (options.listen_to_logind) {
    auto notices = logind::start_notifications(state->core, options.logind_bus_address);
    if (notices) {
      state->notices.emplace(std::move(notices).value());
      state->capability.signal_source = PowerSignalSource::Logind;
    } else {
      state->capability.signal_detail = display_text(notices.error());
    }
  } else {
    state->capability.signal_detail = "system notices not asked for";
  }

  tavo_core::log::info(kTarget, "sleep/wake monitor started capability={}", debug_text(state->capability));
  return PowerMonitor(std::move(state));
}

PowerMonitor::PowerMonitor(std::unique_ptr<State> state) : state_(std::move(state)) {}
PowerMonitor::PowerMonitor(PowerMonitor&&) noexcept = default;
PowerMonitor& PowerMonitor::operator=(PowerMonitor&& other) noexcept {
  if (this != &other) {
    stop();
    state_ = std::move(other.state_);
  }
  return *this;
}
PowerMonitor::~PowerMonitor() { stop(); }

const PowerCapability& PowerMonitor::capability() const { return state_->capability; }

void PowerMonitor::check_clock() const { state_->core->check_clock(); }
void PowerMonitor::will_sleep(PowerSignalSource source) const { state_->core->will_sleep(source); }
void PowerMonitor::did_wake(PowerSignalSource source) const { state_->core->did_wake(source); }

void PowerMonitor::stop() {
  if (!state_) return;
  state_->core->set_stopped();
  std::optional<State::GapWorker> worker;
  {
    std::lock_guard lock(state_->worker_mutex);
    worker = std::exchange(state_->worker, std::nullopt);
  }
  if (worker) {
    worker->channel->close();
    worker->thread.join();
  }
  std::optional<MessageLoopThread> notices;
  {
    std::lock_guard lock(state_->notices_mutex);
    notices = std::exchange(state_->notices, std::nullopt);
  }
  if (notices) notices->stop();
}

}  // namespace tavo_platform::power
