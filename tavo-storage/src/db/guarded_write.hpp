#pragma once
// The one frame every write of the application store runs in: an immediate transaction on the
// store's connection with change capture on, so the caller learns which client, project and
// time-entry rows changed and whether anything changed at all. With the suite container it
// first takes the suite writer lock catalog.oslock (10 s) and runs the catalog guard around the
// operation, which refuses new links to organizations or engagements deleted suite-wide.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tavo_storage/change.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::db {

inline constexpr std::chrono::seconds kCatalogLockWait{10};

// What a successful write hands back: the operation's value, the captured rows in the order the
// capture table returned them, and whether the connection's total change count moved.
template <class T>
struct WriteOutcome {
  T value;
  std::vector<ChangedRow> changed_rows;
  bool changed = false;
};

// The operation of a write: runs on the connection inside the open transaction; never commits
// or rolls back.
using WriteBody = std::function<StoreStatus(zarvo_graph::sqlite::Connection&)>;

struct CapturedRows {
  std::vector<ChangedRow> rows;
  bool changed = false;
};

// The frame without the value plumbing. `lock_wait` is the writer-lock wait of the suite path.
StoreResult<CapturedRows> run_guarded_write(const std::optional<std::filesystem::path>& container,
                                            const Store& store, const WriteBody& body,
                                            std::chrono::nanoseconds lock_wait = kCatalogLockWait);

// The suite writer lock alone, for the writes that bring a transaction of their own: without a
// container the body runs at once; with one, the folder is made sure of and catalog.oslock is
// held (10 s wait) while the body runs. A lock failure arrives as the suite error.
StoreResult<bool> with_catalog_lock(const std::optional<std::filesystem::path>& container,
                                    const std::function<StoreResult<bool>()>& body,
                                    std::chrono::nanoseconds lock_wait = kCatalogLockWait);

// The write frame on a connection other than the store's: "BEGIN IMMEDIATE", the catalog guard
// around the body when a container is given, COMMIT; any failure rolls back. No change capture
// (its tables live on the store's connection only). The body gives how many rows it changed;
// the result is whether that was more than none.
using CountingBody = std::function<StoreResult<std::int64_t>(zarvo_graph::sqlite::Connection&)>;
StoreResult<bool> separate_connection_write(zarvo_graph::sqlite::Connection& connection,
                                            const std::optional<std::filesystem::path>& container,
                                            const CountingBody& body);

template <class F>
using WriteValue = typename std::invoke_result_t<F&, zarvo_graph::sqlite::Connection&>::value_type;
// Operations that return nothing give std::monostate.
template <class V>
using StoredValue = std::conditional_t<std::is_void_v<V>, std::monostate, V>;

// Runs `operation` (connection -> StoreResult<T>) in the frame. Absent container: the direct
// path, without lock file and guard. Any failure rolls the whole write back.
template <class F>
StoreResult<WriteOutcome<StoredValue<WriteValue<F>>>> guarded_write(
    const std::optional<std::filesystem::path>& container, const Store& store, F&& operation) {
  using V = WriteValue<F>;
  std::optional<StoredValue<V>> value;
  auto captured = run_guarded_write(container, store, [&](zarvo_graph::sqlite::Connection& connection) -> StoreStatus {
    auto result = std::invoke(operation, connection);
    if (!result) return tavo_core::err(std::move(result).error());
    if constexpr (std::is_void_v<V>) value.emplace();
    else value.emplace(std::move(result).value());
    return tavo_core::ok;
  });
  if (!captured) return tavo_core::err(std::move(captured).error());
  return WriteOutcome<StoredValue<V>>{std::move(*value), std::move(captured->rows), captured->changed};
}

// The end of every store method's write, and the one place listeners are told: after a commit
// that changed something, passes the captured rows with the operation's declared areas to the
// store's listeners (outside every lock); gives the operation's value or the write's error.
// The catalog and time-entry writes pass the store's suite container to their transaction;
// samples, filters, reviews and webhooks pass none, so they never take the suite path.
template <class T>
StoreResult<T> deliver(const Store& store, StoreResult<WriteOutcome<T>> outcome, std::set<ChangeArea> areas) {
  if (!outcome) return tavo_core::err(std::move(outcome).error());
  if (outcome->changed) {
    store.notify_listeners(StoreChangeSet{std::move(outcome->changed_rows), std::move(areas)});
  }
  return std::move(outcome->value);
}

}  // namespace tavo_storage::db
