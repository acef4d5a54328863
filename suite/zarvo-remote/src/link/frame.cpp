#include "zarvo_remote/link/frame.hpp"

#include <asio/buffer.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <array>
#include <cstring>

namespace zarvo_remote::link {

asio::awaitable<tavo_core::Result<Bytes, LinkError>> read_frame(asio::ip::tcp::socket& stream) {
  std::array<std::uint8_t, 4> header{};
  std::error_code error;
  co_await asio::async_read(stream, asio::buffer(header), asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return tavo_core::err(link_error_from_io(error));
  const std::size_t length = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                             (std::size_t{header[2]} << 8) | std::size_t{header[3]};
  if (length > kMaxFrameBody) co_return tavo_core::err(LinkError{LinkError::Kind::frame_too_large, {}});
  Bytes body(length);
  if (length > 0) {
    co_await asio::async_read(stream, asio::buffer(body), asio::redirect_error(asio::use_awaitable, error));
    if (error) co_return tavo_core::err(link_error_from_io(error));
  }
  co_return body;
}

asio::awaitable<tavo_core::Result<void, LinkError>> write_frame(asio::ip::tcp::socket& stream,
                                                                std::span<const std::uint8_t> body) {
  if (body.size() > kMaxFrameBody) co_return tavo_core::err(LinkError{LinkError::Kind::frame_too_large, {}});
  Bytes frame(4 + body.size());
  const auto length = static_cast<std::uint32_t>(body.size());
  frame[0] = static_cast<std::uint8_t>(length >> 24);
  frame[1] = static_cast<std::uint8_t>(length >> 16);
  frame[2] = static_cast<std::uint8_t>(length >> 8);
  frame[3] = static_cast<std::uint8_t>(length);
  if (!body.empty()) std::memcpy(frame.data() + 4, body.data(), body.size());
  std::error_code error;
  co_await asio::async_write(stream, asio::buffer(frame), asio::redirect_error(asio::use_awaitable, error));
  if (error) co_return tavo_core::err(link_error_from_io(error));
  co_return tavo_core::ok;
}

}  // namespace zarvo_remote::link
