#include "tavo_app/runtime/runtime.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <mutex>
#include <vector>

#include "runtime/executors.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/named_thread.hpp"

namespace tavo_app::runtime {

std::string JoinError::message() const {
  if (kind == Kind::cancelled) return "task was cancelled";
  return "task panicked: " + detail;
}

std::string describe_exception(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
  return "no exception";
}

bool run_guarded(std::string_view where, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (...) {
    tavo_core::log::error(kLogTarget, "panic in {}: {}", where, describe_exception(std::current_exception()));
    return false;
  }
}

struct Runtime::Impl {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
  std::vector<tavo_core::NamedThread> threads;
  asio::thread_pool pool;
  // Set when the last owner let go inside one of the runtime's own tasks: the thread that
  // stops it, which lets go of it (and of itself) last.
  tavo_core::NamedThread stopper;
  std::mutex stopper_mutex;
  // The ordered queue lives on the pool: its tasks block (store, files, secrets), which the
  // async threads must never do.
  asio::strand<asio::thread_pool::executor_type> ordered;

  explicit Impl(std::size_t blocking) : pool(blocking == 0 ? 1 : blocking), ordered(asio::make_strand(pool)) {}

  bool on_own_thread() {
    for (const auto& t : threads) {
      if (t.is_current()) return true;
    }
    return pool.get_executor().running_in_this_thread();
  }

  void shut_down() {
    work.reset();
    io.stop();
    for (auto& t : threads) t.join();
    pool.stop();
    pool.join();
  }
};

Runtime::Runtime(Options options) : impl_(std::make_shared<Impl>(options.blocking_threads)) {
  const std::size_t count = options.async_threads == 0 ? 1 : options.async_threads;
  for (std::size_t i = 0; i < count; ++i) {
    auto started = tavo_core::NamedThread::start("tavo-rt-" + std::to_string(i), [io = &impl_->io]() {
      // A task that throws is caught by its wrapper; run only ends when the runtime stops.
      io->run();
    });
    if (started) {
      impl_->threads.push_back(std::move(*started));
    } else {
      tavo_core::log::error(kLogTarget, "runtime thread: {}", started.error());
    }
  }
}

Runtime::~Runtime() {
  if (!impl_->on_own_thread()) {
    impl_->shut_down();
    return;
  }
  // The last owner let go inside one of our own tasks, and no thread can join itself: a
  // thread of its own waits until that task has returned. It holds the runtime's state, which
  // holds it, so it is the last to go and is not waited for.
  auto impl = std::move(impl_);
  std::unique_lock handing(impl->stopper_mutex);
  auto stopper = tavo_core::NamedThread::start("tavo-rt-stop", [impl]() mutable {
    { std::lock_guard handed(impl->stopper_mutex); }
    impl->shut_down();
  });
  if (!stopper) {
    tavo_core::log::error(kLogTarget, "runtime stop thread: {}", stopper.error());
    impl->work.reset();
    impl->io.stop();
    impl->pool.stop();
    // Freeing the state here would free the loop this very thread runs in: it is kept.
    new std::shared_ptr<Impl>(std::move(impl));
    return;
  }
  impl->stopper = std::move(*stopper);
}

void Runtime::spawn(std::function<void()> task) {
  asio::post(impl_->io, [task = std::move(task)]() { run_guarded("async task", task); });
}

void Runtime::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(impl_->io, delay);
  timer->async_wait([timer, task = std::move(task)](const std::error_code& ec) {
    if (!ec) run_guarded("async task", task);
  });
}

void Runtime::spawn_ordered(std::function<void()> task) {
  asio::post(impl_->ordered, [task = std::move(task)]() { run_guarded("ordered task", task); });
}

void Runtime::post_blocking(std::function<void()> job) { asio::post(impl_->pool, std::move(job)); }

Executors ExecutorAccess::of(const Runtime& runtime) {
  return Executors{runtime.impl_->io.get_executor(), runtime.impl_->pool.get_executor()};
}

}  // namespace tavo_app::runtime
