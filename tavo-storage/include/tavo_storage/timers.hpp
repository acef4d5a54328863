#pragma once
// The store side of timers: stale running entries found after an unclean end, the batches
// behind the recovery and idle prompts, and how a failed entry of a batch is reported. A batch
// never fails as a whole: each failed entry adds one TimerFailure and the batch goes on.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/records.hpp"

namespace tavo_storage {

// A running entry whose heartbeat went stale.
struct RecoveryOrphan {
  std::string entry_id;
  tavo_core::Instant start_time;
  std::optional<tavo_core::Instant> last_heartbeat;
  friend bool operator==(const RecoveryOrphan&, const RecoveryOrphan&) = default;
};

// An entry stopped because the user was idle.
struct IdleRecoveryItem {
  std::string entry_id;
  tavo_core::Instant start_time;
  friend bool operator==(const IdleRecoveryItem&, const IdleRecoveryItem&) = default;
};

enum class RecoveryChoice { resume, stopAtHeartbeat, discard };
enum class IdleRecoveryChoice { asBreak, keep, discardStop };

struct TimerFailure {
  std::string entry_id;
  std::string message;   // the store error's display text
  std::string_view key;  // one of the keys below
};

inline constexpr std::string_view kSaveFailedKey = "timer.error.saveFailed";
inline constexpr std::string_view kResumeFailedKey = "timer.error.resumeFailed";
inline constexpr std::string_view kDiscardFailedKey = "timer.error.discardFailed";
inline constexpr std::string_view kRestartFailedKey = "timer.error.restartFailed";

struct TimerOutcome {
  std::vector<tavo_core::TimeEntry> resumed;      // running again or newly started
  std::vector<ChangeRecord> changes;   // for the webhook fan-out
  std::vector<TimerFailure> failures;
};

struct TimerBatch {
  std::string id;  // a fresh random identifier of this batch
  tavo_core::Instant at;
  std::vector<IdleRecoveryItem> items;
  std::vector<tavo_core::TimeEntry> stopped;  // as they were before the stop, oldest start first
  TimerOutcome outcome;
};

struct OrphanBatch {
  std::string id;
  std::vector<RecoveryOrphan> orphans;
  TimerOutcome outcome;
};

// Running entries split by their last sign of life (heartbeat, else start): fresh ones (oldest
// start first) and those silent for more than 90 s. Entries without a start are in neither.
struct RunningByHeartbeat {
  std::vector<tavo_core::TimeEntry> fresh;
  std::vector<RecoveryOrphan> stale;
};

inline constexpr double kStaleAfterSeconds = 90.0;

}  // namespace tavo_storage

namespace tavo_storage::timers {

// Logs the failure under tavo_storage::timers and adds it to the outcome.
void record_failure(TimerOutcome& outcome, std::string_view entry_id, std::string_view key, const StoreError& error);

}  // namespace tavo_storage::timers
