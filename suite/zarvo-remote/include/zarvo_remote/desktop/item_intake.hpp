#pragma once
// The intake of one item a phone offers: admit or turn down the offer, ask for the first
// missing chunk, stage the chunks in the inbox, check the digest and hand the verified file to
// the handler's store_item. Each answer sent is recorded in the report. The item mark and the
// inbox reservation are released on every way out, a session dropped mid-transfer included.
// Includes Asio: for the session's sources only.

#include <asio/awaitable.hpp>

#include "tavo_core/result.hpp"
#include "zarvo_remote/channel/channel.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"

namespace zarvo_remote::desktop {

// Nothing when the session may go on; otherwise the error that ends it.
asio::awaitable<tavo_core::Result<void, SessionError>> receive_item(channel::Channel& channel, const PairingId& pairing,
                                                                   const wire::ItemMeta& item,
                                                                   CompanionSessionHandler& handler,
                                                                   SessionReport& report);

}  // namespace zarvo_remote::desktop
