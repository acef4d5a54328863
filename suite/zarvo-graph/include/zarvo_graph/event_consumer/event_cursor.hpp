#pragma once
// The sequence number of the last suite event a consumer dealt with, kept in
// <folder>/zarvo.lastSeenSeq.<name> across restarts, with the gate that runs one drain of the
// consumer at a time in this process. Any thread may call load and store; they take no lock.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "zarvo_graph/error.hpp"

namespace zarvo_graph::event_consumer {

// Shared by every holder of one cursor: the drain holds the mutex while it loads, reads and
// stores; a request arriving meanwhile raises the flag, and the running drain goes once more.
struct DrainGate {
  std::mutex mutex;
  std::atomic<bool> drain_requested{false};
};

class EventCursor {
 public:
  // Touches no file; the file name keeps the consumer's safe characters (file_name_safe.hpp).
  EventCursor(std::string consumer, const std::filesystem::path& folder);

  const std::string& consumer() const { return consumer_; }
  const std::filesystem::path& path() const { return path_; }
  const std::shared_ptr<DrainGate>& drain_gate() const { return drain_gate_; }

  // The stored number: a signed 64-bit decimal with an optional sign, white space around it
  // allowed. A missing, unreadable or damaged file reads as 0.
  std::int64_t load() const;
  // Replaces the file's text with the number's decimal text (no line end) as one rename of a
  // temporary beside it, creating the folder. When the rename fails the temporary is removed
  // and the old file stays: a reader never sees an empty or partial cursor.
  GraphStatus store(std::int64_t value) const;

 private:
  std::string consumer_;
  std::filesystem::path path_;
  std::shared_ptr<DrainGate> drain_gate_;
};

}  // namespace zarvo_graph::event_consumer
