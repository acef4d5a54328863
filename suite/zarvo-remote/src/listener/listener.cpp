#include "zarvo_remote/listener/listener.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <semaphore>
#include <string_view>
#include <system_error>
#include <vector>

#include "tavo_core/log.hpp"
#include "zarvo_remote/desktop/blocking.hpp"
#include "zarvo_remote/desktop/local_address.hpp"
#include "zarvo_remote/desktop/session.hpp"

// The coroutines keep file-local records in their frames; GCC 12 takes the frame for a type
// with linkage and warns of members without it, which is no fault in one source file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace zarvo_remote::listener {

namespace {

using asio::ip::tcp;

constexpr std::string_view kListenerTarget = "zarvo_remote::listener";
constexpr auto kAcceptRetry = std::chrono::milliseconds(200);

using Strand = asio::strand<asio::any_io_executor>;

// The permits and per-address counts, shared by the accept loop and its connection tasks.
struct Limits {
  std::counting_semaphore<kConnectionPermits> permits{kConnectionPermits};
  std::mutex counts_mutex;
  std::map<asio::ip::address, int> counts;
};

// One admitted connection's permit and count; given back when its task ends, an abort included.
class Admission {
 public:
  // Nothing when all permits are taken or the peer already runs its most connections.
  static std::unique_ptr<Admission> take(const std::shared_ptr<Limits>& limits, const asio::ip::address& peer) {
    if (!limits->permits.try_acquire()) return nullptr;
    {
      const std::lock_guard lock(limits->counts_mutex);
      int& count = limits->counts[peer];
      if (count < kConnectionsPerAddress) {
        ++count;
        return std::unique_ptr<Admission>(new Admission(limits, peer));
      }
    }
    limits->permits.release();
    return nullptr;
  }
  Admission(const Admission&) = delete;
  Admission& operator=(const Admission&) = delete;
  ~Admission() {
    limits_->permits.release();
    const std::lock_guard lock(limits_->counts_mutex);
    const auto found = limits_->counts.find(peer_);
    if (found != limits_->counts.end() && --found->second <= 0) limits_->counts.erase(found);
  }

 private:
  Admission(std::shared_ptr<Limits> limits, asio::ip::address peer) : limits_(std::move(limits)), peer_(peer) {}

  std::shared_ptr<Limits> limits_;
  asio::ip::address peer_;
};

// A spawned task and what aborts it. The signal is emitted only on the task's own strand, where
// the task's coroutine runs, since a cancellation signal is not safe across threads.
struct SpawnedTask {
  explicit SpawnedTask(Strand s) : strand(std::move(s)) {}
  Strand strand;
  asio::cancellation_signal abort;
  std::atomic<bool> finished{false};
};

void abort_task(const std::shared_ptr<SpawnedTask>& task) {
  asio::post(task->strand, [task] { task->abort.emit(asio::cancellation_type::terminal); });
}

// The connection tasks of one accept loop; dropping the set aborts every task in it.
class ConnectionTasks {
 public:
  ConnectionTasks() = default;
  ConnectionTasks(const ConnectionTasks&) = delete;
  ConnectionTasks& operator=(const ConnectionTasks&) = delete;
  ~ConnectionTasks() {
    for (const auto& task : tasks_) {
      if (!task->finished) abort_task(task);
    }
  }
  void add(std::shared_ptr<SpawnedTask> task) { tasks_.push_back(std::move(task)); }
  void remove_finished() { std::erase_if(tasks_, [](const auto& task) { return task->finished.load(); }); }

 private:
  std::vector<std::shared_ptr<SpawnedTask>> tasks_;
};

struct Connection {
  tcp::socket stream;
  std::unique_ptr<Admission> admission;
  std::shared_ptr<desktop::CompanionSessionHandler> handler;
  std::shared_ptr<const SessionFinished> on_session_finished;
};

asio::awaitable<void> run_connection(std::shared_ptr<Connection> connection) {
  std::error_code ignored;
  connection->stream.set_option(tcp::no_delay(true), ignored);
  const SessionOutcome outcome = co_await desktop::serve_connection(std::move(connection->stream), connection->handler);
  // A session that a stop ended without a suspension left gives no report either.
  const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none) co_return;
  if (!outcome) tavo_core::log::info(kListenerTarget, "companion session ended: {}", outcome.error().text());
  (*connection->on_session_finished)(outcome);
}

// Whatever escapes a task other than its abort is a fault worth a line.
void log_escaped(const std::exception_ptr& escaped) {
  if (!escaped) return;
  try {
    std::rethrow_exception(escaped);
  } catch (const std::system_error& error) {
    if (error.code() == asio::error::operation_aborted) return;
    tavo_core::log::error(kListenerTarget, "companion task failed: {}", error.what());
  } catch (const std::exception& error) {
    tavo_core::log::error(kListenerTarget, "companion task failed: {}", error.what());
  } catch (...) {
    tavo_core::log::error(kListenerTarget, "companion task failed");
  }
}

}  // namespace

struct Listener::Loop {
  explicit Loop(Strand s) : task(std::move(s)) {}
  SpawnedTask task;
};

namespace {

// The socket is the loop's own: it closes when the loop's frame goes, an abort included.
asio::awaitable<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<desktop::CompanionSessionHandler> handler,
                                  std::shared_ptr<const SessionFinished> on_session_finished) {
  const auto limits = std::make_shared<Limits>();
  ConnectionTasks tasks;
  const asio::any_io_executor executor = acceptor.get_executor();
  for (;;) {
    auto task = std::make_shared<SpawnedTask>(asio::make_strand(executor));
    std::error_code error;
    tcp::socket stream = co_await acceptor.async_accept(task->strand, asio::redirect_error(asio::use_awaitable, error));
    if (error) {
      const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
      if (state.cancelled() != asio::cancellation_type::none) co_return;
      tavo_core::log::warn(kListenerTarget, "companion listener accept failed: {}", error.message());
      asio::steady_timer pause(executor, kAcceptRetry);
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
      continue;
    }
    tasks.remove_finished();
    // Refused connections are closed at once, without a byte and without a line.
    const tcp::endpoint peer = stream.remote_endpoint(error);
    if (error || !desktop::is_local_address(peer.address())) continue;
    std::unique_ptr<Admission> admission = Admission::take(limits, peer.address());
    if (!admission) continue;
    auto connection = std::make_shared<Connection>(
        Connection{std::move(stream), std::move(admission), handler, on_session_finished});
    asio::co_spawn(task->strand, run_connection(connection),
                   asio::bind_cancellation_slot(task->abort.slot(), [task](const std::exception_ptr& escaped) {
                     task->finished = true;
                     log_escaped(escaped);
                   }));
    tasks.add(std::move(task));
  }
}

}  // namespace

ListenerSettings loopback_settings() { return ListenerSettings{{asio::ip::address_v4::loopback(), 0}, false}; }

asio::awaitable<tavo_core::Result<Listener, std::string>> Listener::start(
    const asio::ip::tcp::endpoint& bind_address, bool advertise,
    const std::shared_ptr<desktop::CompanionSessionHandler>& handler,
    const std::shared_ptr<const SessionFinished>& on_session_finished) {
  const tcp::endpoint address = bind_address;
  const std::shared_ptr<desktop::CompanionSessionHandler> shared_handler = handler;
  const std::shared_ptr<const SessionFinished> hook = on_session_finished;
  const asio::any_io_executor executor = co_await asio::this_coro::executor;

  tcp::acceptor acceptor(executor);
  std::error_code error;
  acceptor.open(address.protocol(), error);
  // As every listener of this kind: a remembered port is bound again while old connections linger.
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(address, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) co_return tavo_core::err(error.message());
  const tcp::endpoint local = acceptor.local_endpoint(error);
  if (error) co_return tavo_core::err(error.message());

  std::optional<CompanionServiceRegistration> registration;
  if (advertise) {
    const wire::AppId app = shared_handler->own_app();
    const std::uint16_t port = local.port();
    auto announced = co_await desktop::run_blocking<tavo_core::Result<CompanionServiceRegistration, AdvertiseError>>(
        shared_handler->blocking_executor(), [&] { return listener::advertise(app, port); });
    if (announced) {
      registration.emplace(std::move(announced).value());
    } else if (announced.error().no_daemon) {
      tavo_core::log::warn(kListenerTarget, "companion listener: local network discovery skipped: {}", announced.error().text);
    } else {
      co_return tavo_core::err("local network discovery: " + announced.error().text);
    }
  }

  auto loop = std::make_shared<Loop>(asio::make_strand(executor));
  auto* task = &loop->task;
  asio::co_spawn(task->strand, accept_loop(std::move(acceptor), shared_handler, hook),
                 asio::bind_cancellation_slot(task->abort.slot(), [loop](const std::exception_ptr& escaped) {
                   loop->task.finished = true;
                   log_escaped(escaped);
                 }));
  co_return Listener(std::move(loop), local, std::move(registration), shared_handler->blocking_executor());
}

Listener::Listener(std::shared_ptr<Loop> loop, asio::ip::tcp::endpoint local_address,
                   std::optional<CompanionServiceRegistration> registration, asio::any_io_executor blocking)
    : loop_(std::move(loop)),
      local_address_(local_address),
      registration_(std::move(registration)),
      blocking_(std::move(blocking)) {}

Listener::Listener(Listener&&) noexcept = default;

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    stop();
    loop_ = std::move(other.loop_);
    local_address_ = other.local_address_;
    registration_ = std::move(other.registration_);
    blocking_ = std::move(other.blocking_);
  }
  return *this;
}

Listener::~Listener() { stop(); }

void Listener::stop() {
  if (!loop_) return;
  const std::shared_ptr<Loop> loop = std::move(loop_);
  asio::post(loop->task.strand, [loop] { loop->task.abort.emit(asio::cancellation_type::terminal); });
  if (registration_) {
    asio::post(blocking_, [withdrawn = std::move(*registration_)] {});
    registration_.reset();
  }
}

std::optional<std::string> Listener::advertised_name() const {
  if (!registration_) return std::nullopt;
  return registration_->name();
}

}  // namespace zarvo_remote::listener

#pragma GCC diagnostic pop
