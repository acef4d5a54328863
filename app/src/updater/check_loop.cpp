#include "tavo_app/updater/check_loop.hpp"

#include "tavo_core/log.hpp"

namespace tavo_app::services::updater::in_app {

namespace {

constexpr std::string_view kLogTarget = "tavo_app::services::updater::in_app";

void record_success(CheckLoopHost& host, LoopSchedule& schedule, std::optional<std::string> available) {
  if (host.set_available(std::move(available))) host.request_snapshot();
  const auto checked_at = host.now();
  host.store_last_check(checked_at);
  schedule.next_check = checked_at.plus_seconds(86'400);
}

}  // namespace

bool wake(CheckLoopHost& host, LoopSchedule& schedule) {
  const auto inputs = host.inputs();
  if (!inputs) return false;
  const auto now = host.now();
  if (!check_due(inputs->automatic_check, now, schedule.started_at, inputs->last_update_check_at, schedule.next_check))
    return true;
  if (inputs->channel != UpdateChannel::in_app) {
    schedule.next_check = now.plus_seconds(86'400);
    return true;
  }
  auto outcome = host.check();
  switch (outcome.kind) {
    case CheckOutcome::Kind::failed:
      tavo_core::log::warn(kLogTarget, "update check failed: {}", outcome.error);
      schedule.next_check = host.now().plus_seconds(3'600);
      break;
    case CheckOutcome::Kind::up_to_date:
      tavo_core::log::debug(kLogTarget, "update check: up to date");
      record_success(host, schedule, std::nullopt);
      break;
    case CheckOutcome::Kind::update:
      tavo_core::log::info(kLogTarget, "update check: Tavo {} is available (running {})", outcome.version,
                           outcome.current_version);
      record_success(host, schedule, std::move(outcome.version));
      break;
  }
  return true;
}

}  // namespace tavo_app::services::updater::in_app
