// The orchestrator start after the surfaces, and the loops of its periodic workers.

#include "tavo_app/orchestrator/start.hpp"

#include <utility>

#include "tavo_app/process/config.hpp"
#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/orchestrator/backup.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/services/autostart.hpp"
#include "tavo_app/services/platform.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/prompts_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/process/variant.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::orchestrator {
namespace {

using std::chrono::seconds;

void not_here(std::string_view what) {
  tavo_core::log::info(kStartLogTarget, "{}: not part of this program yet", what);
}

// Starts the thread, which the services keep until they end; a failure is logged when asked.
void start_worker(const state::AppState& state, const StartParts& parts, const std::string& name,
                  std::function<void()> body, bool log_failure) {
  auto thread = parts.spawn_thread ? parts.spawn_thread(name, std::move(body))
                                   : tavo_core::NamedThread::start(name, std::move(body));
  if (thread) {
    state.services().worker_stop.own(std::move(*thread));
  } else if (log_failure) {
    tavo_core::log::error(kStartLogTarget, "{}: {}", name, thread.error());
  }
}

void start_capture(const state::AppState& state) {
  const auto& capture = state.services().capture;
  if (!capture) return;
  capture->set_capture_titles(state.settings().activity_capture_titles);
  if (!state.settings().activity_capture_enabled) return;
  if (auto started = capture->start(); !started) {
    tavo_core::log::warn(kStartLogTarget, "activity capture: {}", started.error());
  }
}

}  // namespace

StartParts program_start_parts() {
  StartParts parts;
  parts.show_message = [](const state::AppState& state, std::string_view title_key, std::string_view message_key,
                          std::vector<std::string> args) {
    state.host().alerts->show_message(state, title_key, message_key, std::move(args));
  };
  parts.start_power_watch = [](tavo_platform::power::PowerMonitor::Subscriber subscriber) {
    return services::start_power_watch(std::move(subscriber));
  };
  parts.spawn_thread = [](std::string name, std::function<void()> body) {
    return tavo_core::NamedThread::start(std::move(name), std::move(body));
  };
  parts.sync_autostart = [](const state::AppState& state) {
    // A test build leaves the user's launch-at-login entry alone.
    if (variant::is_test_build()) return;
    // File work, so off the main thread; the entry is named after the program, as the
    // launch-at-login facility writes it.
    auto thread = tavo_core::NamedThread::start("tavo-autostart", [] {
      if (auto config = context::make_config()) services::autostart::repair_run_entry_quoting(config->executable_name);
    });
    if (thread) state.services().worker_stop.own(std::move(*thread));
  };
  return parts;
}

void run_periodic_worker(PeriodicWorker worker, const std::function<void(const state::AppState&)>& tick) {
  if (worker.run_first) {
    auto state = worker.state.lock();
    if (!state) return;
    tick(*state);
  }
  // The pause runs from the end of one tick, so a slow tick shifts the later ones.
  while (!worker.stop->wait_for(worker.interval)) {
    auto state = worker.state.lock();
    if (!state) return;
    tick(*state);
  }
}

std::chrono::milliseconds minute_wait(tavo_core::Instant now) {
  const std::int64_t seconds_of_minute = ((now.unix_seconds() % 60) + 60) % 60;
  const std::int64_t elapsed = seconds_of_minute * 1000 + now.nanos() / 1'000'000;
  return std::chrono::milliseconds(60'150 - elapsed);
}

void run_minute_ticker(std::weak_ptr<state::AppState> weak, std::shared_ptr<services::StopSignal> stop) {
  for (;;) {
    std::chrono::milliseconds wait{60'150};
    if (auto state = weak.lock()) {
      wait = minute_wait(state->clock().utc_now());
    } else {
      return;
    }
    if (stop->wait_for(wait)) return;
    auto state = weak.lock();
    if (!state) return;
    state->request_snapshot(false);
  }
}

void start(const std::shared_ptr<state::AppState>& state, const StartParts& parts) {
  timers::show_pending_recovery_prompt(*state);
  if (state->lock_prompts()->idle_recovery) state->host().alerts->ask_idle_recovery(*state);

  if (const auto& kept = state->services().store_recovery_path) {
    if (parts.show_message) {
      parts.show_message(*state, "store.recovered.title", "store.recovered.message", {kept->string()});
    } else {
      not_here("unreadable-store notice (the path is kept in state.json)");
    }
  }
  if (parts.sync_autostart) {
    parts.sync_autostart(*state);
  } else {
    not_here("launch-at-login sync");
  }

  start_capture(*state);

  const std::weak_ptr<state::AppState> weak = state;
  if (parts.start_power_watch) {
    auto watch = parts.start_power_watch(power_event_handler(weak, parts.nudge_day_start));
    tavo_core::log::info(kStartLogTarget, "sleep/wake monitor: {}", watch->capability_text());
    state->services().power_monitor->set(std::move(watch));
  }

  const auto stop = state->services().worker_stop.signal();
  start_worker(*state, parts, "tavo-heartbeat", [weak, stop] {
    run_periodic_worker({seconds(30), weak, false, stop}, timers::heartbeat_tick);
  }, true);
  if (parts.nudge_tick) {
    start_worker(*state, parts, "tavo-nudge", [weak, stop, tick = parts.nudge_tick] {
      run_periodic_worker({seconds(60), weak, true, stop}, tick);
    }, true);
  } else {
    not_here("tavo-nudge (nudges)");
  }
  start_worker(*state, parts, "tavo-idle", [weak, stop] {
    run_periodic_worker({seconds(60), weak, false, stop}, timers::idle_tick);
  }, true);
  start_worker(*state, parts, "tavo-backup", [weak, stop] {
    run_periodic_worker({seconds(backup::kCheckIntervalSeconds), weak, true, stop},
                        [](const state::AppState& s) { (void)backup::run_auto_backup(s); });
  }, true);
  start_worker(*state, parts, "tavo-minute", [weak, stop] { run_minute_ticker(weak, stop); }, false);
  start_worker(*state, parts, "tavo-reminder", [weak, stop, notify = parts.notify] {
    reminder::reminder_worker(weak, stop, notify);
  }, false);
  // The open work read once now, so that the reports page's first report scans no table.
  start_worker(*state, parts, "tavo-report-rows", [rows = state->services().report_rows, store = state->store()] {
    if (auto read = rows->refresh(store); !read) {
      tavo_core::log::warn(kStartLogTarget, "report rows: {}", read.error().message());
    }
  }, true);

  state->request_snapshot(false);
}

}  // namespace tavo_app::orchestrator
