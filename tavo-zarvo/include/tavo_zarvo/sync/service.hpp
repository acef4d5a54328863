#pragma once
// SuiteSync: keeps the suite store in step with the application store. Store writes hand the
// ids they changed to enqueue_changes; 500 ms after the last of a burst one uplift cycle runs on
// the thread "tavo-zarvo-uplift" and publishes clients and projects into the suite store. One
// SuiteSync per process, shared; its threads and handlers hold it only weakly.
//
// Threads: every operation may be called from any thread. The units of sync work (an uplift
// cycle and the publishing it calls) run under the sync lock, one at a time.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/named_thread.hpp"
#include "tavo_core/result.hpp"
#include "tavo_zarvo/sync/entry_pricing.hpp"
#include "tavo_zarvo/sync/local_store.hpp"
#include "zarvo_graph/change_bus.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/event_consumer/event_consumer.hpp"

namespace tavo_zarvo::sync {

// A failure of the suite store (its own text) or of the application store ("Tavo store: ...").
// A refusal is one the rules make (validation, an invoiced entry, the catalog guard, an
// ambiguous link): trying again cannot change it.
class SyncError {
 public:
  explicit SyncError(zarvo_graph::GraphError error);
  static SyncError local(std::string text, bool refused = false) {
    return SyncError(LocalText{std::move(text)}, refused);
  }
  // A rule's refusal with its own text (a catalog link rule).
  static SyncError refusal(std::string text);
  std::string message() const;
  bool refused() const { return refused_; }

 private:
  struct LocalText {
    std::string text;
  };
  struct RuleText {
    std::string text;
  };
  SyncError(LocalText text, bool refused) : error_(std::move(text)), refused_(refused) {}
  std::variant<zarvo_graph::GraphError, LocalText, RuleText> error_;
  bool refused_ = false;
};

// Ids changed since the last cycle took them; ids compare byte for byte.
struct ChangeBatch {
  std::set<std::string> client_ids;
  std::set<std::string> project_ids;
  std::set<std::string> entry_ids;  // changed and not deleted
  bool full = false;                // the next cycle republishes everything
};

// The local rows an event refers to; each absent when not asked for or not found.
struct EventRefs {
  std::optional<tavo_core::Project> project;
  std::optional<tavo_core::Client> client;
};

class SuiteSync : public std::enable_shared_from_this<SuiteSync> {
 public:
  // The quiet time between the last scheduling request and the start of a cycle.
  static constexpr std::chrono::milliseconds kDebounce{500};
  // The wait before the retry of a failed cycle or event: the first, and the most it doubles to.
  static constexpr std::chrono::seconds kFirstRetry{30};
  static constexpr std::chrono::seconds kLongestRetry{300};

  SuiteSync(std::filesystem::path container, std::shared_ptr<const SyncLocalStore> local,
            std::shared_ptr<const EntryPricing> pricing);
  ~SuiteSync();
  SuiteSync(const SuiteSync&) = delete;
  SuiteSync& operator=(const SuiteSync&) = delete;

  const std::filesystem::path& container() const { return container_; }
  const zarvo_graph::change_bus::ChangeBus& change_bus() const { return change_bus_; }
  const SyncLocalStore& local() const { return *local_; }
  const EntryPricing& pricing() const { return *pricing_; }
  // The consumer "tavo" of the suite event log, shared by both drains.
  zarvo_graph::event_consumer::EventConsumer& event_consumer() { return event_consumer_; }
  bool stopping() const { return stopping_.load(); }

  // Adds the batch to the pending changes (its full flag ORed in) and schedules a cycle.
  void enqueue_changes(ChangeBatch batch);
  // Moves the next cycle's start to 500 ms from now, starting the uplift thread when none
  // runs. Nothing once stop() was called: a shut-down sync writes nothing more.
  void schedule_uplift();
  // One cycle under the sync lock: takes the pending changes and publishes either everything
  // (a full pass) or only the changed rows. The uplift thread's work; tests call it directly.
  // True when no step of it failed (none asked for a full repair).
  bool run_uplift_cycle();
  // After a cycle of the uplift thread: a failed one records the failure and schedules a retry
  // (schedule_retry); a successful one makes the next retry wait the first time again.
  void note_cycle(bool succeeded);
  // Schedules a cycle once the retry wait has passed (unless one is due earlier) and doubles the
  // wait up to 300 s; with `drain`, that cycle is followed by the drain of the event log, so
  // that a failed event does not wait for the next change. Nothing once stop() was called.
  void schedule_retry(bool drain);
  // After a successful event: the next retry waits the first time again.
  void reset_retry_wait();
  // The wait the next retry would take, and when the next cycle is due (none: no cycle asked).
  std::chrono::seconds next_retry_wait() const;
  std::optional<std::chrono::steady_clock::time_point> next_cycle_due() const;

  // Time-entry nodes (time_entries.cpp). Publishes the finished entries as nodes with their
  // `for` edges and events; unchanged nodes are only read. A full batch (with all entries)
  // re-aligns the edges of unchanged nodes too until one such pass aligned every edge, and
  // answers the entry ids of the nodes the projection held before it that no entry of the batch
  // met (none when unread).
  std::optional<std::vector<std::string>> project_time_entries(std::vector<tavo_core::TimeEntry> entries, bool full);
  // The full pass: every finished entry, then the removal of nodes whose entry is gone.
  void sync_time_entries_to_projection();
  // Removes the entries' nodes, their events' counterparts ("timeentry.deleted") and their
  // engagement edges; no batch writes these ids again until the next cycle starts.
  void remove_time_entry_nodes(const std::vector<std::string>& entry_ids);

  // After an entry moved to another project (meetings.cpp): its `for` edge to the new
  // project's engagement (none: to no engagement), the event "timeentry.assigned" and a change
  // post. Without the core store nothing happens; other failures are logged only.
  void align_for_edges(const std::string& entry_id, const std::optional<std::string>& engagement_id);

  // Under the sync lock: drops the pending changes, sweeps the catalog, then publishes
  // everything (at activation, and before a catalog retirement).
  void full_uplift();
  // The sync lock, for a unit of sync work outside the cycles (a retirement, an event).
  std::unique_lock<std::mutex> hold_sync_lock() { return std::unique_lock(sync_lock_); }

  // Writes the changes into the application store, then enqueues the rows they touched.
  tavo_core::Result<void, SyncError> apply_local_writes(const std::vector<CatalogChange>& changes);
  // The next cycle is a full pass, and so is every cycle until a full pass succeeds.
  void mark_full_repair();
  // Records the first time since which the sync fails; an earlier time stays.
  void mark_failure();
  std::optional<tavo_core::Instant> failing_since() const;
  void clear_failure();
  // Whether the cycles run incrementally (a full pass succeeded since the last repair request).
  bool incremental_ok() const { return incremental_ok_.load(); }

  // The project and the client an event names; the first failing read is the error.
  tavo_core::Result<EventRefs, SyncError> resolve_event_refs(const std::optional<std::string>& project_id,
                                                           const std::optional<std::string>& client_id) const;

  // Keeps the change-bus subscription, dropping the one held so far (after the lock); a
  // subscription handed over after stop() is dropped at once.
  void install_subscription(zarvo_graph::change_bus::Subscription subscription);

  // Clears the stop flag again, so that a stopped sync can be started anew.
  void resume();
  // Ends the uplift thread (a running cycle first finishes) and the subscription, and refuses
  // further cycles.
  void stop();

 private:
  struct Wake;
  static void uplift_loop(Wake& wake, const std::weak_ptr<SuiteSync>& weak);
  // Starts the uplift thread when none runs; the caller holds the wake mutex.
  void start_uplift_thread(std::unique_lock<std::mutex>& lock);
  void run_full_path();
  void run_incremental_path(const ChangeBatch& taken);
  void set_full_repair_flag();
  // The sweep at the start of a cycle or full uplift; false when it failed (logged, repair asked).
  bool sweep_catalog();
  void clear_removed_entries();

  const std::filesystem::path container_;
  const zarvo_graph::change_bus::ChangeBus change_bus_;
  const std::shared_ptr<const SyncLocalStore> local_;
  const std::shared_ptr<const EntryPricing> pricing_;
  zarvo_graph::event_consumer::EventConsumer event_consumer_;

  mutable std::mutex state_mutex_;
  ChangeBatch pending_;

  std::shared_ptr<Wake> wake_;  // shared with the uplift thread

  std::mutex subscription_mutex_;
  std::optional<zarvo_graph::change_bus::Subscription> subscription_;

  // Ids whose nodes a removal took away; emptied when a cycle starts.
  std::mutex removed_mutex_;
  std::set<std::string> removed_entry_ids_;

  mutable std::mutex failing_mutex_;
  std::optional<tavo_core::Instant> failing_since_;

  std::mutex sync_lock_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> incremental_ok_{false};
  // Set by mark_full_repair: whether a step of the running cycle failed.
  std::atomic<bool> cycle_failed_{false};
};

// A new sync over the container and the application store; nothing starts here.
std::shared_ptr<SuiteSync> start(const std::filesystem::path& container, std::shared_ptr<const SyncLocalStore> local,
                                 std::shared_ptr<const EntryPricing> pricing);
// The shutdown step "zarvo sync".
void stop(SuiteSync& sync);

}  // namespace tavo_zarvo::sync
