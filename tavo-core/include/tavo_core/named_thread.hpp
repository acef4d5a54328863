#pragma once
// A thread with a name, owned by whoever started it and joined when its owner lets go of it:
// the one way every library starts a thread of its own. Nothing is ever left running unowned.
//
// Threads: start may be called from any thread; join and the destructor from any thread,
// the thread itself included (its last owner let go inside its body).

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "tavo_core/result.hpp"

namespace tavo_core {

class NamedThread {
 public:
  struct Options {
    std::size_t stack_bytes = 0;  // 0: the system's default stack
  };

  // Runs the body on a new thread named `name` (Linux keeps its first 15 bytes). An exception
  // that escapes the body is logged at error level as "panic in <name>: ..." and ends only the
  // body. Failure to start gives the system's text.
  // The body may be move-only; its captures are released on the thread when it returns.
  template <class Body>
  static Result<NamedThread, std::string> start(std::string name, Body&& body, Options options);
  template <class Body>
  static Result<NamedThread, std::string> start(std::string name, Body&& body) {
    return start(std::move(name), std::forward<Body>(body), Options{});
  }

  NamedThread() = default;
  NamedThread(NamedThread&& other) noexcept;
  // Joins the thread held so far before taking the other one.
  NamedThread& operator=(NamedThread&& other) noexcept;
  NamedThread(const NamedThread&) = delete;
  NamedThread& operator=(const NamedThread&) = delete;
  ~NamedThread() { join(); }

  // Waits until the body has returned. Called on the thread itself, which cannot wait for
  // itself, it returns at once: the body is on its way out and the thread ends by itself.
  void join();
  // True while a started thread has not been joined.
  bool joinable() const { return running_; }
  // True when called on this thread.
  bool is_current() const;
  const std::string& name() const { return name_; }

 private:
  static Result<NamedThread, std::string> start_function(std::string name, std::function<void()> body,
                                                         Options options);

  pthread_t id_{};
  bool running_ = false;  // started and not joined
  std::string name_;
};

template <class Body>
Result<NamedThread, std::string> NamedThread::start(std::string name, Body&& body, Options options) {
  auto held = std::make_shared<std::decay_t<Body>>(std::forward<Body>(body));
  return start_function(std::move(name), [held] { (*held)(); }, options);
}

}  // namespace tavo_core
