#pragma once
// A finished AI agent session as agent tracking hands it over for review: the time entry it
// wrote for the session and the session's wall-clock and active minutes. It stays attached to
// the review nudge while that nudge is pending.

#include <cstdint>
#include <string>

#include "tavo_core/instant.hpp"

namespace tavo_app::orchestrator::nudge {

struct AiSessionRecord {
  std::string entry_id;      // "entryId"
  std::string client_id;     // "clientId"
  std::string project_id;    // "projectId"
  std::string project_name;  // "projectName"
  std::int64_t wallclock_minutes = 0;
  std::int64_t active_minutes = 0;
  tavo_core::Instant start;
  tavo_core::Instant end;
  friend bool operator==(const AiSessionRecord&, const AiSessionRecord&) = default;
};

// The user may choose between the active and the wall-clock length: 0 < active < wall-clock.
inline bool choice_available(const AiSessionRecord& record) {
  return record.active_minutes > 0 && record.active_minutes < record.wallclock_minutes;
}

}  // namespace tavo_app::orchestrator::nudge
