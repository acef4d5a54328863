#pragma once
// The runtime's async threads and its blocking pool as Asio executors, for the services written
// on Asio's coroutines, timers and sockets (the phone companion). Includes Asio: for the sources
// that start such a service only. Any thread.

#include <asio/any_io_executor.hpp>

#include "tavo_app/runtime/runtime.hpp"

namespace tavo_app::runtime {

struct Executors {
  asio::any_io_executor async;     // the async threads: tasks, timers, sockets
  asio::any_io_executor blocking;  // the blocking pool
};

struct ExecutorAccess {
  static Executors of(const Runtime& runtime);
};

inline Executors executors(const Runtime& runtime) { return ExecutorAccess::of(runtime); }

}  // namespace tavo_app::runtime
