#include "zarvo_graph/guarded_connection.hpp"

namespace zarvo_graph {

ConnectionGuard::~ConnectionGuard() {
  if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
}

sqlite::Connection& ConnectionGuard::connection() const { return owner_->connection_; }

GraphResult<ConnectionGuard> GuardedConnection::lock() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (poisoned_) return tavo_core::err(GraphError::store_unavailable(poisoned_text_));
  return ConnectionGuard(this, std::move(lock));
}

bool GuardedConnection::poisoned() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return poisoned_;
}

}  // namespace zarvo_graph
