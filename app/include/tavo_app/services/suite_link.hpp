#pragma once
// What the entry and review commands reach of the suite sync: its entry handle and the meeting
// matcher that suggests projects for entries made from meetings. The suite sync's owner
// implements both; they reach the commands through services::SuiteServices.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/day_review.hpp"

namespace tavo_app::services::suite {

// The running suite sync as the entry commands use it. Any thread.
class SuiteEntrySync {
 public:
  virtual ~SuiteEntrySync() = default;
  // The title of the invoice that the reference names; none when the suite store has none.
  virtual std::optional<std::string> invoice_title_for_ref(std::string_view invoice_ref) const = 0;
  // Points the entry's "for" edges at the engagement (none: at nothing).
  virtual tavo_core::Result<void, std::string> align_for_edges(std::string_view entry_id,
                                                               const std::optional<std::string>& engagement_ref) const = 0;
  // Removes the entries' nodes, events and edges from the suite store, then schedules a full
  // uplift; the sync logs its own failures.
  virtual void remove_entries_and_reuplift(const std::vector<std::string>& entry_ids) const = 0;
};

// One project suggested for an entry without a project.
struct MeetingMatch {
  std::string entry_id;
  std::string project_id;
  tavo_storage::ProposalSource source = tavo_storage::ProposalSource::Neutral;
};

// The meeting matcher of the suite sync. Any thread; it reads the suite store (when a
// container is given) and never fails: an entry it cannot place has no match.
class MeetingMatcher {
 public:
  virtual ~MeetingMatcher() = default;
  virtual std::vector<MeetingMatch> meeting_proposals(const std::optional<std::filesystem::path>& container,
                                                      const std::vector<tavo_core::Client>& clients,
                                                      const std::vector<tavo_core::Project>& projects,
                                                      const std::vector<tavo_core::TimeEntry>& entries,
                                                      const std::vector<tavo_core::TimeEntry>& to_match) const = 0;
};

}  // namespace tavo_app::services::suite
