#include "tavo_app/agents/app_agent_host.hpp"

#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/small_windows/nudge/answers.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/calc/activity.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/name_match.hpp"
#include "tavo_core/calc/review_gaps.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::services::agents {

namespace {

namespace name_match = tavo_core::calc::name_match;
using StatePtr = std::shared_ptr<const state::AppState>;

// The name of the first client whose id equals the project's, ids compared ignoring ASCII case.
std::string client_name_of(const tavo_core::Project& project, const std::vector<tavo_core::Client>& clients) {
  if (project.client_id.empty()) return {};
  const std::string wanted = tavo_core::unicode::ascii_lower(project.client_id);
  for (const auto& client : clients) {
    if (tavo_core::unicode::ascii_lower(client.id) == wanted) return client.name.value_or("");
  }
  return {};
}

// Runs the timer work on the blocking pool while the calling agent thread waits; none when the
// runtime has stopped.
template <class F>
std::optional<runtime::JoinResult<std::invoke_result_t<F&>>> on_blocking_pool(const state::AppState& state, F work) {
  auto rt = state.host().runtime.lock();
  if (!rt) return std::nullopt;
  return rt->run_blocking(std::move(work));
}

}  // namespace

tavo_agents::AgentSettings AppAgentHost::agent_settings() {
  auto state = state_.lock();
  if (!state) return {};
  return state->settings().agents;
}

bool AppAgentHost::may_track() {
  auto state = state_.lock();
  if (!state) return true;
  return !state->install_gate().lock()->installing;
}

std::optional<tavo_agents::ResolvedProject> AppAgentHost::resolve_project(const std::string& reference) {
  auto state = state_.lock();
  if (!state) return std::nullopt;
  auto projects = state->store().active_projects(std::nullopt);
  if (!projects) return std::nullopt;
  auto clients = state->store().list_clients();
  if (!clients) return std::nullopt;
  std::vector<name_match::CandidateWithClient> candidates;
  candidates.reserve(projects->size());
  for (const auto& project : *projects) {
    candidates.push_back({project.id, project.name.value_or(""), client_name_of(project, *clients)});
  }
  auto match = name_match::resolve_session_project(reference, candidates);
  auto* found = std::get_if<name_match::ProjectMatch::Found>(&match.result);
  if (!found) return std::nullopt;
  return tavo_agents::ResolvedProject{found->id, found->name};
}

std::vector<tavo_agents::RunningEntryRef> AppAgentHost::running_entries() {
  auto state = state_.lock();
  if (!state) return {};
  auto running = state->store().running_entries();
  if (!running) return {};
  std::vector<tavo_agents::RunningEntryRef> refs;
  refs.reserve(running->size());
  for (const auto& entry : *running) refs.push_back({entry.id, entry.project_id});
  return refs;
}

tavo_core::Result<std::string, std::string> AppAgentHost::start_timer(const std::string& project_id,
                                                                      const std::string& label) {
  auto state = state_.lock();
  if (!state) return tavo_core::err(std::string(kShuttingDown));
  orchestrator::timers::TimerStartParams params;
  params.project_id = project_id;
  params.description = label;
  params.mode = orchestrator::timers::StartMode::parallel;
  params.backdate_to_untracked = false;
  params.label_fallback = false;
  params.source = orchestrator::timers::StartSource::deepLink;
  auto done = on_blocking_pool(*state, [state, params = std::move(params)]() mutable {
    return orchestrator::timers::start_timer(*state, std::move(params));
  });
  if (!done) return tavo_core::err(std::string(kShuttingDown));
  if (!*done) return tavo_core::err(done->error().message());
  return std::move(done->value());
}

std::optional<tavo_agents::FinalizedEntry> AppAgentHost::finalize_entry(const std::string& entry_id,
                                                                        const std::optional<tavo_core::Instant>& end) {
  auto state = state_.lock();
  if (!state) return std::nullopt;
  auto done = on_blocking_pool(
      *state, [state, entry_id, end] { return orchestrator::timers::finalize_agent_entry(*state, entry_id, end); });
  if (!done || !*done) return std::nullopt;
  return std::move(done->value());
}

std::uint64_t AppAgentHost::desktop_active_minutes(const tavo_core::Instant& start, const tavo_core::Instant& end) {
  auto state = state_.lock();
  if (!state) return 0;
  if (!state->settings().activity_capture_enabled) return 0;
  auto samples = state->store().activity_samples_between(start, end);
  std::vector<tavo_core::ActivitySample> none;
  const auto& seen = samples ? *samples : none;
  const tavo_core::Instant day_start =
      tavo_core::calc::calendar::local_day_start(state->services().calendar->read(), start);
  const auto index = tavo_core::calc::activity_minutes(seen, day_start);
  const std::int64_t minutes = tavo_core::calc::active_minutes_in_span(index, start, end, day_start);
  return minutes > 0 ? static_cast<std::uint64_t>(minutes) : 0;
}

void AppAgentHost::offer_session_review(const tavo_agents::FinishedAgentSession& session) {
  auto state = state_.lock();
  if (!state) return;
  orchestrator::nudge::AiSessionRecord record;
  record.entry_id = session.entry_id;
  record.client_id = session.client_id;
  record.project_id = session.project_id;
  record.project_name = session.project_name;
  record.wallclock_minutes = session.wallclock_minutes;
  record.active_minutes = session.active_minutes;
  record.start = session.start;
  record.end = session.end;
  orchestrator::nudge::nudge_ai_session(*state, record);
}

void AppAgentHost::apply_session_title(const std::string& entry_id, const std::string& title) {
  auto state = state_.lock();
  if (!state) return;
  auto entry = state->store().get_entry(entry_id);
  if (!entry || !*entry) return;
  tavo_core::TimeEntry copy = std::move(**entry);
  copy.entry_description = title;
  auto saved = state->store().stop_entry(copy, state->clock().utc_now());
  if (!saved) {
    tavo_core::log::warn(kLogTarget, "agent summary not applied: {}", saved.error().message());
    return;
  }
  orchestrator::dispatch_webhooks(*state, saved->changes);
  state->request_snapshot(true);
}

void AppAgentHost::request_snapshot() {
  if (auto state = state_.lock()) state->request_snapshot(true);
}

}  // namespace tavo_app::services::agents
