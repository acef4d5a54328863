#pragma once
// How AppState::load is asked to build the state, and why it could not.

#include <optional>
#include <string>

#include "tavo_app/services/services.hpp"
#include "tavo_storage/error.hpp"

namespace tavo_app::state {

// Why the state could not be built: the text for the log, and the store's own error when
// opening the store was what failed (the user reads that one in their language).
struct LoadFailure {
  std::string text;
  std::optional<tavo_storage::StoreError> store;
};

struct LoadOptions {
  bool demo = false;         // the process runs in demo mode
  bool probe_build = false;  // the probe build leaves the backup default alone
  services::ServiceProviders providers;
};

}  // namespace tavo_app::state
