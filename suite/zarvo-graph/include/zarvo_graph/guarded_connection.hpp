#pragma once
// One SQLite connection shared by the threads of a process behind a mutex that is marked
// poisoned when an exception escapes while it is held: the connection may then be left inside
// a transaction, so the handle refuses every further use.

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "zarvo_graph/error.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace zarvo_graph {

class GuardedConnection;

// Holds the connection's mutex; gives access to the connection while it lives.
class ConnectionGuard {
 public:
  ConnectionGuard(ConnectionGuard&& other) noexcept
      : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
  ConnectionGuard& operator=(ConnectionGuard&&) = delete;
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;
  ~ConnectionGuard();

  sqlite::Connection& connection() const;
  sqlite::Connection* operator->() const { return &connection(); }
  sqlite::Connection& operator*() const { return connection(); }

 private:
  friend class GuardedConnection;
  ConnectionGuard(GuardedConnection* owner, std::unique_lock<std::mutex> lock)
      : owner_(owner), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}

  GuardedConnection* owner_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_;
};

class GuardedConnection {
 public:
  // poisoned_text: the StoreUnavailable text once poisoned ("core connection poisoned").
  GuardedConnection(sqlite::Connection connection, std::string poisoned_text)
      : connection_(std::move(connection)), poisoned_text_(std::move(poisoned_text)) {}

  // Blocks until the mutex is free; StoreUnavailable when it is poisoned.
  GraphResult<ConnectionGuard> lock();
  bool poisoned() const;

 private:
  friend class ConnectionGuard;
  sqlite::Connection connection_;
  std::string poisoned_text_;
  mutable std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
};

}  // namespace zarvo_graph
