#include "zarvo_remote/desktop/session_handler.hpp"

namespace zarvo_remote::desktop {

std::string SessionError::text() const {
  switch (kind) {
    case Kind::channel: return channel.text();
    case Kind::refused: return "refused by the desktop: " + std::string(wire::display_name(refused));
    case Kind::storage: return "local storage: " + storage;
  }
  return channel.text();
}

SessionError channel_failure(channel::ChannelError error) { return SessionError{SessionError::Kind::channel, std::move(error), {}, {}}; }

SessionError storage_failure(std::string text) {
  return SessionError{SessionError::Kind::storage, {}, wire::RefusalReason::not_allowed, std::move(text)};
}

}  // namespace zarvo_remote::desktop
