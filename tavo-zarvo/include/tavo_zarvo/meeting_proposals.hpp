#pragma once
// Projects proposed for entries without one, above all the entries the meetings application
// hands over ("pelu-" ids): from the meeting's engagement, the entry's client, the
// organisations of the meeting's contacts and attendees, and earlier meeting entries with the
// same title or the same attendees. Nothing is written.
//
// Threads: any; each call opens its own reader of the suite store.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tavo_core/records.hpp"
#include "tavo_storage/day_review.hpp"

namespace tavo_zarvo::meeting_proposals {

struct MeetingProposal {
  std::string entry_id;    // as stored
  std::string project_id;  // as stored
  tavo_storage::ProposalSource source = tavo_storage::ProposalSource::PeluProject;
  friend bool operator==(const MeetingProposal&, const MeetingProposal&) = default;
};

// At most one proposal per target without a project, in the targets' order. Clients and
// projects by name, entries newest first. Without a container (or a suite store that does not
// open) only the client and title rules can propose. Never fails.
std::vector<MeetingProposal> propose_projects(const std::optional<std::filesystem::path>& container,
                                              const std::vector<tavo_core::Client>& clients,
                                              const std::vector<tavo_core::Project>& projects,
                                              const std::vector<tavo_core::TimeEntry>& entries,
                                              const std::vector<tavo_core::TimeEntry>& targets);

}  // namespace tavo_zarvo::meeting_proposals
