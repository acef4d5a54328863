#pragma once
// The application's async runtime: a few threads running async work and timers, and a pool
// for blocking work (store writes, file and credential-store access), so that async threads
// never block, with one ordered queue on that pool. Every member may be called from any
// thread. Exceptions never cross a thread edge: a closure that throws on the pool ends as
// the task-join error of its future, and the body of an async task that
// throws is logged and the process goes on.

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "tavo_core/result.hpp"

namespace tavo_app::runtime {

struct ExecutorAccess;

inline constexpr std::string_view kLogTarget = "tavo_app::runtime";

// A blocking task that did not give its value: the closure threw, or the pool was stopped
// before it ran.
struct JoinError {
  enum class Kind { panicked, cancelled };
  Kind kind = Kind::panicked;
  std::string detail;  // what the exception said

  // "task panicked: <detail>" or "task was cancelled", the text a command body returns.
  std::string message() const;
};

template <class T>
using JoinResult = tavo_core::Result<T, JoinError>;

// What an escaped exception says, for logs and join errors.
std::string describe_exception(const std::exception_ptr& error);

// Runs the body, catching what escapes it: logged at error level as "panic in <where>: ...".
// True when the body returned normally.
bool run_guarded(std::string_view where, const std::function<void()>& body);

class Runtime {
 public:
  struct Options {
    std::size_t async_threads = 2;
    std::size_t blocking_threads = 4;
  };

  explicit Runtime(Options options);
  Runtime() : Runtime(Options{}) {}
  // Stops the async threads and waits for the blocking pool to finish what it is running;
  // blocking tasks not yet started end cancelled.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs the task on an async thread; a throwing task is logged.
  void spawn(std::function<void()> task);
  // Runs the task on an async thread once the delay has passed (unless the runtime stops first).
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);
  // Runs the task on the blocking pool after every task handed here before it has ended, and
  // before any handed here after it: one ordered queue, never two of its tasks at once. A
  // throwing task is logged. Any thread; tasks not started when the runtime stops are dropped.
  void spawn_ordered(std::function<void()> task);

  // Runs the closure on the blocking pool; the future gives its value or the join error.
  template <class F>
  std::future<JoinResult<std::invoke_result_t<std::decay_t<F>&>>> spawn_blocking(F&& closure);

  // Runs the closure on the blocking pool and hands its value or the join error to `done`,
  // without anyone waiting: `done` runs on the pool thread, or where a task the stopped
  // runtime never started is released (then with the cancellation).
  template <class F, class Done>
  void spawn_blocking_then(F&& closure, Done&& done);

  // spawn_blocking and wait for it.
  template <class F>
  JoinResult<std::invoke_result_t<std::decay_t<F>&>> run_blocking(F&& closure) {
    return spawn_blocking(std::forward<F>(closure)).get();
  }

 private:
  friend struct ExecutorAccess;  // the Asio executors of runtime/executors.hpp
  void post_blocking(std::function<void()> job);

  struct Impl;
  std::shared_ptr<Impl> impl_;
};

namespace detail {

// The settling of one blocking task; released without being settled, it settles cancelled.
template <class R>
struct BlockingState {
  std::function<void(JoinResult<R>)> settle;
  bool settled = false;
  ~BlockingState() {
    if (!settled) run_guarded("blocking task", [this] { settle(tavo_core::err(JoinError{JoinError::Kind::cancelled, {}})); });
  }
};

}  // namespace detail

template <class F, class Done>
void Runtime::spawn_blocking_then(F&& closure, Done&& done) {
  using R = std::invoke_result_t<std::decay_t<F>&>;
  auto state = std::make_shared<detail::BlockingState<R>>();
  state->settle = std::forward<Done>(done);
  auto body = std::make_shared<std::decay_t<F>>(std::forward<F>(closure));
  post_blocking([state, body]() {
    std::optional<JoinResult<R>> outcome;
    try {
      if constexpr (std::is_void_v<R>) {
        (*body)();
        outcome.emplace();
      } else {
        outcome.emplace((*body)());
      }
    } catch (...) {
      outcome.emplace(tavo_core::err(JoinError{JoinError::Kind::panicked, describe_exception(std::current_exception())}));
    }
    state->settled = true;
    run_guarded("blocking task", [&] { state->settle(std::move(*outcome)); });
  });
}

template <class F>
std::future<JoinResult<std::invoke_result_t<std::decay_t<F>&>>> Runtime::spawn_blocking(F&& closure) {
  using R = std::invoke_result_t<std::decay_t<F>&>;
  auto promise = std::make_shared<std::promise<JoinResult<R>>>();
  auto future = promise->get_future();
  spawn_blocking_then(std::forward<F>(closure), [promise](JoinResult<R> result) { promise->set_value(std::move(result)); });
  return future;
}

}  // namespace tavo_app::runtime
