#pragma once
// The presence the contacts application publishes for its contacts in
// <container>/runtime/vux-contacts.json, shown on the contact hits of a search, and the request
// that it refresh the file. The file is only read here, without a lock; any thread may call.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/suite_search/hits.hpp"

namespace zarvo_graph::contact_presence {

inline constexpr std::size_t kMaxFileBytes = 262'144;
inline constexpr std::string_view kRefreshAction = "vux.refreshContactStatus";

struct ContactStatusEntry {
  ContactPresence status = ContactPresence::available;
  std::string observed_at;  // RFC 3339, passed on as written

  friend bool operator==(const ContactStatusEntry&, const ContactStatusEntry&) = default;
};

// Lower-cased contact id -> entry. Never fails: a missing, oversized, malformed or other-version
// file gives no entries, and an entry that does not decode is skipped alone.
std::map<std::string, ContactStatusEntry> read_statuses(const std::filesystem::path& container);

// Fills the presence facts of the contact hits: whether the contacts application runs, and the
// entries observed from 300 s before `now` to 60 s after it. Without contact hits nothing is
// probed or read.
void annotate_hits(const std::filesystem::path& container, std::vector<suite_search::SuiteSearchHit>& hits,
                   const tavo_core::Instant& now);

// Queues one run of the contacts application's refresh unless one is waiting, and announces a
// new one on the change bus. False when the application is not running or has not registered
// the action.
GraphResult<bool> request_refresh(const std::filesystem::path& container);

}  // namespace zarvo_graph::contact_presence
