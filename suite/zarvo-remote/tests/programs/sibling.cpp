// The suite's meetings application as far as the phone companion goes: a companion core of
// "pelu" on the shared folder, its keys in memory, running its supervisor (and so its own
// listener once a pairing key reaches it) until SIGTERM or SIGINT, then shutting down. Prints
// "ready" once its first pass is done. Arguments: own companion folder, shared folder.
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <cstdio>

#include "support/companion_fakes.hpp"
#include "zarvo_remote/companion/companion_handle.hpp"
#include "zarvo_remote/companion/listener_start.hpp"

int main(int argc, char** argv) {
  namespace zc = zarvo_remote::companion;
  if (argc != 3) return 2;
  asio::io_context io;
  asio::thread_pool blocking{2};
  auto opened = zc::CompanionHandle::open(zc::CompanionParts{.companion_folder = argv[1],
                                                             .shared_folder = argv[2],
                                                             .own_app = zarvo_remote::wire::AppId::pelu,
                                                             .desktop_name = "Schreibtisch",
                                                             .key_store = std::make_shared<zc::fakes::MemoryKeyStore>(),
                                                             .clock = std::make_shared<zc::SystemClock>(),
                                                             .host = {},
                                                             .claim_gate = true,
                                                             .notify = {},
                                                             .monotonic = {}},
                                          zc::suite_listener_start(), io.get_executor(), blocking.get_executor());
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().c_str());
    return 1;
  }
  const auto handle = *opened;
  asio::co_spawn(
      io,
      [handle]() -> asio::awaitable<void> {
        co_await handle->supervisor_pass();
        handle->start_listener();
        std::printf("ready\n");
        std::fflush(stdout);
      },
      asio::detached);
  asio::signal_set signals(io, SIGTERM, SIGINT);
  signals.async_wait([&](const std::error_code&, int) {
    asio::co_spawn(
        io, [handle]() -> asio::awaitable<void> { co_await handle->shut_down(); }, [&](std::exception_ptr) { io.stop(); });
  });
  io.run();
  blocking.join();
  return 0;
}
