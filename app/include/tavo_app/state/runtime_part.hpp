#pragma once
// The runtime part of the application state: what state.json holds and whether a timer start
// is under way. Reached through AppState::lock_runtime; AppState::update_runtime changes it and
// saves state.json after its lock.

#include <optional>
#include <type_traits>
#include <utility>

#include "tavo_app/state/app_state.hpp"
#include "tavo_app/persisted/persisted_runtime.hpp"

namespace tavo_app::state {

struct RuntimePart {
  PersistedRuntime runtime;
  bool timer_start_running = false;
};

template <class F>
std::invoke_result_t<F&, PersistedRuntime&> AppState::update_runtime(F&& change) const {
  using Value = std::invoke_result_t<F&, PersistedRuntime&>;
  PersistedRuntime staged;
  std::uint64_t ticket = 0;
  if constexpr (std::is_void_v<Value>) {
    {
      auto part = lock_runtime();
      change(part->runtime);
      staged = part->runtime;
      ticket = runtime_save_ticket();
    }
    save_runtime(staged, ticket);
  } else {
    std::optional<Value> value;
    {
      auto part = lock_runtime();
      value.emplace(change(part->runtime));
      staged = part->runtime;
      ticket = runtime_save_ticket();
    }
    save_runtime(staged, ticket);
    return std::move(*value);
  }
}

}  // namespace tavo_app::state
