#include "zarvo_graph/event_consumer/event_consumer.hpp"

#include <mutex>

#include "tavo_core/log.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace zarvo_graph::event_consumer {
namespace {

constexpr std::string_view kConsumerLogTarget = "zarvo_graph::event_consumer";

}  // namespace

EventConsumer::Pass EventConsumer::pass(core_store::CoreStore& core, const EventHandler& on_event,
                                        const GapHandler& on_gap) {
  Pass result;
  auto stop = [&](std::string failure, bool handler = false) {
    result.count.failure = std::move(failure);
    result.handler_failed = handler;
    return result;
  };
  bool gap_handled = false;
  // The cursor as last stored in this pass, and the seq it still has to move to.
  std::optional<std::int64_t> stored_seq;
  std::optional<std::int64_t> owed_seq;
  auto store = [&](std::int64_t seq) -> GraphStatus {
    if (stored_seq == seq) return tavo_core::ok;
    TAVO_TRY(cursor_.store(seq));
    stored_seq = seq;
    owed_seq.reset();
    return tavo_core::ok;
  };
  for (;;) {
    const std::int64_t after = cursor_.load();
    auto batch = core.events_after(after, kDrainBatch);
    if (!batch) {
      const auto& error = batch.error();
      if (error.kind() != GraphError::Kind::EventGap || gap_handled) return stop(error.message());
      on_gap();
      gap_handled = true;
      if (auto stored = store(error.min_seq()); !stored) return stop(stored.error().message());
      continue;
    }
    for (const auto& event : batch->events) {
      if (auto done = on_event(event); !done) {
        if (!done.error().refused) {
          // The events passed before it stay passed; the failed one is read first again.
          if (owed_seq) (void)store(*owed_seq);
          return stop(std::move(done).error().text, true);
        }
        tavo_core::log::error(kConsumerLogTarget, "event {} ({}) refused and passed: {}", event.seq, event.type,
                              done.error().text);
      }
      if (has_effect_ && !has_effect_(event)) {
        owed_seq = event.seq;
      } else if (auto stored = store(event.seq); !stored) {
        return stop(stored.error().message());
      }
      ++result.count.handled;
    }
    // Rows left out (no URN, no application) still move the cursor, so the next read goes on.
    if (batch->last_seq > after) {
      if (auto stored = store(batch->last_seq); !stored) return stop(stored.error().message());
    }
    if (batch->last_seq <= after) return result;
  }
}

void EventConsumer::drain(core_store::CoreStore& core, const EventHandler& on_event, const GapHandler& on_gap) {
  const auto& gate = cursor_.drain_gate();
  gate->drain_requested.store(true);
  std::lock_guard lock(gate->mutex);
  while (gate->drain_requested.exchange(false)) {
    const auto done = pass(core, on_event, on_gap);
    if (!done.count.failure) continue;
    if (done.handler_failed) {
      tavo_core::log::error(kConsumerLogTarget,
                            "event handler panicked; the failed event is retried with the next drain (consumer {}, "
                            "last seen {})",
                            cursor_.consumer(), cursor_.load());
    } else {
      tavo_core::log::warn(kConsumerLogTarget, "event drain failed: {} (consumer {}, last seen {})",
                           *done.count.failure, cursor_.consumer(), cursor_.load());
    }
  }
}

DrainCount EventConsumer::drain_counted(core_store::CoreStore& core, const EventHandler& on_event,
                                        const GapHandler& on_gap) {
  std::lock_guard lock(cursor_.drain_gate()->mutex);
  return pass(core, on_event, on_gap).count;
}

}  // namespace zarvo_graph::event_consumer
