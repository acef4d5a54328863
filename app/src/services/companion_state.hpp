#pragma once
// The companion core as the service opens it and the commands use it: the opener, the slot
// that holds the opened handle, and the opening itself. Includes Asio: for the sources that
// start the companion or answer its commands only.
//
// Threads: load_state runs on the runtime's async threads; the opening itself on its blocking
// pool, one at a time.

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/executors.hpp"
#include "tavo_app/runtime/set_once.hpp"
#include "tavo_app/services/companion_service.hpp"
#include "tavo_core/result.hpp"
#include "zarvo_remote/companion/companion_handle.hpp"

namespace tavo_app::services::companion {

using HandlePtr = std::shared_ptr<zarvo_remote::companion::CompanionHandle>;

// Opens the core on the given executors (blocks on its files and the credential store).
struct Opener {
  std::function<tavo_core::Result<HandlePtr, std::string>(const runtime::Executors&)> open;
};

struct CoreSlot {
  std::mutex opening;  // one opening at a time, on the blocking pool
  once::SetOnce<HandlePtr> handle;
};

// The opened core, opening it first when it is not; the unavailable text without an opener, or
// the unreadable-state text when the opening failed (logged; the next call tries again).
asio::awaitable<tavo_core::Result<HandlePtr, std::string>> load_state(const CompanionService& service,
                                                                       runtime::Executors executors);

// Whether the companion counts as switched on: the claim gate off or the marker there.
asio::awaitable<bool> switched_on(const HandlePtr& handle, const runtime::Executors& executors);

}  // namespace tavo_app::services::companion
