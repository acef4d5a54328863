#include "tavo_app/services/companion_service.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/use_future.hpp>

#include <future>

#include "services/companion_state.hpp"
#include "tavo_app/process/teardown.hpp"
#include "tavo_app/services/companion_session.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_remote/companion/listener_start.hpp"
#include "zarvo_remote/companion/pairing_offer_view.hpp"
#include "zarvo_remote/desktop/blocking.hpp"

namespace tavo_app::services::companion {
namespace {

namespace zc = zarvo_remote::companion;

class CompanionNaming final : public DesktopNaming {
 public:
  std::string desktop_label(const std::optional<std::string>& host_name) const override {
    return zc::desktop_display_name(host_name);
  }
};

asio::awaitable<void> start_task(std::shared_ptr<const CompanionService> service, runtime::Executors executors) {
  auto loaded = co_await load_state(*service, executors);
  if (!loaded) co_return;
  const HandlePtr handle = std::move(loaded).value();
  co_await handle->supervisor_pass();
  handle->start_listener();
}

}  // namespace

std::shared_ptr<const CompanionService> create_service(ServiceParts parts) {
  auto host = std::make_shared<AppCompanionHost>(parts.companion_folder, std::move(parts.store), std::move(parts.importer));
  auto service = std::make_shared<CompanionService>();
  service->shared_folder = parts.shared_folder;
  auto opener = std::make_shared<Opener>();
  opener->open = [parts = std::move(parts), host](const runtime::Executors& executors) {
    zc::CompanionParts core{.companion_folder = parts.companion_folder,
                            .shared_folder = parts.shared_folder,
                            .own_app = zarvo_remote::wire::AppId::tavo,
                            .desktop_name = companion_desktop_name(CompanionNaming{}),
                            .key_store = parts.key_store,
                            .clock = std::make_shared<zc::SystemClock>(),
                            .host = host,
                            .claim_gate = true,
                            .notify = parts.notify,
                            .monotonic = {}};
    return zc::CompanionHandle::open(std::move(core), zc::suite_listener_start(), executors.async, executors.blocking);
  };
  service->opener = std::move(opener);
  service->core = std::make_shared<CoreSlot>();
  return service;
}

std::shared_ptr<const CompanionService> unavailable_service(std::string text) {
  auto service = std::make_shared<CompanionService>();
  service->unavailable = std::move(text);
  service->core = std::make_shared<CoreSlot>();
  return service;
}

asio::awaitable<tavo_core::Result<HandlePtr, std::string>> load_state(const CompanionService& service,
                                                                       runtime::Executors executors) {
  if (const HandlePtr* opened = service.core->handle.get()) co_return *opened;
  if (!service.opener) co_return tavo_core::err(service.unavailable);
  const std::shared_ptr<const Opener> opener = service.opener;
  const std::shared_ptr<CoreSlot> core = service.core;
  const std::function<tavo_core::Result<HandlePtr, std::string>()> open = [&]() -> tavo_core::Result<HandlePtr, std::string> {
    std::lock_guard one_at_a_time(core->opening);
    if (const HandlePtr* opened = core->handle.get()) return *opened;
    auto handle = opener->open(executors);
    if (!handle) return tavo_core::err(std::move(handle).error());
    core->handle.set(*handle);
    return *core->handle.get();
  };
  auto opened = co_await zarvo_remote::desktop::run_blocking<tavo_core::Result<HandlePtr, std::string>>(executors.blocking, open);
  if (!opened) {
    tavo_core::log::error(kServiceLogTarget, "zarvo remote: companion state unreadable: {}", opened.error());
    co_return tavo_core::err(std::string(kUnreadableText));
  }
  co_return std::move(opened).value();
}

asio::awaitable<bool> switched_on(const HandlePtr& handle, const runtime::Executors& executors) {
  const std::function<bool()> read_switch = [&handle] { return handle->companion().switched_on(); };
  co_return co_await zarvo_remote::desktop::run_blocking<bool>(executors.blocking, read_switch);
}

void spawn_start(std::shared_ptr<const CompanionService> service, runtime::Runtime& runtime) {
  const runtime::Executors executors = runtime::executors(runtime);
  asio::co_spawn(executors.async, start_task(std::move(service), executors), [](std::exception_ptr error) {
    if (error) {
      tavo_core::log::error(kServiceLogTarget, "zarvo remote: start failed: {}", runtime::describe_exception(error));
    }
  });
}

void shutdown(const CompanionService& service, runtime::Runtime& runtime) {
  const HandlePtr* opened = service.core->handle.get();
  if (!opened) return;
  const HandlePtr handle = *opened;
  auto stopped = asio::co_spawn(runtime::executors(runtime).async, handle->shut_down(), asio::use_future);
  if (!teardown::join_with_deadline(stopped.share(), kShutdownLimit)) {
    tavo_core::log::warn(kServiceLogTarget, "zarvo remote: the listener did not stop within {} ms",
                         kShutdownLimit.count());
  }
}

}  // namespace tavo_app::services::companion
