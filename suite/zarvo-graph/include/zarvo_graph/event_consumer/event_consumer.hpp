#pragma once
// EventConsumer: one application's reader of the suite event log. It hands every event, oldest
// first, to the consumer's handler and moves the cursor past it only once it was handled, so a
// failed event is read first again by the next drain. An event the handler refuses by the
// rules (it can never succeed) is logged and passed, so it does not hold up the log behind it.
//
// Threads: any; drains of one consumer never overlap (the cursor's drain gate).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tavo_core/result.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/event_consumer/event_cursor.hpp"
#include "zarvo_graph/event_record.hpp"

namespace zarvo_graph::core_store {
class CoreStore;
}

namespace zarvo_graph::event_consumer {

inline constexpr std::int64_t kDrainBatch = 500;

// Why an event was not handled: retried later (the store was busy, locked or away), or refused
// by the rules, which no retry changes.
struct EventFailure {
  std::string text;
  bool refused = false;
};
using EventHandler = std::function<tavo_core::Result<void, EventFailure>(const EventRecord&)>;
// Whether handling the event can change anything for this consumer. The cursor is stored after
// each event that can; past the others it moves with the next store (the next such event, a
// failure, the end of a batch), since reading them again after a crash does nothing.
using EffectFilter = std::function<bool(const EventRecord&)>;
// Called once per drain when the cursor lies below the log's oldest kept event; the events in
// between are gone, and the consumer catches up from the suite's current state.
using GapHandler = std::function<void()>;

// What one run to the end of the log did: the events handled (refused ones included), and the
// failure that stopped it early, if one did, with the events before it handled.
struct DrainCount {
  std::uint64_t handled = 0;
  std::optional<std::string> failure = std::nullopt;
};

class EventConsumer {
 public:
  // Without a filter every event stores the cursor.
  explicit EventConsumer(EventCursor cursor, EffectFilter has_effect = {})
      : cursor_(std::move(cursor)), has_effect_(std::move(has_effect)) {}

  const EventCursor& cursor() const { return cursor_; }

  // The event-driven drain: passes until no further drain was asked for meanwhile (requests
  // during a pass fold into one more pass). Failures are logged and end the pass.
  void drain(core_store::CoreStore& core, const EventHandler& on_event, const GapHandler& on_gap);
  // One run to the end of the log, for a caller that waits for it.
  DrainCount drain_counted(core_store::CoreStore& core, const EventHandler& on_event, const GapHandler& on_gap);

 private:
  struct Pass {
    DrainCount count;
    bool handler_failed = false;  // the failure is the handler's (the event is read first again)
  };
  Pass pass(core_store::CoreStore& core, const EventHandler& on_event, const GapHandler& on_gap);

  EventCursor cursor_;
  EffectFilter has_effect_;
};

}  // namespace zarvo_graph::event_consumer
