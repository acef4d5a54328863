#pragma once
// The titles of suite nodes that the application's entries refer to (an invoice, a meeting),
// looked up once in the suite's search databases and then kept for the whole run.
//
// Threads: any; the cache's mutex is never held while the suite store is read.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tavo_zarvo {

class SuiteTitleCache {
 public:
  std::optional<std::string> find(const std::string& urn) const;
  void keep(const std::string& urn, const std::string& title);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> titles_;
};

// The node's title; absent for an unreadable URN, a missing node or an empty title (which are
// not kept, so a later call looks again).
std::optional<std::string> node_title(SuiteTitleCache& cache, const std::filesystem::path& container,
                                      const std::string& urn);

}  // namespace tavo_zarvo
