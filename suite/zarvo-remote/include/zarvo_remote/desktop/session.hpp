#pragma once
// The desktop's side of one TCP connection from a phone: the hello and key selection, the
// NNpsk0 handshake as responder, the welcome, a pairing claim, then the phone's requests one at
// a time until `bye`, a revoke or the phone's close. Includes Asio: for the listener's sources.
//
// One session is one task on the runtime's executor; sessions share only the handler.

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>

#include "tavo_core/result.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"

namespace zarvo_remote::desktop {

// The hello frame: "ZRR1", the phone's 16-byte salt, its 16-byte key hint, handshake message 1.
inline constexpr std::size_t kHelloHeader = 36;
// Catalog bytes travel in parts of this size, the last one shorter.
inline constexpr std::size_t kCatalogPart = 32'768;

// Serves the connection to its end; the stream is closed when the session returns. The claim
// mark, item marks and inbox reservations are released on every way out, an abort included.
asio::awaitable<tavo_core::Result<SessionReport, SessionError>> serve_connection(
    asio::ip::tcp::socket stream, std::shared_ptr<CompanionSessionHandler> handler);

}  // namespace zarvo_remote::desktop
