#include "tavo_app/commands/review.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "commands/wrappers.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/services/suite_services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::commands::review {

namespace {

namespace cal = tavo_core::calc::calendar;
using tavo_storage::ProposalKind;
using tavo_storage::ProposalSource;

constexpr std::int32_t kOldestOffset = -36500;

ipc::ProposalKind kind_view(ProposalKind kind) {
  switch (kind) {
    case ProposalKind::Activity: return ipc::ProposalKind::activity;
    case ProposalKind::Gap: return ipc::ProposalKind::gap;
    case ProposalKind::Meeting: return ipc::ProposalKind::meeting;
    case ProposalKind::AiSession: return ipc::ProposalKind::ai_session;
  }
  return ipc::ProposalKind::gap;
}

std::string_view kind_name(ProposalKind kind) {
  switch (kind) {
    case ProposalKind::Activity: return "Activity";
    case ProposalKind::Gap: return "Gap";
    case ProposalKind::Meeting: return "Meeting";
    case ProposalKind::AiSession: return "AiSession";
  }
  return "Gap";
}

ipc::ProposalSource source_view(ProposalSource source) {
  switch (source) {
    case ProposalSource::PeluProject: return ipc::ProposalSource::pelu_project;
    case ProposalSource::PeluClient: return ipc::ProposalSource::pelu_client;
    case ProposalSource::AttendeeClient: return ipc::ProposalSource::attendee_client;
    case ProposalSource::EarlierTitle: return ipc::ProposalSource::earlier_title;
    case ProposalSource::EarlierAttendees: return ipc::ProposalSource::earlier_attendees;
    case ProposalSource::LearnedApp: return ipc::ProposalSource::learned_app;
    case ProposalSource::DominantApp: return ipc::ProposalSource::dominant_app;
    case ProposalSource::Neutral: return ipc::ProposalSource::neutral;
    case ProposalSource::AiSession: return ipc::ProposalSource::ai_session;
  }
  return ipc::ProposalSource::neutral;
}

bool same_key(std::string_view a, std::string_view b) {
  return tavo_core::unicode::ascii_lower(a) == tavo_core::unicode::ascii_lower(b);
}

// The bounds of the reviewed day: from its local midnight to the next one (23 or 25 hours on
// the days the clocks change).
struct ReviewDay {
  std::int32_t offset = 0;  // after clamping
  tavo_core::Instant start;
  tavo_core::Instant end;
  tavo_core::Instant now;
};

ReviewDay review_day(const state::AppState& state, std::int32_t day_offset) {
  ReviewDay day;
  day.now = state.clock().utc_now();
  const cal::Calendar calendar = state.services().calendar->read();
  day.offset = std::clamp(day_offset, kOldestOffset, 0);
  const cal::LocalDateTime midnight{cal::to_local(calendar, day.now).date, 0, 0};
  const tavo_core::Instant today = cal::local_to_utc(calendar, midnight);
  const tavo_core::Instant target = cal::add_in_zone(calendar, cal::CalendarUnit::day, day.offset, today);
  const tavo_core::Span bounds = cal::period_bounds(calendar, cal::CalendarUnit::day, target);
  day.start = bounds.start;
  day.end = bounds.end;
  return day;
}

// The front end's review of the day, `durationMinutes` filled.
ipc::DayReview day_review_view(const ReviewDay& day, const tavo_storage::DayReview& review, bool capture_enabled) {
  ipc::DayReview view;
  view.day_offset = day.offset;
  view.day_start = day.start;
  view.day = review.day;
  view.dismissed_count = static_cast<std::int32_t>(review.dismissed_count);
  view.capture_enabled = capture_enabled;
  view.proposals.reserve(review.proposals.size());
  for (const auto& p : review.proposals) {
    const std::int64_t seconds = p.end.unix_seconds() - p.start.unix_seconds() - (p.end.nanos() < p.start.nanos());
    view.proposals.push_back(ipc::DayProposal{p.key, kind_view(p.kind), source_view(p.source), p.start, p.end,
                                              std::max<std::int64_t>(0, seconds / 60), p.project_id, p.client_id,
                                              p.project_name, p.client_name, p.description, p.app_name, p.entry_id,
                                              p.invoiced});
  }
  return view;
}

// 1 to 160 characters, each an ASCII letter, digit, '-' or '_'.
bool is_valid_proposal_key(std::string_view key) {
  if (key.empty() || key.size() > 160) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// The matcher's suggestions for the entries, by lower-cased entry id (the store's lookup).
struct MeetingTable {
  std::map<std::string, tavo_storage::MeetingSuggestion> by_entry;
  std::vector<tavo_core::Project> projects;  // all projects, as listed for the matcher
};

tavo_storage::StoreResult<MeetingTable> load_meeting_proposals(const state::AppState& state, const SuiteAccess& suite,
                                                              const std::vector<tavo_core::TimeEntry>& to_match) {
  const auto& store = state.store();
  TAVO_ASSIGN_OR_RETURN(auto clients, store.list_clients());
  TAVO_ASSIGN_OR_RETURN(auto projects, store.list_projects());
  TAVO_ASSIGN_OR_RETURN(auto entries, store.list_entries());
  std::optional<std::filesystem::path> container;
  if (suite.link) container = suite.link->container;
  MeetingTable table;
  for (auto& match : suite.meetings.meeting_proposals(container, clients, projects, entries, to_match)) {
    table.by_entry.emplace(tavo_core::unicode::to_lower(match.entry_id),
                           tavo_storage::MeetingSuggestion{std::move(match.project_id), match.source});
  }
  table.projects = std::move(projects);
  return table;
}

struct BuiltReview {
  ReviewDay day;
  bool capture_enabled = false;
  tavo_storage::DayReview review;
  std::vector<tavo_core::Project> projects;
};

tavo_storage::StoreResult<BuiltReview> build_day_review(const state::AppState& state, const SuiteAccess& suite,
                                                        std::int32_t day_offset) {
  BuiltReview built;
  built.day = review_day(state, day_offset);
  std::optional<tavo_core::AppProjectAssociations> learned;
  bool learn = false;
  {
    auto inner = state.lock_settings();
    built.capture_enabled = inner->settings.activity_capture_enabled;
    learn = inner->settings.nudge.learn_app_projects;
  }
  if (learn) learned = state.lock_runtime()->runtime.app_project_associations;
  TAVO_ASSIGN_OR_RETURN(auto unassigned, state.store().unassigned_entries());
  std::erase_if(unassigned, [&](const tavo_core::TimeEntry& entry) {
    return !entry.start_time || *entry.start_time < built.day.start || !(*entry.start_time < built.day.end);
  });
  TAVO_ASSIGN_OR_RETURN(auto meetings, load_meeting_proposals(state, suite, unassigned));

  tavo_storage::DayReviewRequest request;
  request.meeting_suggestions = std::move(meetings.by_entry);
  request.learned = std::move(learned);
  request.day_start = built.day.start;
  request.day_end = built.day.end;
  request.now = built.day.now;
  request.capture_enabled = built.capture_enabled;
  TAVO_ASSIGN_OR_RETURN(built.review, state.store().day_review(request));
  built.projects = std::move(meetings.projects);
  return built;
}

ipc::DayReview view_of(const BuiltReview& built) { return day_review_view(built.day, built.review, built.capture_enabled); }

// The suite engagement that a booked entry's project stands for, as its `for` edges point.
std::optional<std::string> engagement_of(const std::vector<tavo_core::Project>& projects,
                                         const std::optional<std::string>& project_id) {
  if (!project_id) return std::nullopt;
  const auto found = std::find_if(projects.begin(), projects.end(),
                                  [&](const tavo_core::Project& p) { return same_key(p.id, *project_id); });
  if (found == projects.end()) return std::nullopt;
  return found->zg_engagement_id;
}

// Without the suite sync's matcher nothing places a meeting: the review then holds the day's
// own proposals and no meeting ones.
class NoSuiteMeetings final : public services::suite::MeetingMatcher {
 public:
  std::vector<services::suite::MeetingMatch> meeting_proposals(const std::optional<std::filesystem::path>&,
                                                               const std::vector<tavo_core::Client>&,
                                                               const std::vector<tavo_core::Project>&,
                                                               const std::vector<tavo_core::TimeEntry>&,
                                                               const std::vector<tavo_core::TimeEntry>&) const override {
    return {};
  }
};

// The matcher and the suite link of the call, held while the call runs.
struct SuiteHold {
  std::shared_ptr<const services::suite::MeetingMatcher> meetings;
  std::optional<services::SuiteServices> suite;
  SuiteAccess access() const {
    static const NoSuiteMeetings none;
    return SuiteAccess{meetings ? *meetings : none, suite ? &*suite : nullptr};
  }
};
SuiteHold suite_of(const CommandEnv& env, const state::AppState& state) { return {env.meetings, state.suite()}; }

constexpr auto kGetDayReview = wrap::command(wrap::answer<ipc::DayReview>, wrap::state,
                                             wrap::arg<std::int32_t>("dayOffset"));
Outcome body_get_day_review(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kGetDayReview));
  auto& [state, day_offset] = args;
  auto review = get_day_review(*state, suite_of(env, *state).access(), day_offset);
  if (!review) return wrap::rejection(state->store_error_text(review.error()));
  return kGetDayReview.reply(*review);
}

constexpr auto kSetDayProposalDismissed = wrap::command(wrap::answer<ipc::DayReview>, wrap::state,
                                                        wrap::arg<std::int32_t>("dayOffset"),
                                                        wrap::arg<std::string>("key"), wrap::arg<bool>("dismissed"));
Outcome body_set_day_proposal_dismissed(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kSetDayProposalDismissed));
  auto& [state, day_offset, key, dismissed] = args;
  TAVO_ASSIGN_OR_RETURN(auto review, set_day_proposal_dismissed(*state, suite_of(env, *state).access(),
                                                                day_offset, key, dismissed));
  return kSetDayProposalDismissed.reply(review);
}

constexpr auto kAcceptDayProposals = wrap::command(wrap::answer<ipc::ProposalAcceptResult>, wrap::state,
                                                   wrap::arg<std::int32_t>("dayOffset"),
                                                   wrap::arg<std::vector<ipc::ProposalChoice>>("choices"));
Outcome body_accept_day_proposals(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kAcceptDayProposals));
  auto& [state, day_offset, choices] = args;
  TAVO_ASSIGN_OR_RETURN(auto outcome,
                        accept_day_proposals(*state, suite_of(env, *state).access(), day_offset, choices));
  return kAcceptDayProposals.reply(outcome);
}

constexpr auto kGetMeetingProposals = wrap::command(wrap::answer<std::vector<ipc::MeetingProposal>>, wrap::state);
Outcome body_get_meeting_proposals(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kGetMeetingProposals));
  TAVO_ASSIGN_OR_RETURN(auto proposals,
                        get_meeting_proposals(*std::get<0>(args), suite_of(env, *std::get<0>(args)).access()));
  return kGetMeetingProposals.reply(proposals);
}

using enum Executor;

constexpr CommandRow kRows[] = {
    {"accept_day_proposals", sync, kMain, kAcceptDayProposals.signature(), body_accept_day_proposals},
    {"get_day_review", sync, kMain, kGetDayReview.signature(), body_get_day_review},
    {"get_meeting_proposals", sync, kMain, kGetMeetingProposals.signature(), body_get_meeting_proposals},
    {"set_day_proposal_dismissed", sync, kMain, kSetDayProposalDismissed.signature(), body_set_day_proposal_dismissed},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }



tavo_storage::StoreResult<ipc::DayReview> get_day_review(const state::AppState& state, const SuiteAccess& suite,
                                                         std::int32_t day_offset) {
  TAVO_ASSIGN_OR_RETURN(auto built, build_day_review(state, suite, day_offset));
  return view_of(built);
}

CommandResult<ipc::DayReview> set_day_proposal_dismissed(const state::AppState& state, const SuiteAccess& suite,
                                                         std::int32_t day_offset, const std::string& key,
                                                         bool dismissed) {
  const auto& store = state.store();
  if (!is_valid_proposal_key(key)) {
    return tavo_core::err(state.store_error_text(tavo_storage::ValidationError::missing_field("Proposal")));
  }
  const ReviewDay day = review_day(state, day_offset);
  const std::string day_key = tavo_storage::format_day_key(day.start, store.time_zone());
  if (auto written = store.set_day_proposal_dismissed(day_key, key, dismissed, day.now); !written) {
    return tavo_core::err(state.store_error_text(written.error()));
  }
  auto built = build_day_review(state, suite, day_offset);
  if (!built) return tavo_core::err(state.store_error_text(built.error()));
  return view_of(*built);
}

CommandResult<ipc::ProposalAcceptResult> accept_day_proposals(const state::AppState& state, const SuiteAccess& suite,
                                                              std::int32_t day_offset,
                                                              const std::vector<ipc::ProposalChoice>& choices) {
  const auto& store = state.store();
  auto before = build_day_review(state, suite, day_offset);
  if (!before) return tavo_core::err(state.store_error_text(before.error()));
  const std::string default_description = state.translate_with_args("timeline.backfill.suggestion");

  ipc::ProposalAcceptResult outcome;
  std::set<std::string> booked_keys;
  for (const auto& choice : choices) {
    const auto& proposals = before->review.proposals;
    const auto found = is_valid_proposal_key(choice.key)
                           ? std::find_if(proposals.begin(), proposals.end(),
                                          [&](const tavo_storage::DayProposal& p) { return same_key(p.key, choice.key); })
                           : proposals.end();
    if (found == proposals.end()) {
      ++outcome.skipped;
      continue;
    }
    tavo_storage::DayProposal proposal = *found;
    // An AI session keeps the project its session gave it.
    if (choice.project_id && is_valid_proposal_key(*choice.project_id) && proposal.kind != ProposalKind::AiSession) {
      proposal.project_id = choice.project_id;
    }
    auto booked = store.accept_day_proposals(proposal, default_description, state.clock().utc_now());
    if (!booked) {
      const auto* validation = booked.error().validation();
      if (validation && validation->kind == tavo_storage::ValidationError::Kind::MissingField) {
        ++outcome.skipped;
        continue;
      }
      ++outcome.failed;
      if (!outcome.error) outcome.error = state.store_error_text(booked.error());
      continue;
    }
    ++outcome.accepted;
    booked_keys.insert(tavo_core::unicode::ascii_lower(proposal.key));
    orchestrator::dispatch_webhooks(state, booked->changes);
    if (suite.link && suite.link->entries) {
      auto aligned =
          suite.link->entries->align_for_edges(booked->entry.id, engagement_of(before->projects, booked->entry.project_id));
      if (!aligned) {
        tavo_core::log::warn(kLogTarget, "day review: suite edges of {} not aligned: {}", booked->entry.id, aligned.error());
      }
    }
    tavo_core::log::info(kLogTarget, "day review: accepted {} {}", kind_name(proposal.kind), proposal.key);
  }
  if (outcome.accepted > 0) state.request_snapshot(true);

  auto after = build_day_review(state, suite, day_offset);
  if (after) {
    outcome.review = view_of(*after);
    return outcome;
  }
  if (outcome.accepted == 0) return tavo_core::err(state.store_error_text(after.error()));
  // The bookings are committed: the answer says so, with the review as it was before them
  // less what was booked, and the failed rebuild is only logged.
  tavo_core::log::error(kLogTarget, "day review not rebuilt after {} booking(s): {}", outcome.accepted,
                        after.error().message());
  std::erase_if(before->review.proposals, [&](const tavo_storage::DayProposal& p) {
    return booked_keys.contains(tavo_core::unicode::ascii_lower(p.key));
  });
  outcome.review = view_of(*before);
  return outcome;
}

CommandResult<std::vector<ipc::MeetingProposal>> get_meeting_proposals(const state::AppState& state,
                                                                      const SuiteAccess& suite) {
  auto entries = state.store().unassigned_entries();
  if (!entries) return tavo_core::err(state.store_error_text(entries.error()));
  auto table = load_meeting_proposals(state, suite, *entries);
  if (!table) return tavo_core::err(state.store_error_text(table.error()));
  std::vector<ipc::MeetingProposal> proposals;
  for (const auto& entry : *entries) {
    const auto found = table->by_entry.find(tavo_core::unicode::to_lower(entry.id));
    if (found == table->by_entry.end()) continue;
    proposals.push_back(ipc::MeetingProposal{entry.id, found->second.project_id, source_view(found->second.source)});
  }
  return proposals;
}

}  // namespace tavo_app::commands::review
