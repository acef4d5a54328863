#include "tavo_platform/power/clock_gap.hpp"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "tavo_core/time.hpp"
#include "wall_time.hpp"

namespace tavo_platform::power {
namespace {

// Both bounds of the merge margins are inclusive, to the nanosecond.
constexpr std::int64_t kMarginSeconds = 12;
constexpr double kMargin = 12.0;
constexpr double kMinSleep = 5.0;
constexpr double kMinDrift = 5.0;
constexpr double kMinUnannouncedWake = 60.0;

double seconds_of(const ClockDuration& d) {
  return static_cast<double>(d.seconds) + static_cast<double>(d.nanos) / 1e9;
}

// later - earlier, in seconds, for readings that may go either way.
double difference(const ClockDuration& later, const ClockDuration& earlier) {
  const double whole = later.seconds >= earlier.seconds ? static_cast<double>(later.seconds - earlier.seconds)
                                                        : -static_cast<double>(earlier.seconds - later.seconds);
  return whole + (static_cast<double>(later.nanos) - static_cast<double>(earlier.nanos)) / 1e9;
}

tavo_core::Instant shifted(const tavo_core::Instant& at, std::int64_t seconds) {
  return at.plus_seconds(seconds).value_or(at);
}

std::optional<ClockDuration> read_clock(clockid_t id) {
  timespec ts{};
  if (::clock_gettime(id, &ts) != 0 || ts.tv_sec < 0) return std::nullopt;
  return ClockDuration{static_cast<std::uint64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

class SystemUptimeClocks final : public UptimeClocks {
 public:
  UptimeReading read() const override {
    const auto awake = read_clock(CLOCK_MONOTONIC);
    const auto boot = read_clock(CLOCK_BOOTTIME);
    if (awake && boot) {
      const std::uint64_t awake_ns = awake->seconds * 1'000'000'000ULL + awake->nanos;
      const std::uint64_t boot_ns = boot->seconds * 1'000'000'000ULL + boot->nanos;
      return {*awake, ClockDuration::from_nanos(boot_ns > awake_ns ? boot_ns - awake_ns : 0)};
    }
    static const auto base = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - base);
    return {ClockDuration::from_nanos(elapsed.count() > 0 ? static_cast<std::uint64_t>(elapsed.count()) : 0),
            std::nullopt};
  }
};

std::optional<GapFinding> wake(const tavo_core::Instant& to, double slept) {
  return WakeFinding{wall_time::minus_seconds(to, slept), to, slept};
}

}  // namespace

ClockDuration ClockDuration::from_nanos(std::uint64_t nanos) {
  return {nanos / 1'000'000'000ULL, static_cast<std::uint32_t>(nanos % 1'000'000'000ULL)};
}

std::shared_ptr<UptimeClocks> system_uptime_clocks() {
  static const auto clocks = std::make_shared<SystemUptimeClocks>();
  return clocks;
}

ClockSample ClockSample::take(const UptimeClocks& clocks, tavo_core::Instant wall) {
  const UptimeReading reading = clocks.read();
  return {reading.awake, reading.asleep, wall};
}

std::optional<GapFinding> detect_gap(std::optional<ClockSample>& last_sample, const ClockSample& sample) {
  const std::optional<ClockSample> previous = std::exchange(last_sample, sample);
  if (!previous) return std::nullopt;
  const double awake_delta = difference(sample.awake, previous->awake);
  const double wall_delta = wall_time::seconds_between(previous->wall, sample.wall);

  if (!previous->asleep || !sample.asleep) {
    // Without an asleep clock a sleep looks like the wall clock running ahead; only a long
    // one is taken for a sleep.
    const double drift = wall_delta - awake_delta;
    if (drift >= kMinUnannouncedWake) return wake(sample.wall, drift);
    if (std::fabs(drift) >= kMinDrift) return ClockChangeFinding{sample.wall, drift};
    return std::nullopt;
  }
  const double slept = difference(*sample.asleep, *previous->asleep);
  if (slept >= kMinSleep) return wake(sample.wall, slept);
  const double drift = wall_delta - awake_delta - std::max(slept, 0.0);
  if (std::fabs(drift) >= kMinDrift) return ClockChangeFinding{sample.wall, drift};
  return std::nullopt;
}

std::optional<PowerEvent> DetectState::on_gap(const GapFinding& finding) {
  if (const auto* change = std::get_if<ClockChangeFinding>(&finding)) {
    return ClockChanged{change->at, change->delta_seconds};
  }
  const auto& found = std::get<WakeFinding>(finding);
  tavo_core::Instant from = found.from;
  const tavo_core::Instant to = found.to;
  double slept = found.slept_seconds;

  const std::optional<PendingSleep> pending = std::exchange(pending_sleep, std::nullopt);
  if (pending) {
    // The announcement tells when the sleep began more precisely than the clocks' step.
    const double since_announcement = wall_time::seconds_between(pending->announced_at, to);
    if (slept <= since_announcement && since_announcement <= slept + kMargin) slept = since_announcement;
    from = wall_time::minus_seconds(to, slept);
  } else if (last_wake && from <= shifted(last_wake->to, kMarginSeconds) &&
             to >= shifted(last_wake->from, -kMarginSeconds) && slept <= last_wake->slept_seconds + kMargin) {
    return std::nullopt;  // the system's resume notice reported this sleep already
  }
  last_wake = LastWake{slept, from, to, WakeOrigin::ClockGap};
  return DidWake{to, slept, PowerSignalSource::ClockGap};
}

std::optional<PowerEvent> DetectState::on_will_sleep(const ClockSample& sample, PowerSignalSource source) {
  if (pending_sleep && pending_sleep->announced_at <= sample.wall &&
      pending_sleep->announced_at >= shifted(sample.wall, -kMarginSeconds)) {
    return std::nullopt;  // a repeated announcement
  }
  PendingSleep next;
  next.announced_at = sample.wall;
  if (sample.asleep) {
    next.baseline_valid = true;
    next.baseline_asleep_seconds = seconds_of(*sample.asleep);
    if (last_sample && last_sample->asleep) {
      next.baseline_asleep_seconds = std::min(next.baseline_asleep_seconds, seconds_of(*last_sample->asleep));
    }
  }
  // The detector may find a wake before the system's late suspend notice of the same sleep.
  next.suppressed = last_wake && last_wake->origin == WakeOrigin::ClockGap && sample.wall >= last_wake->to &&
                    sample.wall <= shifted(last_wake->to, kMarginSeconds);
  pending_sleep = next;
  if (next.suppressed) return std::nullopt;
  return WillSleep{sample.wall, source};
}

std::optional<PowerEvent> DetectState::on_did_wake(const ClockSample& sample, PowerSignalSource source) {
  const std::optional<PendingSleep> pending = std::exchange(pending_sleep, std::nullopt);
  if (!pending) return std::nullopt;
  const double by_wall = std::max(wall_time::seconds_between(pending->announced_at, sample.wall), 0.0);
  const double by_asleep = pending->baseline_valid && sample.asleep
                               ? std::max(seconds_of(*sample.asleep) - pending->baseline_asleep_seconds, 0.0)
                               : 0.0;
  const double slept = by_asleep >= kMinSleep ? std::max(by_wall, by_asleep) : by_wall;
  if (pending->suppressed && slept < kMinSleep) return std::nullopt;
  last_wake = LastWake{slept, wall_time::minus_seconds(sample.wall, slept), sample.wall, WakeOrigin::OsNotification};
  return DidWake{sample.wall, slept, source};
}

std::string_view debug_name(PowerSignalSource source) {
  switch (source) {
    case PowerSignalSource::Logind: return "Logind";
    case PowerSignalSource::WindowsPowerBroadcast: return "WindowsPowerBroadcast";
    case PowerSignalSource::MacWorkspace: return "MacWorkspace";
    case PowerSignalSource::ClockGap: return "ClockGap";
    case PowerSignalSource::Manual: return "Manual";
  }
  return "Manual";
}

std::string debug_text(const PowerEvent& event) {
  if (const auto* sleep = std::get_if<WillSleep>(&event)) {
    return fmt::format("WillSleep {{ at: {}, source: {} }}", tavo_core::format_rfc3339_utc(sleep->at),
                       debug_name(sleep->source));
  }
  if (const auto* woke = std::get_if<DidWake>(&event)) {
    return fmt::format("DidWake {{ at: {}, slept_seconds: {}, source: {} }}", tavo_core::format_rfc3339_utc(woke->at),
                       woke->slept_seconds, debug_name(woke->source));
  }
  const auto& change = std::get<ClockChanged>(event);
  return fmt::format("ClockChanged {{ at: {}, delta_seconds: {} }}", tavo_core::format_rfc3339_utc(change.at),
                     change.delta_seconds);
}

}  // namespace tavo_platform::power
