#include "tavo_app/small_windows/nudge/engine.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "tavo_app/json/enum_texts.hpp"
#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/small_windows/nudge/host.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/prompts_part.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_core/calc/activity.hpp"
#include "tavo_core/calc/review_gaps.hpp"
#include "tavo_core/learned_projects.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::orchestrator::nudge {
namespace {

namespace cal = tavo_core::calc::calendar;

// Below a minute of idle time the user counts as active; from 15 minutes on the stretch of
// untracked work has ended.
constexpr double kActiveBelowSeconds = 60;
constexpr double kStretchEndsAtSeconds = 900;
// The end-of-day review waits until the user has left the computer for 3 minutes.
constexpr double kReviewIdleSeconds = 180;
constexpr std::int32_t kDismissAfterSeconds = 15;

// Clears the running mark of a check when the check ends, however it ends.
class CheckRunning {
 public:
  explicit CheckRunning(const state::AppState& state) : state_(state) {}
  ~CheckRunning() { state_.lock_prompts()->nudge_check_running = false; }
  CheckRunning(const CheckRunning&) = delete;
  CheckRunning& operator=(const CheckRunning&) = delete;

 private:
  const state::AppState& state_;
};

double idle_seconds(const state::AppState& state) {
  const auto& idle = state.services().idle;
  std::optional<double> seconds = idle ? idle->idle_seconds() : std::nullopt;
  return seconds.value_or(std::numeric_limits<double>::max());
}

// A failed read counts as a running timer where the caller would otherwise raise a nudge.
bool timer_running(const state::AppState& state, bool on_error) {
  auto running = state.store().running_entries();
  return running ? !running->empty() : on_error;
}

bool before(Instant now, const std::optional<Instant>& until) { return until && now < *until; }

// Whole seconds from `from` to `to`, as whole milliseconds divided by 1000.
std::int64_t whole_seconds_between(Instant from, Instant to) {
  const std::int64_t nanos = static_cast<std::int64_t>(to.nanos()) - static_cast<std::int64_t>(from.nanos());
  const std::int64_t millis = (to.unix_seconds() - from.unix_seconds()) * 1000 + nanos / 1'000'000;
  return millis / 1000;
}

std::int32_t threshold_minutes(const tavo_app::settings::NudgeSettings& settings) {
  return std::max(settings.threshold_minutes, std::int32_t{1});
}

bool pending_prompt_or_nudge(const state::PromptsPart& inner) {
  return inner.nudge || inner.recovery || inner.idle_recovery || inner.nudge_check_running;
}

state::OfferedNudge offered(ipc::NudgeRequest request) {
  state::OfferedNudge nudge{request.id, std::string(enum_text(request.kind))};
  nudge.request = std::move(request);
  return nudge;
}

std::vector<tavo_core::ActivitySample> samples_between(const state::AppState& state, Instant from, Instant to) {
  auto samples = state.store().activity_samples_between(from, to);
  return samples ? std::move(samples).value() : std::vector<tavo_core::ActivitySample>{};
}

}  // namespace

ipc::NudgeRequest new_nudge_request(ipc::NudgeKind kind, Instant untracked_start, Instant shown_at,
                                    std::optional<ipc::NudgeSuggestion> suggestion,
                                    std::optional<std::string> dominant_app_name,
                                    std::optional<ipc::ReviewSummary> review,
                                    std::optional<ipc::AISessionSummary> ai_session) {
  ipc::NudgeRequest request;
  request.id = timers::new_prompt_id();
  request.kind = kind;
  request.untracked_start = untracked_start;
  request.shown_at = shown_at;
  request.suggestion = std::move(suggestion);
  request.dominant_app_name = std::move(dominant_app_name);
  request.review = review;
  request.ai_session = std::move(ai_session);
  request.dismiss_after_seconds = kDismissAfterSeconds;
  request.surface = ipc::NudgeSurface::window;
  return request;
}

bool in_work_hours(const tavo_app::settings::NudgeSettings& settings, const cal::Calendar& calendar, Instant now) {
  if (!settings.work_hours_enabled) return true;
  const auto weekday = static_cast<std::int32_t>(cal::local_weekday(calendar, now));
  if (std::find(settings.workdays.begin(), settings.workdays.end(), weekday) == settings.workdays.end()) return false;
  const auto hour = static_cast<std::int32_t>(cal::to_local(calendar, now).hour());
  return settings.work_start_hour <= hour && hour < settings.work_end_hour;
}

std::string log_instant(Instant instant) {
  // The RFC 3339 form already shows the fraction only when there is one.
  std::string text = tavo_core::format_rfc3339_utc(instant);
  if (!text.empty() && text.back() == 'Z') text.pop_back();
  if (const auto t = text.find('T'); t != std::string::npos) text[t] = ' ';
  return text + " UTC";
}

void nudge_tick(const std::shared_ptr<state::AppState>& state, NudgeHost& host) {
  const Instant now = state->clock().utc_now();
  const double idle = idle_seconds(*state);
  // The mark is kept even when the store cannot tell: no timer is assumed then.
  const bool running = timer_running(*state, false);

  std::optional<Instant> mark;
  bool mark_flipped = false;
  {
    auto inner = state->lock_prompts();
    const bool had_mark = inner->untracked_since.has_value();
    if (idle >= kStretchEndsAtSeconds || running) {
      inner->untracked_since.reset();
    } else if (idle < kActiveBelowSeconds && !inner->untracked_since) {
      inner->untracked_since = now;
    }
    mark = inner->untracked_since;
    mark_flipped = had_mark != mark.has_value();
  }
  if (mark_flipped) state->request_snapshot(false);

  const tavo_app::settings::NudgeSettings settings = state->settings().nudge;
  const state::NudgeRuntime book = state->runtime().nudge;
  if (!settings.enabled || before(now, book.snoozed_until) || before(now, book.muted_until)) return;
  {
    auto inner = state->lock_prompts();
    if (running || pending_prompt_or_nudge(*inner)) return;
  }
  if (host.surfaces_exist(*state) && host.panel_in_use(*state)) return;

  const cal::Calendar calendar = state->services().calendar->read();
  const bool reviewed_today = book.last_review_date && cal::same_local_day(calendar, *book.last_review_date, now);
  const auto local_hour = static_cast<std::int32_t>(cal::to_local(calendar, now).hour());
  if (settings.end_of_day_enabled && !reviewed_today && idle >= kReviewIdleSeconds &&
      local_hour >= settings.end_of_day_hour) {
    state->lock_prompts()->nudge_check_running = true;
    const bool taken = host.spawn([state, idle, now] { check_end_of_day(*state, idle, now); });
    if (!taken) {
      state->lock_prompts()->nudge_check_running = false;
      tavo_core::log::warn(kLogTarget, "end-of-day check not started: the runtime took no task");
    }
    return;
  }

  if (!mark) return;
  if (std::int64_t{threshold_minutes(settings)} * 60 > whole_seconds_between(*mark, now)) return;
  if (!in_work_hours(settings, calendar, now)) return;
  // This stretch was nudged already.
  if (book.last_shown_at && !(*book.last_shown_at < *mark)) return;
  spawn_forgot_to_start(state, host, now, *mark);
}

void spawn_forgot_to_start(const std::shared_ptr<state::AppState>& state, NudgeHost& host, Instant now,
                           Instant working_since) {
  state->lock_prompts()->nudge_check_running = true;
  const bool taken = host.spawn([state, now, working_since] { check_forgot_to_start(*state, now, working_since); });
  if (!taken) {
    state->lock_prompts()->nudge_check_running = false;
    tavo_core::log::warn(kLogTarget, "forgot-to-start check not started: the runtime took no task");
  }
}

void check_forgot_to_start(const state::AppState& state, Instant now, Instant working_since) {
  CheckRunning running_mark(state);
  const cal::Calendar calendar = state.services().calendar->read();
  const Instant day_start = cal::local_day_start(calendar, now);
  auto day_floor = timers::local_day_range(state, now);
  const Instant floor = day_floor ? *day_floor : day_start;

  const auto samples = samples_between(state, working_since, now);
  const auto index = tavo_core::calc::activity_minutes(samples, day_start);
  const tavo_core::Span span{working_since, now};
  const auto app_name = tavo_core::calc::top_value_in_span(span, day_start, index.app_names);
  const auto app_identifier = tavo_core::calc::dominant_value_in_span(span, day_start, index.bundle_ids);

  const tavo_app::settings::NudgeSettings settings = state.settings().nudge;
  const state::NudgeRuntime book = state.runtime().nudge;
  tavo_core::ForgotToStartContext context;
  context.suppressed = tavo_core::SuppressedApps(book.suppressed_apps.begin(), book.suppressed_apps.end());
  context.threshold_seconds = static_cast<double>(threshold_minutes(settings)) * 60.0;
  context.current_app = app_name;
  context.now = now;
  context.untracked_since = working_since;
  context.last_shown_at = book.last_shown_at;
  context.snoozed_until = book.snoozed_until;
  context.muted_until = book.muted_until;
  context.within_working_time = in_work_hours(settings, calendar, now);
  if (!tavo_core::should_nudge(context)) return;

  // No nudge without a project to offer.
  auto suggestion = suggest_project(state, app_identifier);
  if (!suggestion) return;

  const Instant untracked_start = std::min(std::max(floor, working_since), now);
  if (timer_running(state, true)) return;

  bool stored = false;
  {
    auto inner = state.lock_prompts();
    // A nudge, a timer or a new stretch may have come while the store was read.
    if (!inner->nudge && inner->untracked_since == working_since) {
      inner->nudge = offered(new_nudge_request(ipc::NudgeKind::forgot_to_start, untracked_start, now,
                                               std::move(suggestion), app_name, std::nullopt, std::nullopt));
      stored = true;
    }
  }
  if (!stored) return;
  state.update_runtime([&](state::PersistedRuntime& runtime) { runtime.nudge.last_shown_at = now; });
  tavo_core::log::info(kLogTarget, "nudge: forgotToStart (untracked since {})", log_instant(untracked_start));
  state.request_snapshot(false);
}

void check_end_of_day(const state::AppState& state, double idle_seconds, Instant now) {
  CheckRunning running_mark(state);
  const cal::Calendar calendar = state.services().calendar->read();
  const Instant day_start = cal::local_day_start(calendar, now);
  auto entries = state.store().entries_between(day_start, now.plus_nanos(1'000'000).value_or(now));
  const auto samples = samples_between(state, day_start, now);
  const auto index = tavo_core::calc::activity_minutes(samples, day_start);

  // Running entries have no end yet and do not count as tracked here.
  std::vector<tavo_core::Span> spans;
  if (entries) {
    for (const auto& entry : *entries) {
      if (entry.start_time && entry.end_time && *entry.end_time > *entry.start_time) {
        spans.push_back(tavo_core::Span{*entry.start_time, *entry.end_time});
      }
    }
  }
  const auto untracked = tavo_core::calc::untracked_summary(spans, index, day_start, now);
  const std::int64_t minutes = untracked.minutes;

  const tavo_app::settings::NudgeSettings settings = state.settings().nudge;
  const state::NudgeRuntime book = state.runtime().nudge;
  const auto local_hour = static_cast<std::int32_t>(cal::to_local(calendar, now).hour());
  if (local_hour < settings.end_of_day_hour || idle_seconds < kReviewIdleSeconds ||
      minutes < std::int64_t{settings.end_of_day_min_untracked}) {
    return;
  }
  if (book.last_review_date && cal::same_local_day(calendar, *book.last_review_date, now)) return;
  if (timer_running(state, true)) return;

  ipc::ReviewSummary review;
  review.untracked_minutes = minutes;
  review.block_count = static_cast<std::int32_t>(std::min<std::int64_t>(untracked.blocks, std::numeric_limits<std::int32_t>::max()));
  bool stored = false;
  {
    auto inner = state.lock_prompts();
    if (!inner->nudge) {
      inner->nudge = offered(new_nudge_request(ipc::NudgeKind::end_of_day_review, now, now, std::nullopt,
                                               std::nullopt, review, std::nullopt));
      stored = true;
    }
  }
  if (!stored) return;
  state.update_runtime([&](state::PersistedRuntime& runtime) { runtime.nudge.last_review_date = now; });
  tavo_core::log::info(kLogTarget, "nudge: endOfDayReview ({} min untracked)", minutes);
  state.request_snapshot(false);
}

void nudge_day_start(const state::AppState& state, NudgeHost& host) {
  const Instant now = state.clock().utc_now();
  const tavo_app::settings::NudgeSettings settings = state.settings().nudge;
  const state::NudgeRuntime book = state.runtime().nudge;
  const cal::Calendar calendar = state.services().calendar->read();
  const bool running = timer_running(state, true);

  if (!settings.enabled) return;
  {
    auto inner = state.lock_prompts();
    if (running || pending_prompt_or_nudge(*inner)) return;
  }
  if (host.surfaces_exist(state) && host.panel_in_use(state)) return;
  if (!in_work_hours(settings, calendar, now)) return;
  if (before(now, book.muted_until) || before(now, book.snoozed_until)) return;
  if (book.last_day_start_date && cal::same_local_day(calendar, *book.last_day_start_date, now)) return;

  auto suggestion = suggest_project(state, std::nullopt);
  if (!suggestion) return;
  {
    auto inner = state.lock_prompts();
    if (inner->nudge) return;
    inner->untracked_since.reset();
    inner->nudge = offered(new_nudge_request(ipc::NudgeKind::day_start, now, now, std::move(suggestion), std::nullopt,
                                             std::nullopt, std::nullopt));
  }
  state.update_runtime([&](state::PersistedRuntime& runtime) {
    runtime.nudge.last_day_start_date = now;
    runtime.nudge.last_shown_at = now;
  });
  tavo_core::log::info(kLogTarget, "nudge: dayStart");
  state.request_snapshot(false);
}

std::optional<ipc::NudgeSuggestion> suggest_project(const state::AppState& state,
                                                    const std::optional<std::string>& app_identifier) {
  bool learn = false;
  std::vector<std::string> recent;
  tavo_core::AppProjectAssociations associations;
  learn = state.lock_settings()->settings.nudge.learn_app_projects;
  {
    auto inner = state.lock_runtime();
    recent = inner->runtime.recent_project_ids;
    associations = inner->runtime.app_project_associations;
  }
  if (learn && app_identifier) {
    if (auto learned = tavo_core::suggest_project_for_app(associations, *app_identifier, 0.6, 2)) {
      if (auto suggestion = suggestion_for_project(state, *learned)) return suggestion;
    }
  }
  // Only the most recent project: an older one would surprise more than no nudge.
  if (!recent.empty()) return suggestion_for_project(state, recent.front());
  return std::nullopt;
}

std::optional<ipc::NudgeSuggestion> suggestion_for_project(const state::AppState& state, std::string_view project_id) {
  auto project = state.store().get_project(project_id);
  if (!project || !*project) return std::nullopt;
  const tavo_core::Project& p = **project;
  if (!p.is_active || p.client_id.empty()) return std::nullopt;
  auto client = state.store().get_client(p.client_id);
  if (!client || !*client || !(*client)->is_active) return std::nullopt;

  ipc::NudgeSuggestion suggestion;
  suggestion.client_id = (*client)->id;
  suggestion.project_id = p.id;
  suggestion.project_name = p.name && !p.name->empty()
                                ? *p.name
                                : state.translate_with_args("nudgeNotification.fallbackProjectName");
  return suggestion;
}

}  // namespace tavo_app::orchestrator::nudge
