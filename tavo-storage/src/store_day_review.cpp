// The day review built from the store's rows and the day's activity, and the acceptance of one
// proposal.

#include <algorithm>
#include <array>

#include <date/date.h>
#include <date/tz.h>

#include "entry_tx.hpp"
#include "ops/rows.hpp"
#include "tavo_core/calc/activity.hpp"
#include "tavo_core/calc/review_gaps.hpp"
#include "tavo_core/enum_count.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/day_review.hpp"
#include "tavo_storage/store.hpp"
#include "tx_support.hpp"

namespace tavo_storage {

namespace {

using tavo_core::Instant;
namespace calc = tavo_core::calc;

// A learned project needs 60 % of the application's uses and at least two of them.
constexpr double kLearnedMinimumShare = 0.6;
constexpr std::int64_t kLearnedMinimumCount = 2;

constexpr std::array<std::string_view, 4> kKindTexts = {"activity", "gap", "meeting", "aiSession"};
constexpr std::array<std::string_view, 9> kSourceTexts = {"peluProject",      "peluClient", "attendeeClient",
                                                          "earlierTitle",     "earlierAttendees", "learnedApp",
                                                          "dominantApp",      "neutral",    "aiSession"};
static_assert(tavo_core::one_entry_per_value<ProposalKind>(kKindTexts));
static_assert(tavo_core::one_entry_per_value<ProposalSource>(kSourceTexts));

struct Lookup {
  const tavo_core::Project* project = nullptr;
  const tavo_core::Client* client = nullptr;
};

class Catalog {
 public:
  Catalog(std::vector<tavo_core::Project> projects, std::vector<tavo_core::Client> clients)
      : projects_(std::move(projects)), clients_(std::move(clients)) {}

  Lookup find(std::string_view project_id) const {
    Lookup match;
    for (const auto& p : projects_) {
      if (tx::same_id(p.id, project_id)) {
        match.project = &p;
        break;
      }
    }
    if (!match.project || match.project->client_id.empty()) return match;
    for (const auto& c : clients_) {
      if (tx::same_id(c.id, match.project->client_id)) {
        match.client = &c;
        break;
      }
    }
    return match;
  }

  // An active project whose client exists and is active.
  Lookup usable(std::string_view project_id) const {
    Lookup match = find(project_id);
    if (!match.project || !match.project->is_active || !match.client || !match.client->is_active) return Lookup{};
    return match;
  }

 private:
  std::vector<tavo_core::Project> projects_;
  std::vector<tavo_core::Client> clients_;
};

void fill_project(DayProposal& proposal, const Lookup& match) {
  if (!match.project) return;
  proposal.project_id = match.project->id;
  proposal.project_name = match.project->name;
  if (match.client) {
    proposal.client_id = match.client->id;
    proposal.client_name = match.client->name;
  }
}

std::optional<calc::ReviewProposalSpan> span_of(const tavo_core::TimeEntry& entry, Instant day_start, Instant day_end,
                                                Instant now) {
  if (!entry.start_time) return std::nullopt;
  const Instant start = std::max(*entry.start_time, day_start);
  Instant end = entry.is_running || !entry.end_time ? now : *entry.end_time;
  end = std::min(end, day_end);
  if (!(start < end)) return std::nullopt;
  return calc::ReviewProposalSpan{start, end, false};
}

DayProposal entry_proposal(ProposalKind kind, const tavo_core::TimeEntry& entry, Instant end) {
  DayProposal proposal;
  proposal.kind = kind;
  proposal.start = *entry.start_time;
  proposal.end = end;
  proposal.entry_id = entry.id;
  proposal.description = entry.entry_description;
  proposal.invoiced = tavo_core::is_invoiced(entry);
  proposal.key = calc::review_proposal_key(static_cast<std::uint8_t>(kind), entry.id, proposal.start);
  return proposal;
}

}  // namespace

std::string_view text_of(ProposalKind kind) { return kKindTexts[static_cast<std::size_t>(kind)]; }
std::string_view text_of(ProposalSource source) { return kSourceTexts[static_cast<std::size_t>(source)]; }

std::string format_day_key(Instant instant, TimeZone zone) {
  const auto utc = date::sys_seconds{std::chrono::seconds{instant.unix_seconds()}};
  const auto local = date::make_zoned(zone, utc).get_local_time();
  return date::format("%Y-%m-%d", date::floor<date::days>(local));
}

StoreResult<DayReview> Store::day_review(const DayReviewRequest& request) const {
  const Instant day_start = request.day_start;
  const Instant day_end = request.day_end;
  const Instant now = request.now;
  DayReview review;
  review.day = format_day_key(day_start, time_zone());

  TAVO_ASSIGN_OR_RETURN(auto projects, list_projects());
  TAVO_ASSIGN_OR_RETURN(auto clients, list_clients());
  const Catalog catalog(std::move(projects), std::move(clients));
  TAVO_ASSIGN_OR_RETURN(const auto entries, entries_of_day(day_start, day_end, now));

  std::vector<tavo_core::Span> spans;
  for (const auto& entry : entries) {
    if (auto span = span_of(entry, day_start, day_end, now)) spans.push_back(tavo_core::Span{span->start, span->end});
  }

  calc::ActivityIndex index;
  if (request.capture_enabled) {
    TAVO_ASSIGN_OR_RETURN(const auto samples, activity_samples_between(day_start, day_end));
    index = calc::activity_minutes(samples, day_start);
  }

  std::vector<DayProposal> proposals;
  for (const auto& stretch : calc::review_gaps(spans, index, day_start, day_end, now)) {
    DayProposal proposal;
    proposal.start = stretch.start;
    proposal.end = stretch.end;
    if (!stretch.has_activity) {
      proposal.kind = ProposalKind::Gap;
    } else {
      proposal.kind = ProposalKind::Activity;
      const tavo_core::Span span{stretch.start, stretch.end};
      const auto top = calc::top_value_in_span(span, day_start, index.app_names);
      Lookup learned;
      if (request.learned) {
        if (auto dominant = calc::dominant_value_in_span(span, day_start, index.bundle_ids)) {
          if (auto suggested = tavo_core::suggest_project_for_app(*request.learned, *dominant, kLearnedMinimumShare,
                                                                  kLearnedMinimumCount)) {
            learned = catalog.usable(*suggested);
          }
        }
      }
      proposal.source = learned.project ? ProposalSource::LearnedApp
                        : top           ? ProposalSource::DominantApp
                                        : ProposalSource::Neutral;
      proposal.app_name = top;
      proposal.description = top;
      fill_project(proposal, learned);
    }
    proposal.key = calc::review_proposal_key(static_cast<std::uint8_t>(proposal.kind), std::nullopt, proposal.start);
    proposals.push_back(std::move(proposal));
  }

  TAVO_ASSIGN_OR_RETURN(const auto unassigned, unassigned_entries());
  for (const auto& entry : unassigned) {
    if (!entry.start_time || !entry.end_time) continue;
    if (*entry.start_time < day_start || !(*entry.start_time < day_end)) continue;
    DayProposal proposal = entry_proposal(ProposalKind::Meeting, entry, *entry.end_time);
    const auto suggestion = request.meeting_suggestions.find(tavo_core::unicode::to_lower(entry.id));
    if (suggestion != request.meeting_suggestions.end()) {
      const Lookup match = catalog.usable(suggestion->second.project_id);
      if (match.project) {
        proposal.source = suggestion->second.source;
        fill_project(proposal, match);
      }
    }
    proposals.push_back(std::move(proposal));
  }

  TAVO_ASSIGN_OR_RETURN(const auto open_reviews, open_ai_reviews_of_day(day_start, day_end));
  for (const auto& open : open_reviews) {
    const auto& entry = open.entry;
    if (!entry.start_time || !entry.end_time) continue;
    const bool active_end_inside =
        open.active_end && *entry.start_time < *open.active_end && *open.active_end < *entry.end_time;
    DayProposal proposal = entry_proposal(ProposalKind::AiSession, entry, active_end_inside ? *open.active_end : *entry.end_time);
    proposal.source = ProposalSource::AiSession;
    if (entry.project_id) fill_project(proposal, catalog.find(*entry.project_id));
    proposals.push_back(std::move(proposal));
  }

  TAVO_ASSIGN_OR_RETURN(const auto dismissed, dismissed_proposal_keys(review.day));
  const auto before = static_cast<std::int64_t>(proposals.size());
  std::erase_if(proposals, [&](const DayProposal& p) { return dismissed.count(tavo_core::unicode::to_lower(p.key)) > 0; });
  review.dismissed_count = before - static_cast<std::int64_t>(proposals.size());
  std::stable_sort(proposals.begin(), proposals.end(),
                   [](const DayProposal& a, const DayProposal& b) { return a.start < b.start; });
  review.proposals = std::move(proposals);
  return review;
}

StoreResult<AcceptedProposal> Store::accept_day_proposals(const DayProposal& proposal,
                                                          const std::string& default_description, Instant now) const {
  const bool has_project = proposal.project_id && !proposal.project_id->empty();
  switch (proposal.kind) {
    case ProposalKind::Activity:
    case ProposalKind::Gap: {
      if (!has_project) return tavo_core::err(StoreError(ValidationError::missing_field("Project")));
      std::optional<tavo_core::Project> project;
      {
        auto connection = lock_connection();
        TAVO_ASSIGN_OR_RETURN(project, ops::get_project(*connection, *proposal.project_id));
      }
      if (!project || project->client_id.empty()) {
        return tavo_core::err(StoreError(TimeEntryError::Kind::ClientOrProjectNotFound));
      }
      ManualEntryInput input;
      input.client_id = project->client_id;
      input.project_id = project->id;
      const bool own_description =
          proposal.description && !tavo_core::unicode::trim(*proposal.description).empty();
      input.description = own_description ? *proposal.description : default_description;
      input.start_time = proposal.start;
      input.end_time = proposal.end;
      TAVO_ASSIGN_OR_RETURN(auto created, create_entry(input, now));
      return AcceptedProposal{std::move(created.entry.entry), std::move(created.changes)};
    }
    case ProposalKind::Meeting: {
      if (!has_project) return tavo_core::err(StoreError(ValidationError::missing_field("Project")));
      if (!proposal.entry_id) return tavo_core::err(StoreError(TimeEntryError::Kind::NotFound));
      {
        auto connection = lock_connection();
        TAVO_ASSIGN_OR_RETURN(const auto entry, ops::get_entry(*connection, *proposal.entry_id));
        if (!entry) return tavo_core::err(StoreError(TimeEntryError::Kind::NotFound));
        if (tavo_core::is_invoiced(*entry)) return tavo_core::err(StoreError::invoiced_locked());
      }
      TAVO_ASSIGN_OR_RETURN(auto assigned, assign_entry(*proposal.entry_id, *proposal.project_id, now));
      return AcceptedProposal{std::move(assigned.entry.entry), std::move(assigned.changes)};
    }
    case ProposalKind::AiSession: {
      if (!proposal.entry_id) return tavo_core::err(StoreError(TimeEntryError::Kind::NotFound));
      TAVO_ASSIGN_OR_RETURN(auto trimmed,
                            db::deliver(*this,
                                        accept_day_proposals_tx(*this, suite_container(), *proposal.entry_id,
                                                                proposal.end, time_zone(), now),
                                        {ChangeArea::TimeEntries}));
      TAVO_ASSIGN_OR_RETURN(auto entry, get_entry(trimmed.entry_id));
      if (!entry) return tavo_core::err(StoreError(TimeEntryError::Kind::NotFound));
      return AcceptedProposal{std::move(*entry), std::move(trimmed.changes)};
    }
  }
  return tavo_core::err(StoreError(TimeEntryError::Kind::NotFound));
}

}  // namespace tavo_storage
