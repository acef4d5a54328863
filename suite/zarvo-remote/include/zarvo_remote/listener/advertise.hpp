#pragma once
// The companion's announcement on the local network: one DNS-SD service of the type
// "_zarvo-remote._tcp" registered with the Avahi daemon, so that a phone browsing for it finds
// this application and the listener's port. Avahi publishes addresses only for its own host
// name, so the service names the machine's host rather than a host of its own.
//
// Thread safety: `advertise` blocks on D-Bus round trips to the daemon; async callers run it on
// their blocking executor. A registration may be dropped on any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"
#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::listener {

inline constexpr std::string_view kServiceType = "_zarvo-remote._tcp";

struct AdvertiseError {
  // No Avahi daemon answers on the system bus: the listener runs without being announced.
  bool no_daemon = false;
  std::string text;  // the responder's description ("daemon has shut down", ...)
};

// The running responder with the registered service; dropping it withdraws the service and
// shuts the responder down, ignoring errors of both steps.
class CompanionServiceRegistration {
 public:
  struct Responder;
  explicit CompanionServiceRegistration(std::unique_ptr<Responder> responder);
  CompanionServiceRegistration(CompanionServiceRegistration&&) noexcept;
  CompanionServiceRegistration& operator=(CompanionServiceRegistration&&) noexcept;
  ~CompanionServiceRegistration();

  // The instance name, "zarvo-<app>-<8 hexadecimal digits>".
  const std::string& name() const;

 private:
  std::unique_ptr<Responder> responder_;
};

// Registers the service for `app` on `port`: a new instance name from 4 random bytes on every
// call, TXT "v=1" then "app=<app>", on every interface and protocol the daemon serves.
tavo_core::Result<CompanionServiceRegistration, AdvertiseError> advertise(wire::AppId app, std::uint16_t port);

}  // namespace zarvo_remote::listener
