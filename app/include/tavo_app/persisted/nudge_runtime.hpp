#pragma once
// What the nudges remember across restarts ("nudge" of state.json). The apps list keeps the
// order and repetitions it was read with; the counts map keeps its keys in byte order.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/lenient_tree.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {

using tavo_core::Instant;
using tavo_core::lenient::DecodeError;
using tavo_core::lenient::Tree;

struct NudgeRuntime {
  std::optional<Instant> last_shown_at;                 // "lastShownAt"
  std::optional<Instant> snoozed_until;                 // "snoozedUntil"
  std::optional<Instant> muted_until;                   // "mutedUntil"
  std::vector<std::string> suppressed_apps;             // "suppressedApps"
  std::map<std::string, std::int64_t> ignore_counts;    // "ignoreCounts"
  std::optional<Instant> last_day_start_date;           // "lastDayStartDate", a full instant
  std::optional<Instant> last_review_date;              // "lastReviewDate", a full instant

  static tavo_core::Result<NudgeRuntime, DecodeError> decode_strict(const Tree& tree);
  friend bool operator==(const NudgeRuntime&, const NudgeRuntime&) = default;
};

void to_json(nlohmann::ordered_json& out, const NudgeRuntime& value);

}  // namespace tavo_app::state
