#pragma once
// The ids of the running entries that agent tracking itself started: only those may be joined
// by further sessions. Shared by the coordinator and the application (which copies it for the
// snapshot from another thread); every operation takes the set's own lock for itself alone.

#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

namespace tavo_agents::coordinator {

class AgentStartedEntries {
 public:
  void insert(const std::string& entry_id) {
    std::unique_lock lock(mutex_);
    ids_.insert(entry_id);
  }
  void remove(const std::string& entry_id) {
    std::unique_lock lock(mutex_);
    ids_.erase(entry_id);
  }
  bool contains(const std::string& entry_id) const {
    std::shared_lock lock(mutex_);
    return ids_.contains(entry_id);
  }
  std::set<std::string> copy() const {
    std::shared_lock lock(mutex_);
    return ids_;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::set<std::string> ids_;
};

}  // namespace tavo_agents::coordinator
