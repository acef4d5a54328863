#include "tavo_app/small_windows/nudge/answers.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "tavo_app/ipc/diagnostic.hpp"
#include "tavo_app/json/enum_texts.hpp"
#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/small_windows/nudge/engine.hpp"
#include "tavo_app/small_windows/nudge/host.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/prompts_part.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/learned_projects.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/bookkeeping_inputs.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::orchestrator::nudge {
namespace {

namespace cal = tavo_core::calc::calendar;
using tavo_core::Date;

// The third ignored nudge naming an application is the last one it causes.
constexpr std::int64_t kIgnoreLimit = 3;
constexpr std::string_view kStartFailedKey = "timer.error.startFailed";

ipc::NudgeKind kind_of(const state::OfferedNudge& nudge) {
  if (nudge.request) return nudge.request->kind;
  return enum_from_text<ipc::NudgeKind>(nudge.kind).value_or(ipc::NudgeKind::forgot_to_start);
}

// The session start plus whole minutes; none when the instant cannot be formed.
std::optional<Instant> minutes_after(Instant start, std::int64_t minutes) {
  const std::int64_t kept = std::max<std::int64_t>(minutes, 0);
  if (kept > std::numeric_limits<std::int64_t>::max() / 60) return std::nullopt;
  return start.plus_seconds(kept * 60);
}

bool settles_review(NudgeAction action) {
  return action == NudgeAction::track || action == NudgeAction::bookActive || action == NudgeAction::bookWallclock ||
         action == NudgeAction::discard;
}

// The first three kinds: the main offer, the day review, a mute; everything else snoozes.
AnswerResult answer_plain(const state::AppState& state, NudgeHost& host, const state::OfferedNudge& nudge,
                          ipc::NudgeKind kind, NudgeAction action) {
  switch (action) {
    case NudgeAction::track:
      if (kind == ipc::NudgeKind::end_of_day_review) {
        open_day_review(state, host);
        return {};
      }
      return track_from_nudge(state, nudge);
    case NudgeAction::muteToday:
      mute_for_today(state);
      return {};
    case NudgeAction::review:
      open_day_review(state, host);
      return {};
    default:
      snooze(state, nudge);
      return {};
  }
}

// The AI session review: book, keep, discard or look at the day; anything else leaves it open.
AnswerResult answer_ai_session(const state::AppState& state, NudgeHost& host, const state::OfferedNudge& nudge,
                               NudgeAction action) {
  switch (action) {
    case NudgeAction::track: {
      const bool no_choice = !nudge.ai_session || !choice_available(*nudge.ai_session);
      return book_ai_session(state, nudge, no_choice);
    }
    case NudgeAction::bookActive:
      return book_ai_session(state, nudge, false);
    case NudgeAction::discard:
      return discard_ai_session(state, nudge);
    case NudgeAction::review:
      open_day_review(state, host);
      return {};
    default:
      return {};
  }
}

}  // namespace

AnswerResult answer_nudge(const state::AppState& state, NudgeHost& host, std::string_view nudge_id,
                          NudgeAction action) {
  std::optional<state::OfferedNudge> taken;
  {
    auto inner = state.lock_prompts();
    if (inner->nudge && inner->nudge->id == nudge_id) {
      taken = std::move(inner->nudge);
      inner->nudge.reset();
    }
  }
  if (!taken) {
    tavo_core::log::info(kLogTarget, "stale nudge answer ignored ({})", nudge_id);
    return {};
  }
  const ipc::NudgeKind kind = kind_of(*taken);
  tavo_core::log::info(kLogTarget, "nudge {} ({}): {}", taken->id, diagnostic(kind), diagnostic(action));

  AnswerResult outcome = kind == ipc::NudgeKind::ai_session ? answer_ai_session(state, host, *taken, action)
                                                            : answer_plain(state, host, *taken, kind, action);

  if (kind == ipc::NudgeKind::ai_session && settles_review(action) && outcome && taken->ai_session) {
    if (auto closed = state.store().delete_open_ai_review(taken->ai_session->entry_id); !closed) {
      tavo_core::log::warn(kLogTarget, "AI session review not closed: {}", closed.error().message());
    }
  }
  state.request_snapshot(false);
  return outcome;
}

AnswerResult track_from_nudge(const state::AppState& state, const state::OfferedNudge& nudge) {
  state.lock_prompts()->untracked_since.reset();
  if (!nudge.request || !nudge.request->suggestion) return {};
  const ipc::NudgeRequest& request = *nudge.request;

  timers::TimerStartParams params;
  params.project_id = request.suggestion->project_id;
  params.description = request.dominant_app_name ? *request.dominant_app_name : request.suggestion->project_name;
  params.start_at = request.untracked_start;
  params.mode = timers::StartMode::replace;
  params.source = timers::StartSource::nudge;
  auto started = timers::start_timer(state, std::move(params));
  if (started) return {};
  timers::report_timer_error(state, kStartFailedKey, started.error());
  return tavo_core::err(state.translate_with_args(kStartFailedKey, {started.error()}));
}

void open_day_review(const state::AppState& state, NudgeHost& host) {
  if (!host.surfaces_exist(state)) return;
  if (auto opened = host.open_day_review(state); !opened) {
    tavo_core::log::warn(kLogTarget, "day review: main window failed ({}), opening the panel", opened.error());
    host.show_panel(state);
  }
}

AnswerResult book_ai_session(const state::AppState& state, const state::OfferedNudge& nudge, bool keep_wallclock) {
  if (!nudge.ai_session || keep_wallclock) return {};
  const AiSessionRecord& session = *nudge.ai_session;
  const auto end = minutes_after(session.start, session.active_minutes);
  if (!end) return {};

  auto entry = state.store().get_entry(session.entry_id);
  // A store that cannot be read leaves the question open: closing it would drop the session's
  // review without the booking the user chose.
  if (!entry) {
    tavo_core::log::error(kLogTarget, "AI session book failed: {}", entry.error().message());
    return tavo_core::err(state.store_error_text(entry.error()));
  }
  // The entry is gone already: there is nothing left to book.
  if (!*entry) return {};

  tavo_core::TimeEntry copy = **entry;
  copy.end_time = *end;
  auto stopped = state.store().stop_entry(copy, state.clock().utc_now());
  if (!stopped) {
    tavo_core::log::error(kLogTarget, "AI session book failed: {}", stopped.error().message());
    return tavo_core::err(state.store_error_text(stopped.error()));
  }
  dispatch_webhooks(state, stopped->changes);
  state.request_snapshot(true);
  return {};
}

AnswerResult discard_ai_session(const state::AppState& state, const state::OfferedNudge& nudge) {
  if (!nudge.ai_session) return {};
  auto deleted = state.store().delete_entry(nudge.ai_session->entry_id, false);
  if (!deleted) {
    tavo_core::log::error(kLogTarget, "AI session discard failed: {}", deleted.error().message());
    return tavo_core::err(state.store_error_text(deleted.error()));
  }
  dispatch_webhooks(state, *deleted);
  state.request_snapshot(true);
  return {};
}

void mute_for_today(const state::AppState& state) {
  const Instant now = state.clock().utc_now();
  const cal::Calendar calendar = state.services().calendar->read();
  // The midnight that ends today's local date. Counting 24 hours from now instead would mute
  // nothing at all shortly after midnight on the day the clocks go back, and all of tomorrow
  // late on the evening before they go forward.
  const Date today = cal::to_local(calendar, now).date;
  const cal::LocalDateTime midnight{today.plus_days(1).value_or(today), 0, 0};
  const Instant until = cal::local_to_utc(calendar, midnight);
  state.update_runtime([&](state::PersistedRuntime& runtime) { runtime.nudge.muted_until = until; });
}

void snooze(const state::AppState& state, const state::OfferedNudge& nudge) {
  const std::int32_t minutes = std::max(state.settings().nudge.snooze_minutes, std::int32_t{1});
  const Instant now = state.clock().utc_now();
  std::optional<std::string> app_name;
  if (nudge.request) app_name = nudge.request->dominant_app_name;
  state.update_runtime([&](state::PersistedRuntime& runtime) {
    auto& book = runtime.nudge;
    tavo_core::SuppressedApps suppressed(book.suppressed_apps.begin(), book.suppressed_apps.end());
    tavo_core::record_ignore(app_name, book.ignore_counts, suppressed, kIgnoreLimit);
    book.suppressed_apps.assign(suppressed.begin(), suppressed.end());
    book.snoozed_until = now.plus_seconds(std::int64_t{minutes} * 60).value_or(now);
  });
}

void nudge_ai_session(const state::AppState& state, const AiSessionRecord& record) {
  const Instant now = state.clock().utc_now();
  const bool choice = choice_available(record);

  tavo_storage::OpenAiReview review;
  review.entry_id = record.entry_id;
  if (choice) review.active_end = minutes_after(record.start, record.active_minutes);
  review.active_minutes = record.active_minutes;
  review.wallclock_minutes = record.wallclock_minutes;
  if (auto remembered = state.store().upsert_open_ai_review(review, now); !remembered) {
    tavo_core::log::warn(kLogTarget, "AI session review not remembered: {}", remembered.error().message());
  }

  ipc::AISessionSummary summary;
  summary.entry_id = record.entry_id;
  summary.client_id = record.client_id;
  summary.project_id = record.project_id;
  summary.project_name = record.project_name;
  summary.start = record.start;
  summary.end = record.end;
  summary.wallclock_minutes = record.wallclock_minutes;
  summary.active_minutes = record.active_minutes;
  summary.choice_available = choice;
  ipc::NudgeSuggestion suggestion{record.client_id, record.project_id, record.project_name};

  ipc::NudgeRequest request = new_nudge_request(ipc::NudgeKind::ai_session, record.start, now, std::move(suggestion),
                                                std::nullopt, std::nullopt, std::move(summary));
  {
    auto inner = state.lock_prompts();
    state::OfferedNudge nudge{request.id, std::string(enum_text(ipc::NudgeKind::ai_session))};
    nudge.request = std::move(request);
    nudge.ai_session = record;
    inner->nudge = std::move(nudge);
  }
  tavo_core::log::info(kLogTarget, "nudge: aiSession");
  state.request_snapshot(false);
}

void show_session_nudge(const std::weak_ptr<state::AppState>& state, const AiSessionRecord& record) {
  if (auto alive = state.lock()) nudge_ai_session(*alive, record);
}

}  // namespace tavo_app::orchestrator::nudge
