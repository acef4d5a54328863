#pragma once
// The companion's TCP server for phones: one listening socket, optionally announced over mDNS,
// admitting connections only from local network addresses, at most 16 at once and 4 per peer
// address, each served by one desktop session as its own task. After each session the owner's
// hook hears the outcome. Includes Asio: for the sources of the companion service.
//
// Thread safety: `start` runs on the runtime's async executor and spawns the accept loop there;
// the hook is called from the connection tasks, several at once. A `Listener` may be dropped on
// any thread: that stops it without waiting.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tavo_core/result.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"
#include "zarvo_remote/listener/advertise.hpp"

namespace zarvo_remote::listener {

inline constexpr std::size_t kConnectionPermits = 16;
inline constexpr int kConnectionsPerAddress = 4;

using SessionOutcome = tavo_core::Result<desktop::SessionReport, desktop::SessionError>;
using SessionFinished = std::function<void(const SessionOutcome&)>;

// Where the companion listens and whether it announces itself: by default every IPv4 interface
// on a port the system picks, announced; in loopback mode 127.0.0.1 only, not announced.
struct ListenerSettings {
  asio::ip::tcp::endpoint bind_address{asio::ip::address_v4::any(), 0};
  bool advertise = true;
};
ListenerSettings loopback_settings();

class Listener {
 public:
  // Binds exactly `bind_address` (a failure comes back unchanged), reads the bound address,
  // announces the service for the handler's `own_app` when `advertise` is set ("local network
  // discovery: <text>" on failure; without an Avahi daemon a warning and no announcement), then
  // spawns the accept loop. A failure leaves nothing running. The arguments are copied before
  // the first suspension.
  static asio::awaitable<tavo_core::Result<Listener, std::string>> start(
      const asio::ip::tcp::endpoint& bind_address, bool advertise,
      const std::shared_ptr<desktop::CompanionSessionHandler>& handler,
      const std::shared_ptr<const SessionFinished>& on_session_finished);

  Listener(Listener&&) noexcept;
  Listener& operator=(Listener&&) noexcept;
  // Stops the accept loop and aborts every running session at its next suspension point: no
  // report, no hook call, their permits and counts given back; then withdraws the announcement.
  ~Listener();

  // The bound address, with the port the system chose when port 0 was asked.
  const asio::ip::tcp::endpoint& local_address() const { return local_address_; }
  // The announced instance name, when the listener was announced.
  std::optional<std::string> advertised_name() const;

 private:
  struct Loop;
  Listener(std::shared_ptr<Loop> loop, asio::ip::tcp::endpoint local_address,
           std::optional<CompanionServiceRegistration> registration, asio::any_io_executor blocking);
  void stop();

  std::shared_ptr<Loop> loop_;
  asio::ip::tcp::endpoint local_address_;
  std::optional<CompanionServiceRegistration> registration_;
  asio::any_io_executor blocking_;  // where the announcement is withdrawn: it talks to the daemon
};

}  // namespace zarvo_remote::listener
