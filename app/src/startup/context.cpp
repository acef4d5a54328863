#include "startup/context.hpp"

#include <optional>

#include "tavo_core/named_thread.hpp"

namespace tavo_app::startup {

tavo_core::Result<context::AppContext, ContextFailure> create_context(
    std::shared_ptr<const tavo_shell::AssetProvider> assets) {
  std::optional<tavo_core::Result<context::AppContext, std::string>> out;
  auto thread = tavo_core::NamedThread::start(
      "tavo-context", [&out, assets = std::move(assets)] { out.emplace(context::generate_context(assets)); },
      tavo_core::NamedThread::Options{.stack_bytes = kContextStack});
  if (!thread) return tavo_core::err(ContextFailure{"unable to create thread with 8MiB stack", true});
  thread->join();
  if (!out) return tavo_core::err(ContextFailure{"no result"});
  if (!*out) return tavo_core::err(ContextFailure{out->error()});
  return std::move(*out).value();
}

}  // namespace tavo_app::startup
