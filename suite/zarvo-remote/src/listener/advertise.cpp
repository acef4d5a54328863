#include "zarvo_remote/listener/advertise.hpp"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <openssl/rand.h>

#include <array>

#include "tavo_core/log.hpp"
#include "zarvo_remote/hex.hpp"

namespace zarvo_remote::listener {

namespace {

constexpr std::string_view kAdvertiseTarget = "zarvo_remote::listener";

AdvertiseError responder_failure(int code) {
  // The daemon's own words for a dropped bus connection say less than what happened.
  if (code == AVAHI_ERR_DISCONNECTED) return AdvertiseError{false, "daemon has shut down"};
  return AdvertiseError{code == AVAHI_ERR_NO_DAEMON, avahi_strerror(code)};
}

// Both run on the responder's thread, after the service was handed over.
void on_client_state(AvahiClient* client, AvahiClientState state, void*) {
  if (state != AVAHI_CLIENT_FAILURE) return;
  tavo_core::log::warn(kAdvertiseTarget, "companion listener: local network discovery ended: {}",
                       responder_failure(avahi_client_errno(client)).text);
}

void on_group_state(AvahiEntryGroup* group, AvahiEntryGroupState state, void*) {
  if (state != AVAHI_ENTRY_GROUP_COLLISION && state != AVAHI_ENTRY_GROUP_FAILURE) return;
  tavo_core::log::warn(kAdvertiseTarget, "companion listener: local network discovery ended: {}",
                       responder_failure(avahi_client_errno(avahi_entry_group_get_client(group))).text);
}

}  // namespace

struct CompanionServiceRegistration::Responder {
  Responder() = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  // The thread stops before the client goes, so no callback runs on freed state; freeing the
  // client withdraws its entry group.
  ~Responder() {
    if (poll != nullptr) avahi_threaded_poll_stop(poll);
    if (client != nullptr) avahi_client_free(client);
    if (poll != nullptr) avahi_threaded_poll_free(poll);
  }

  AvahiThreadedPoll* poll = nullptr;
  AvahiClient* client = nullptr;
  std::string name;
};

CompanionServiceRegistration::CompanionServiceRegistration(std::unique_ptr<Responder> responder)
    : responder_(std::move(responder)) {}
CompanionServiceRegistration::CompanionServiceRegistration(CompanionServiceRegistration&&) noexcept = default;
CompanionServiceRegistration& CompanionServiceRegistration::operator=(CompanionServiceRegistration&&) noexcept = default;
CompanionServiceRegistration::~CompanionServiceRegistration() = default;

const std::string& CompanionServiceRegistration::name() const { return responder_->name; }

tavo_core::Result<CompanionServiceRegistration, AdvertiseError> advertise(wire::AppId app, std::uint16_t port) {
  auto responder = std::make_unique<CompanionServiceRegistration::Responder>();
  responder->poll = avahi_threaded_poll_new();
  if (responder->poll == nullptr) return tavo_core::err(responder_failure(AVAHI_ERR_NO_MEMORY));
  int error = 0;
  responder->client = avahi_client_new(avahi_threaded_poll_get(responder->poll), AvahiClientFlags(0), on_client_state,
                                       nullptr, &error);
  if (responder->client == nullptr) return tavo_core::err(responder_failure(error));

  std::array<std::uint8_t, 4> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    return tavo_core::err(AdvertiseError{false, "the random source failed"});
  }
  const std::string word(wire::name(app));
  responder->name = "zarvo-" + word + "-" + hex_encode(random);
  const std::string app_property = "app=" + word;

  AvahiEntryGroup* group = avahi_entry_group_new(responder->client, on_group_state, nullptr);
  if (group == nullptr) return tavo_core::err(responder_failure(avahi_client_errno(responder->client)));
  // No host of its own: the daemon publishes addresses only for the machine's host name.
  const std::string type(kServiceType);
  error = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                        responder->name.c_str(), type.c_str(), nullptr, nullptr, port, "v=1",
                                        app_property.c_str(), nullptr);
  if (error < 0) return tavo_core::err(responder_failure(error));
  error = avahi_entry_group_commit(group);
  if (error < 0) return tavo_core::err(responder_failure(error));
  if (avahi_threaded_poll_start(responder->poll) < 0) {
    return tavo_core::err(AdvertiseError{false, "the responder's thread did not start"});
  }
  return CompanionServiceRegistration(std::move(responder));
}

}  // namespace zarvo_remote::listener
