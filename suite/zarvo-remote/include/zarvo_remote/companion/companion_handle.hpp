#pragma once
// The running side of the companion core: the listener that phones connect to, started while the
// suite's switch is on and a pairing can open a session, its port published for the other
// applications and remembered for the next start, the status the application shows, and the
// supervisor loop that keeps all of it in step with the switch, the shared pairings and the clock.
// Includes Asio: for the sources that start the companion only.
//
// Thread safety: every operation may be called from any thread; the async ones run on the
// runtime given here and do their file and credential-store work on its blocking executor. The
// listener slot is an async lock, so two starts never run at once.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zarvo_remote/companion/companion.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"
#include "zarvo_remote/pairing/link.hpp"

namespace zarvo_remote::companion {

// A started listener; dropping it stops it.
class RunningListener {
 public:
  virtual ~RunningListener() = default;
  virtual std::uint16_t port() const = 0;
};

using SessionFinished = std::function<void(const tavo_core::Result<desktop::SessionReport, desktop::SessionError>&)>;
// Starts the listener on the address (announcing it on the network when asked), serving every
// session with the handler and telling `finished` of each session's end; or the reason it failed.
using ListenerStart = std::function<asio::awaitable<tavo_core::Result<std::unique_ptr<RunningListener>, std::string>>(
    asio::ip::tcp::endpoint bind, bool advertise, std::shared_ptr<desktop::CompanionSessionHandler> handler,
    SessionFinished finished)>;

struct CompanionStatus {
  std::vector<pairing::PairingSummary> pairings;
  std::optional<std::string> error;  // why the listener could not start
  std::optional<std::uint16_t> port;
  std::uint32_t received_this_session = 0;
  bool enabled = false;
  bool listening = false;
};

inline constexpr std::string_view kListenerFailedText =
    "Der Rechner kann gerade keine Verbindungen annehmen. Prüfe Firewall und Netzwerk.";

class CompanionHandle : public std::enable_shared_from_this<CompanionHandle> {
 public:
  struct Options {
    std::chrono::steady_clock::duration round_interval = std::chrono::seconds(5);
    asio::ip::tcp::endpoint bind_addr{asio::ip::address_v4::any(), 0};
    bool advertise = true;
    bool auto_start = true;  // whether start_listener may start the supervisor loop
  };

  static std::shared_ptr<CompanionHandle> create(std::shared_ptr<Companion> companion, ListenerStart start,
                                                 asio::any_io_executor runtime, asio::any_io_executor blocking,
                                                 Options options);
  // Opens the core (Companion::open: blocks on its files) and hands it out with the options an
  // opened core starts with; the opening's error text.
  static tavo_core::Result<std::shared_ptr<CompanionHandle>, std::string> open(CompanionParts parts, ListenerStart start,
                                                                               asio::any_io_executor runtime,
                                                                               asio::any_io_executor blocking);

  Companion& companion() { return *companion_; }
  const Options& options() const { return options_; }

  // Starts the supervisor loop unless it runs or auto_start is off.
  void start_listener();
  // Ends the supervisor loop at its next wait; the listener stays as it is.
  void stop_supervisor();
  bool supervisor_running() const { return supervisor_running_; }

  // Starts the listener when the switch is on and none runs.
  asio::awaitable<void> ensure_listener();
  asio::awaitable<void> stop_listener();
  // Stops the listener when no pairing can open a session any more.
  asio::awaitable<void> refresh();
  asio::awaitable<CompanionStatus> status();
  // The running listener's port, none while none runs.
  asio::awaitable<std::optional<std::uint16_t>> listener_port();
  // One pass of the supervisor loop at once: the switch, the one-time preparation, the shared
  // pairings and the listener.
  asio::awaitable<void> supervisor_pass();
  // For good: ends the supervisor loop, stops the listener and withdraws the port file; no
  // listener starts afterwards. The change notifier hears of a stopped listener.
  asio::awaitable<void> shut_down();

 private:
  CompanionHandle(std::shared_ptr<Companion> companion, ListenerStart start, asio::any_io_executor runtime,
                  asio::any_io_executor blocking, Options options);

  // Holds the listener slot until dropped.
  class SlotGuard;
  asio::awaitable<SlotGuard> lock_slot();
  asio::awaitable<void> supervise();
  SessionFinished session_finished_hook() const;

  std::shared_ptr<Companion> companion_;
  ListenerStart start_;
  asio::any_io_executor runtime_;
  asio::any_io_executor blocking_;
  asio::strand<asio::any_io_executor> supervisor_strand_;
  Options options_;
  std::shared_ptr<desktop::CompanionSessionHandler> handler_;

  asio::experimental::concurrent_channel<void(std::error_code, bool)> slot_;
  std::unique_ptr<RunningListener> listener_;  // under slot_

  std::mutex error_mutex_;
  std::optional<std::string> last_error_;

  asio::cancellation_signal supervisor_stop_;  // used on supervisor_strand_ only
  std::atomic<bool> supervisor_running_{false};
  std::atomic<bool> enabled_seen_{false};
  std::atomic<bool> setup_done_{false};
  std::atomic<bool> closed_{false};  // set by shut_down; read under slot_ for the listener
};

// The addresses a pairing link offers for the running listener's port: every usable local
// address of the computer when the listener is advertised, else only the address it is bound
// to. Reads the network interfaces (blocks); any thread.
std::vector<pairing::SocketAddress> advertised_addresses(const CompanionHandle::Options& options, std::uint16_t port);

}  // namespace zarvo_remote::companion
