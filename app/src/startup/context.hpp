#pragma once
// Creating the application context on a thread of its own with an 8 MiB stack: building the
// generated context takes more stack than a default thread has. Main thread; the context
// thread is joined before this returns.

#include <memory>
#include <string>

#include "tavo_app/context/app_context.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::startup {

inline constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// The context; "unable to create thread with 8MiB stack" when the thread cannot start, or
// the text of the failed creation.
struct ContextFailure {
  std::string text;
  bool no_thread = false;
};
tavo_core::Result<context::AppContext, ContextFailure> create_context(
    std::shared_ptr<const tavo_shell::AssetProvider> assets);

}  // namespace tavo_app::startup
