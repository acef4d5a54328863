#pragma once
// The day review commands: the review of one local day, hiding and showing its proposals,
// booking chosen proposals, and the meeting matcher's project suggestions. Days are addressed
// by their offset from today in the user's time zone (0 today, -1 yesterday); positive offsets
// read as 0, offsets below -36500 as -36500. The bodies run on the runtime's ordered executor,
// never on the GTK main thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_core/result.hpp"
#include "tavo_storage/error.hpp"

namespace tavo_app::state {
class AppState;
}
namespace tavo_app::services {
struct SuiteServices;
}
namespace tavo_app::services::suite {
class MeetingMatcher;
}

namespace tavo_app::commands::review {

inline constexpr std::string_view kLogTarget = "tavo_app::commands::review";

template <class T>
using CommandResult = tavo_core::Result<T, std::string>;

// What the review reaches of the suite: the meeting matcher (one that places nothing while the
// suite sync does not run), and the suite link when the sync runs.
struct SuiteAccess {
  const services::suite::MeetingMatcher& meetings;
  const services::SuiteServices* link = nullptr;  // null: no suite store
};

// The handlers. get_day_review gives the store's error (its wrapper translates it); the others
// give their failure already in the interface language.
tavo_storage::StoreResult<ipc::DayReview> get_day_review(const state::AppState& state, const SuiteAccess& suite,
                                                         std::int32_t day_offset);
CommandResult<ipc::DayReview> set_day_proposal_dismissed(const state::AppState& state, const SuiteAccess& suite,
                                                         std::int32_t day_offset, const std::string& key,
                                                         bool dismissed);
CommandResult<ipc::ProposalAcceptResult> accept_day_proposals(const state::AppState& state, const SuiteAccess& suite,
                                                              std::int32_t day_offset,
                                                              const std::vector<ipc::ProposalChoice>& choices);
CommandResult<std::vector<ipc::MeetingProposal>> get_meeting_proposals(const state::AppState& state,
                                                                      const SuiteAccess& suite);

}  // namespace tavo_app::commands::review
