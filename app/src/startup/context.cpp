#include "startup/context.hpp"

#include <pthread.h>

#include <optional>

namespace tavo_app::startup {

tavo_core::Result<context::AppContext, ContextFailure> create_context(
    std::shared_ptr<const tavo_shell::AssetProvider> assets) {
  struct Job {
    std::shared_ptr<const tavo_shell::AssetProvider> assets;
    std::optional<tavo_core::Result<context::AppContext, std::string>> out;
  } job{std::move(assets), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        ::pthread_setname_np(::pthread_self(), "tavo-context");
        j->out.emplace(context::generate_context(j->assets));
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return tavo_core::err(ContextFailure{"unable to create thread with 8MiB stack", true});
  pthread_join(thread, nullptr);
  if (!job.out) return tavo_core::err(ContextFailure{"no result"});
  if (!*job.out) return tavo_core::err(ContextFailure{job.out->error()});
  return std::move(*job.out).value();
}

}  // namespace tavo_app::startup
