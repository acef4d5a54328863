#pragma once
// CoreStore: the write handle on the shared core.sqlite of one suite container. Every core
// write runs through write(): the cross-process writer lock core.oslock, then per attempt the
// connection mutex and one BEGIN IMMEDIATE transaction, retried while SQLite reports busy.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/db/timestamp.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/event_record.hpp"
#include "zarvo_graph/guarded_connection.hpp"
#include "zarvo_graph/migration_lock.hpp"
#include "zarvo_graph/sqlite.hpp"
#include "zarvo_graph/suite_app.hpp"
#include "zarvo_graph/catalog.hpp"
#include "zarvo_graph/core_store/action_registration.hpp"
#include "zarvo_graph/core_store/catalog_records.hpp"
#include "zarvo_graph/core_store/queued_action.hpp"

namespace zarvo_graph::core_store {

// The suite timestamp text, also reachable from here where core writes stamp their rows.
using db::format_timestamp;

// One edge of the suite graph as upsert_edge writes it.
struct NewEdge {
  std::string id;  // kept only when the edge is new
  SuiteUrn from;
  SuiteUrn to;
  EdgeType type;
  std::optional<std::string> props_json;  // NULL when absent
  SuiteApp created_by;
  tavo_core::Instant created_at;
};

// The wait every core write of this program passes for core.oslock.
inline constexpr std::chrono::seconds kCoreWriteWait{10};

// What a catalog upsert sets on a row that exists: every column of the record, or only those an
// owning application fills from its own data (an organization's name and colour; an
// engagement's all but contactId), so that fields other applications keep survive.
enum class UpsertColumns { All, Owned };
inline constexpr int kWriteAttempts = 5;
inline constexpr std::chrono::milliseconds kBusyRetryPause{50};

class CoreStore {
 public:
  // Ensures the container folder, then opens and migrates <container>/core.sqlite.
  static GraphResult<CoreStore> open(const std::filesystem::path& container);

  const std::filesystem::path& path() const { return path_; }
  // The folder holding core.sqlite (the container).
  std::filesystem::path container() const { return path_.parent_path(); }
  const migration_lock::MigrationLock& writer_lock() const { return lock_; }

  // The connection for the calling thread; StoreUnavailable "core connection poisoned" once an
  // exception escaped a holder.
  GraphResult<ConnectionGuard> lock_connection() { return connection_->lock(); }

  // The guarded core write: the body gets the connection inside an open BEGIN IMMEDIATE
  // transaction and returns a GraphResult. It may run up to five times, so it must have no
  // effect outside the transaction.
  template <class F>
  auto write(std::chrono::nanoseconds wait, F&& body) -> std::invoke_result_t<F&, sqlite::Connection&>;
  // write() with the usual 10 s wait.
  template <class F>
  auto core_write(F&& body) -> std::invoke_result_t<F&, sqlite::Connection&> {
    return write(kCoreWriteWait, std::forward<F>(body));
  }

  // The events with seq above `after`, at most `limit` of them (negative: no limit), in
  // ascending seq, read in one snapshot. EventGap when `after` lies below the stored minSeq.
  // Rows whose urn or app does not parse are left out but count toward the limit; the batch's
  // last_seq is the seq of the last row examined (skipped or not), where the next read goes on.
  GraphResult<EventBatch> events_after(std::int64_t after, std::int64_t limit);
  // Appends one event stamped now, as one core write with the 10 s wait; the new seq. Posts
  // nothing on the change bus: callers post after their surrounding work.
  GraphResult<std::int64_t> append_event(std::string_view type, const SuiteUrn& urn, std::string_view payload,
                                         SuiteApp app);
  // Appends the event as given, as one core write; the new seq.
  GraphResult<std::int64_t> insert_event(std::chrono::nanoseconds wait, const NewEvent& event);
  // Writes the edge, or replaces the properties of the edge with the same ends and type.
  // Refused with StoreUnavailable when either end is an item deleted suite-wide.
  GraphStatus upsert_edge(std::chrono::nanoseconds wait, const NewEdge& edge);
  // Writes the edges (each refused as upsert_edge refuses it) and appends the events, in one
  // core write: all of them, or none when any fails. Posts nothing on the change bus.
  GraphStatus write_edges_and_events(std::chrono::nanoseconds wait, const std::vector<NewEdge>& edges,
                                     const std::vector<NewEvent>& events);
  // Removes the edge of that type between the two nodes; no error when there is none.
  GraphStatus delete_edge(std::chrono::nanoseconds wait, const SuiteUrn& from, const SuiteUrn& to, EdgeType type);
  // Queues one run of an action (enqueue_action) as one core write; the caller makes the run id
  // and the timestamp text.
  GraphStatus queue_action(std::chrono::nanoseconds wait, std::string_view run_id, std::string_view action_id,
                           std::string_view params_json, std::string_view ts);
  // Queues one run with a new lower-case v4 id stamped now, as one core write with the 10 s
  // wait; the run id.
  GraphResult<std::string> queue_action(std::string_view action_id, std::string_view params_json);
  // The same, with an upper-case id, unless a run of the action is "pending", "pending-app" or
  // "running": then nothing is queued and the result is nothing.
  GraphResult<std::optional<std::string>> enqueue_action_unless_pending(std::string_view action_id,
                                                                        std::string_view params_json);

  // Queues one run in "pending-confirm" (the owning application asks its own user first), with
  // a new lower-case v4 id stamped now, as one core write with the 10 s wait; the run id. Posts
  // nothing on the change bus.
  GraphResult<std::string> enqueue_confirm_in_app(std::string_view action_id, std::string_view params_json);

  // Action queue writes (action_queue_writes.cpp), each one core write within `wait`. The
  // application-scoped ones touch only runs of actions that `app` registered.
  //
  // Takes the oldest "pending" or "pending-app" run of the app's actions and makes it running.
  GraphResult<std::optional<QueuedAction>> claim_next_action(std::chrono::nanoseconds wait, SuiteApp app);
  // Takes the oldest "pending-confirm" run of the app's actions and makes it "confirming".
  GraphResult<std::optional<QueuedAction>> claim_next_confirmation(std::chrono::nanoseconds wait, SuiteApp app);
  // "confirming" to running; false when the run is no longer "confirming".
  GraphResult<bool> start_confirmed_action(std::chrono::nanoseconds wait, std::string_view run_id);
  // Outcomes by id, whatever the run's state.
  GraphStatus complete_action(std::chrono::nanoseconds wait, std::string_view run_id, std::string_view result_json);
  GraphStatus fail_action(std::chrono::nanoseconds wait, std::string_view run_id, std::string_view error_text);
  // Fails running runs whose updatedAt lies strictly before the cutoff; the number failed.
  GraphResult<std::size_t> fail_stale_running_actions(std::chrono::nanoseconds wait, SuiteApp app,
                                                      std::string_view error_text, const tavo_core::Instant& now,
                                                      const tavo_core::Instant& cutoff);
  // Fails waiting and "confirming" runs whose createdAt lies strictly before the cutoff.
  GraphResult<std::size_t> expire_unclaimed_actions(std::chrono::nanoseconds wait, SuiteApp app,
                                                    std::string_view error_text, const tavo_core::Instant& now,
                                                    const tavo_core::Instant& cutoff);
  // Deletes done and failed runs whose updatedAt lies strictly before the cutoff.
  GraphResult<std::size_t> prune_finished_actions(std::chrono::nanoseconds wait, SuiteApp app,
                                                  const tavo_core::Instant& cutoff);
  // Queues the run unless a run of the action is live ("pending", "pending-app", "running");
  // the run id when queued.
  GraphResult<std::optional<std::string>> enqueue_action_unless_pending(std::chrono::nanoseconds wait,
                                                                        std::string_view run_id,
                                                                        std::string_view action_id,
                                                                        std::string_view params_json,
                                                                        std::string_view ts);

  // Upserts this application's registered actions in list order (action_registry_writes.cpp);
  // all rows or none.
  GraphStatus register_actions(std::chrono::nanoseconds wait, const std::vector<ActionRegistration>& actions);

  // Catalog writes (catalog_writes.cpp). None posts on the change bus; see catalog/lifecycle.hpp
  // for the entry points that do.
  //
  // Writes the organization; refused when it is deleted suite-wide. createdAt stays on update.
  GraphStatus upsert_organization(std::chrono::nanoseconds wait, const Organization& organization,
                                  UpsertColumns columns = UpsertColumns::All);
  // Writes the engagement; refused when it or its organization is deleted suite-wide. Archived
  // in the catalog stays archived.
  GraphStatus upsert_engagement(std::chrono::nanoseconds wait, const Engagement& engagement,
                                UpsertColumns columns = UpsertColumns::All);
  // Retires the entry (an organization after each of its engagements) with
  // catalog::retire_entry; the entry's new state. Callers hold catalog.oslock.
  GraphResult<catalog::CatalogItemState> retire_catalog_entry(std::chrono::nanoseconds wait, const SuiteUrn& urn,
                                                          const std::filesystem::path& container,
                                                          const std::vector<SuiteUrn>& always_archive);
  // Makes an archived or active entry active again (and its engagement row); a deleted one
  // is refused.
  GraphStatus restore_catalog_entry(std::chrono::nanoseconds wait, const SuiteUrn& urn);
  // meta "catalog.source.<app>" = the path; StoreUnavailable "Ungültiger Datenpfad." for a
  // path that is not UTF-8.
  GraphStatus set_catalog_source(std::chrono::nanoseconds wait, SuiteApp app, const std::filesystem::path& path);

  // The catalog lifecycle's entry points (catalog_lifecycle.cpp): retiring under catalog.oslock
  // (catalog::retire_under_catalog_lock with an empty always-archive list) and restoring with
  // the 10 s wait, each followed by one change post on success.
  GraphResult<catalog::CatalogItemState> retire_organization(std::string_view organization_id);
  GraphResult<catalog::CatalogItemState> retire_engagement(std::string_view engagement_id);
  GraphStatus restore_catalog_item(const SuiteUrn& urn);

 private:
  CoreStore(std::filesystem::path path, sqlite::Connection connection);

  template <class R, class F>
  R attempt(F& body);

  std::filesystem::path path_;
  migration_lock::MigrationLock lock_;
  std::unique_ptr<GuardedConnection> connection_;
};

template <class R, class F>
R CoreStore::attempt(F& body) {
  TAVO_ASSIGN_OR_RETURN(auto guard, lock_connection());
  sqlite::Connection& db = guard.connection();
  TAVO_ASSIGN_OR_RETURN(auto transaction, sqlite::Transaction::begin(db, sqlite::Transaction::Kind::immediate));
  // A failure, a failed COMMIT or an escaping exception rolls back: an exception still poisons
  // the connection, but must not leave core.sqlite write-locked for every other process until
  // this handle is dropped.
  R result = std::invoke(body, db);
  if (!result) return result;
  TAVO_TRY(transaction.commit());
  return result;
}

template <class F>
auto CoreStore::write(std::chrono::nanoseconds wait, F&& body) -> std::invoke_result_t<F&, sqlite::Connection&> {
  using R = std::invoke_result_t<F&, sqlite::Connection&>;
  return lock_.with_write_lock(wait, [&]() -> R {
    std::optional<GraphError> last;
    for (int n = 0; n < kWriteAttempts; ++n) {
      R result = attempt<R>(body);
      if (result || !result.error().is_busy()) return result;
      last = std::move(result).error();
      std::this_thread::sleep_for(kBusyRetryPause);
    }
    return tavo_core::err(std::move(*last));
  });
}

}  // namespace zarvo_graph::core_store
