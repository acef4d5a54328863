#pragma once
// What the commands reach of the suite sync: its handle, once the service start has set it up
// over a resolved suite container, and the meeting matcher that suggests projects for entries
// made from meetings. The suite sync's owner implements both.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/once/set_once.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/day_review.hpp"

namespace tavo_app::services::suite {

// The running suite sync as the entry commands use it. Any thread; neither call fails towards
// the caller (the sync logs its own failures).
class SuiteEntrySync {
 public:
  virtual ~SuiteEntrySync() = default;
  // Removes the entries' nodes, events and edges from the suite store, then schedules a full
  // uplift.
  virtual void remove_entries_and_reuplift(const std::vector<std::string>& entry_ids) = 0;
  // Points the entry's `for` edges at the target reference (none: at nothing).
  virtual void align_for_edges(std::string_view entry_id, const std::optional<std::string>& target) = 0;
};

// The suite link: the resolved container and the sync's handle.
struct SuiteLink {
  std::filesystem::path container;
  bool default_container = false;
  std::shared_ptr<SuiteEntrySync> sync;
};

// Filled once, by the service start, when the suite sync runs; empty means no suite store.
using SuiteLinkCell = once::SetOnce<SuiteLink>;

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
