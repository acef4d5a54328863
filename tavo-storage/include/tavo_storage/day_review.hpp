#pragma once
// The day review's records: for one calendar day, the untracked stretches and the entries that
// still need a decision, each as a proposal the user books, assigns, shortens or dismisses.
// The store builds the review (Store::day_review) and carries out one accepted proposal
// (Store::accept_day_proposals).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/learned_projects.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/records.hpp"
#include "tavo_storage/time_zone.hpp"

namespace tavo_storage {

enum class ProposalKind : std::uint8_t { Activity = 0, Gap = 1, Meeting = 2, AiSession = 3 };

enum class ProposalSource : std::uint8_t {
  PeluProject = 0,
  PeluClient = 1,
  AttendeeClient = 2,
  EarlierTitle = 3,
  EarlierAttendees = 4,
  LearnedApp = 5,
  DominantApp = 6,
  Neutral = 7,
  AiSession = 8,
};

// The JSON texts: "activity", "gap", "meeting", "aiSession"; "peluProject" ... "aiSession".
std::string_view text_of(ProposalKind kind);
std::string_view text_of(ProposalSource source);

struct DayProposal {
  std::string key;  // identifies the proposal within its day
  std::optional<std::string> project_id;
  std::optional<std::string> client_id;
  std::optional<std::string> project_name;
  std::optional<std::string> client_name;
  std::optional<std::string> description;
  std::optional<std::string> app_name;  // top application of an activity proposal
  std::optional<std::string> entry_id;  // the existing entry of a meeting or AI-session proposal
  tavo_core::Instant start;
  tavo_core::Instant end;
  bool invoiced = false;
  ProposalKind kind = ProposalKind::Gap;
  ProposalSource source = ProposalSource::Neutral;
};

struct MeetingSuggestion {
  std::string project_id;
  ProposalSource source = ProposalSource::Neutral;
};

struct DayReviewRequest {
  // By lower-cased entry id.
  std::map<std::string, MeetingSuggestion> meeting_suggestions;
  // The learned application-to-project counts, when the user has any.
  std::optional<tavo_core::AppProjectAssociations> learned;
  tavo_core::Instant day_start;
  tavo_core::Instant day_end;
  tavo_core::Instant now;
  bool capture_enabled = false;
};

struct DayReview {
  std::string day;  // the day key of the day start
  std::vector<DayProposal> proposals;  // by start, stable
  std::int64_t dismissed_count = 0;    // proposals left out because they were dismissed
};

// What accepting one proposal wrote: the created or changed entry and its change records.
struct AcceptedProposal {
  tavo_core::TimeEntry entry;
  std::vector<ChangeRecord> changes;
};

// The calendar date of the instant in the zone, "%Y-%m-%d".
std::string format_day_key(tavo_core::Instant instant, TimeZone zone);

}  // namespace tavo_storage
