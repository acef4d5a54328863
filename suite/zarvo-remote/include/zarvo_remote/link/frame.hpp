#pragma once
// The frames of the companion's TCP stream: a 4-byte big-endian body length, then the body.
// Includes Asio: for the sources of the session and listener only. One operation at a time on
// a stream; the coroutines run on the stream's executor.

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <span>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_remote/link/link_error.hpp"

namespace zarvo_remote::link {

using Bytes = std::vector<std::uint8_t>;

// Reads the length and then exactly that many bytes; a length above kMaxFrameBody fails with
// frame_too_large before any body byte is read.
asio::awaitable<tavo_core::Result<Bytes, LinkError>> read_frame(asio::ip::tcp::socket& stream);

// Writes the length and the body as one buffer, completely; a body above kMaxFrameBody fails
// with frame_too_large and nothing is written.
asio::awaitable<tavo_core::Result<void, LinkError>> write_frame(asio::ip::tcp::socket& stream,
                                                                std::span<const std::uint8_t> body);

}  // namespace zarvo_remote::link
