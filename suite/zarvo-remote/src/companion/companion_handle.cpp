#include "zarvo_remote/companion/companion_handle.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <functional>

#include "tavo_core/log.hpp"
#include "zarvo_remote/companion/core_session_handler.hpp"
#include "zarvo_remote/companion/pairing_offer_view.hpp"
#include "zarvo_remote/companion/share.hpp"
#include "zarvo_remote/desktop/blocking.hpp"

namespace zarvo_remote::companion {
namespace {

constexpr std::string_view kHandleTarget = "zarvo_remote::companion";
constexpr std::chrono::seconds kFullPassEvery{60};

}  // namespace

class CompanionHandle::SlotGuard {
 public:
  explicit SlotGuard(CompanionHandle* handle) : handle_(handle) {}
  SlotGuard(SlotGuard&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;
  SlotGuard& operator=(SlotGuard&&) = delete;
  ~SlotGuard() {
    if (handle_) handle_->slot_.try_receive([](std::error_code, bool) {});
  }

 private:
  CompanionHandle* handle_;
};

std::shared_ptr<CompanionHandle> CompanionHandle::create(std::shared_ptr<Companion> companion, ListenerStart start,
                                                         asio::any_io_executor runtime, asio::any_io_executor blocking,
                                                         Options options) {
  return std::shared_ptr<CompanionHandle>(
      new CompanionHandle(std::move(companion), std::move(start), std::move(runtime), std::move(blocking), options));
}

tavo_core::Result<std::shared_ptr<CompanionHandle>, std::string> CompanionHandle::open(CompanionParts parts,
                                                                                     ListenerStart start,
                                                                                     asio::any_io_executor runtime,
                                                                                     asio::any_io_executor blocking) {
  auto opened = Companion::open(std::move(parts));
  if (!opened) return tavo_core::err(std::move(opened).error());
  return create(std::move(opened).value(), std::move(start), std::move(runtime), std::move(blocking), Options{});
}

CompanionHandle::CompanionHandle(std::shared_ptr<Companion> companion, ListenerStart start,
                                 asio::any_io_executor runtime, asio::any_io_executor blocking, Options options)
    : companion_(std::move(companion)),
      start_(std::move(start)),
      runtime_(runtime),
      blocking_(blocking),
      supervisor_strand_(asio::make_strand(runtime)),
      options_(options),
      handler_(std::make_shared<CoreSessionHandler>(companion_, blocking)),
      slot_(runtime, 1) {}

asio::awaitable<CompanionHandle::SlotGuard> CompanionHandle::lock_slot() {
  // The channel holds one message while the slot is taken; a second sender waits for it.
  co_await slot_.async_send(std::error_code{}, true, asio::use_awaitable);
  co_return SlotGuard(this);
}

void CompanionHandle::start_listener() {
  if (!options_.auto_start || closed_) return;
  if (supervisor_running_.exchange(true)) return;
  auto self = shared_from_this();
  asio::post(supervisor_strand_, [self] {
    asio::co_spawn(self->supervisor_strand_, [self]() -> asio::awaitable<void> { co_await self->supervise(); },
                   asio::bind_cancellation_slot(self->supervisor_stop_.slot(),
                                                [self](std::exception_ptr) { self->supervisor_running_ = false; }));
  });
}

void CompanionHandle::stop_supervisor() {
  auto self = shared_from_this();
  asio::post(supervisor_strand_, [self] { self->supervisor_stop_.emit(asio::cancellation_type::terminal); });
}

SessionFinished CompanionHandle::session_finished_hook() const {
  std::shared_ptr<Companion> companion = companion_;
  return [companion](const tavo_core::Result<desktop::SessionReport, desktop::SessionError>& result) {
    companion->session_finished(result);
  };
}

asio::awaitable<void> CompanionHandle::ensure_listener() {
  start_listener();
  bool attempted = false;
  {
    SlotGuard held = co_await lock_slot();
    if (listener_ || closed_) co_return;
    const std::function<bool()> read_switch = [this] { return companion_->switched_on(); };
    const auto on = co_await desktop::run_blocking<bool>(blocking_, read_switch);
    if (!on) co_return;
    attempted = true;
    const auto remembered = companion_->local_state().port;
    const bool any_port = options_.bind_addr.port() == 0;
    const SessionFinished finished = session_finished_hook();
    std::unique_ptr<RunningListener> started;
    if (any_port && remembered) {
      auto first = co_await start_(asio::ip::tcp::endpoint(options_.bind_addr.address(), *remembered),
                                   options_.advertise, handler_, finished);
      if (first) started = std::move(first).value();
    }
    if (!started) {
      auto second = co_await start_(options_.bind_addr, options_.advertise, handler_, finished);
      if (second) {
        started = std::move(second).value();
      } else {
        tavo_core::log::warn(kHandleTarget, "zarvo remote: listener failed: {}", second.error());
        std::lock_guard lock(error_mutex_);
        last_error_ = std::string(kListenerFailedText);
      }
    }
    if (started) {
      const std::uint16_t port = started->port();
      const std::function<bool()> share_port = [&] {
        if (auto shared = share::write_port(companion_->shared_folder(), companion_->own_app(), port); !shared) {
          tavo_core::log::warn(kHandleTarget, "zarvo remote: listener port not shared with the other apps: {}",
                               shared.error());
        }
        if (any_port && remembered != port) {
          if (auto kept = companion_->remember_port(port); !kept) {
            tavo_core::log::warn(kHandleTarget, "zarvo remote: listener port not remembered: {}", kept.error());
          }
        }
        return true;
      };
      co_await desktop::run_blocking<bool>(blocking_, share_port);
      listener_ = std::move(started);
      std::lock_guard lock(error_mutex_);
      last_error_.reset();
    }
  }
  if (attempted) companion_->notify_change();
}

asio::awaitable<void> CompanionHandle::stop_listener() {
  bool stopped = false;
  {
    SlotGuard held = co_await lock_slot();
    stopped = listener_ != nullptr;
    listener_.reset();
  }
  if (!stopped) co_return;
  const std::function<bool()> withdraw_port = [this] {
    (void)share::remove_port(companion_->shared_folder(), companion_->own_app());
    return true;
  };
  co_await desktop::run_blocking<bool>(blocking_, withdraw_port);
  companion_->notify_change();
}

asio::awaitable<std::optional<std::uint16_t>> CompanionHandle::listener_port() {
  SlotGuard held = co_await lock_slot();
  if (!listener_) co_return std::nullopt;
  co_return listener_->port();
}

asio::awaitable<void> CompanionHandle::shut_down() {
  closed_ = true;
  stop_supervisor();
  bool stopped = false;
  {
    SlotGuard held = co_await lock_slot();
    stopped = listener_ != nullptr;
    listener_.reset();
  }
  // A port file left by an earlier run that ended without its shutdown goes as well.
  const std::function<bool()> withdraw_port = [this] {
    (void)share::remove_port(companion_->shared_folder(), companion_->own_app());
    return true;
  };
  co_await desktop::run_blocking<bool>(blocking_, withdraw_port);
  if (stopped) companion_->notify_change();
}

asio::awaitable<void> CompanionHandle::refresh() {
  const std::function<bool()> ask_usable = [this] { return companion_->has_usable_pairing(); };
  const bool usable = co_await desktop::run_blocking<bool>(blocking_, ask_usable);
  if (!usable) co_await stop_listener();
}

asio::awaitable<CompanionStatus> CompanionHandle::status() {
  const std::function<bool()> read_switch = [this] { return companion_->switched_on(); };
  const bool on = co_await desktop::run_blocking<bool>(blocking_, read_switch);
  if (!on) {
    co_await stop_listener();
    co_return CompanionStatus{};
  }
  co_await refresh();
  CompanionStatus status;
  status.enabled = true;
  {
    SlotGuard held = co_await lock_slot();
    status.listening = listener_ != nullptr;
    if (listener_) status.port = listener_->port();
  }
  {
    std::lock_guard lock(error_mutex_);
    status.error = last_error_;
  }
  const std::function<std::vector<pairing::PairingSummary>()> summaries = [this] { return companion_->pairing_summaries(); };
  status.pairings = co_await desktop::run_blocking<std::vector<pairing::PairingSummary>>(blocking_, summaries);
  status.received_this_session = companion_->received_this_session();
  co_return status;
}

asio::awaitable<void> CompanionHandle::supervise() {
  asio::steady_timer timer(supervisor_strand_);
  auto last_pass = std::chrono::steady_clock::now();
  for (;;) {
    timer.expires_after(options_.round_interval);
    std::error_code waited;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, waited));
    if (waited) co_return;
    const std::function<bool()> read_switch = [this] { return companion_->switched_on(); };
    const bool on = co_await desktop::run_blocking<bool>(blocking_, read_switch);
    bool due = on != enabled_seen_.load();
    if (!due && on) {
      const std::function<bool()> file_changed = [this] { return companion_->pairings_file_changed(); };
      due = co_await desktop::run_blocking<bool>(blocking_, file_changed);
      const auto now = std::chrono::steady_clock::now();
      if (!due && now >= last_pass) due = now - last_pass >= kFullPassEvery;
    }
    if (!due) continue;
    last_pass = std::chrono::steady_clock::now();
    co_await supervisor_pass();
  }
}

asio::awaitable<void> CompanionHandle::supervisor_pass() {
  const std::function<bool()> read_switch = [this] { return companion_->switched_on(); };
  const bool on = co_await desktop::run_blocking<bool>(blocking_, read_switch);
  const bool position_changed = enabled_seen_.exchange(on) != on;
  if (!on) {
    co_await stop_listener();
    if (position_changed) companion_->notify_change();
    co_return;
  }
  if (!setup_done_.exchange(true)) {
    const std::function<bool()> prepare = [this] {
      companion_->forget_old_pairings();
      (void)companion_->app_keypair();
      companion_->load_key_cache();
      companion_->publish_public_key();
      return true;
    };
    co_await desktop::run_blocking<bool>(blocking_, prepare);
  }
  const std::function<bool()> sync = [this] { return companion_->sync_shared_pairings(); };
  const bool synced = co_await desktop::run_blocking<bool>(blocking_, sync);
  const std::function<bool()> ask_usable = [this] { return companion_->has_usable_pairing(); };
  const bool usable = co_await desktop::run_blocking<bool>(blocking_, ask_usable);
  if (usable) {
    co_await ensure_listener();
  } else {
    co_await refresh();
  }
  if (position_changed || synced) companion_->notify_change();
}

std::vector<pairing::SocketAddress> advertised_addresses(const CompanionHandle::Options& options, std::uint16_t port) {
  if (options.advertise) return pairing_addresses(port);
  const auto bound = options.bind_addr.address();
  pairing::SocketAddress own;
  own.v6 = bound.is_v6();
  if (bound.is_v6()) {
    const auto bytes = bound.to_v6().to_bytes();
    std::copy(bytes.begin(), bytes.end(), own.octets.begin());
  } else {
    const auto bytes = bound.to_v4().to_bytes();
    std::copy(bytes.begin(), bytes.end(), own.octets.begin());
  }
  own.port = port;
  return {own};
}

}  // namespace zarvo_remote::companion
