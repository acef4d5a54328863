#include "zarvo_remote/channel/channel.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "zarvo_remote/link/frame.hpp"
#include "zarvo_remote/wire/encode_message.hpp"

namespace zarvo_remote::channel {

namespace {

// A deadline beyond the clock's range is never reached.
std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::duration timeout) {
  const auto now = std::chrono::steady_clock::now();
  if (timeout > std::chrono::steady_clock::time_point::max() - now) return std::chrono::steady_clock::time_point::max();
  return now + timeout;
}

}  // namespace

tavo_core::Result<noise::HandshakeState, ChannelError> build_responder(const noise::Bytes32& psk,
                                                                      std::span<const std::uint8_t> prologue) {
  noise::HandshakeSetup setup;
  setup.pattern = noise::Pattern::NNpsk0;
  setup.initiator = false;
  setup.prologue.assign(prologue.begin(), prologue.end());
  setup.psk = psk;
  auto state = noise::HandshakeState::create(std::move(setup));
  if (!state) return tavo_core::err(handshake_failure());
  return std::move(*state);
}

asio::awaitable<tavo_core::Result<void, ChannelError>> send_message(Channel& channel, const wire::Msg& message,
                                                                   std::span<const std::uint8_t> tail) {
  const wire::Bytes plaintext = wire::encode_message(message, tail);
  if (plaintext.size() > kMaxPlaintext) co_return tavo_core::err(protocol_error("message too large"));
  if (!channel.send.has_key()) co_return tavo_core::err(handshake_failure());
  auto ciphertext = channel.send.encrypt_with_ad({}, plaintext);
  if (!ciphertext) co_return tavo_core::err(handshake_failure());
  auto written = co_await link::write_frame(channel.stream, *ciphertext);
  if (!written) co_return tavo_core::err(link_failure(std::move(written).error()));
  co_return tavo_core::ok;
}

asio::awaitable<tavo_core::Result<Received, ChannelError>> recv_message(Channel& channel,
                                                                       std::chrono::steady_clock::duration timeout) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(channel.stream.get_executor(), deadline_after(timeout));
  std::error_code timer_error;
  auto raced = co_await (link::read_frame(channel.stream) ||
                         timer.async_wait(asio::redirect_error(asio::use_awaitable, timer_error)));
  if (raced.index() == 1) co_return tavo_core::err(link_failure(link::LinkError{link::LinkError::Kind::timed_out, {}}));
  auto frame = std::move(std::get<0>(raced));
  if (!frame) co_return tavo_core::err(link_failure(std::move(frame).error()));
  if (frame->size() < noise::kTagSize || frame->size() > kMaxPlaintext + noise::kTagSize) {
    co_return tavo_core::err(handshake_failure());
  }
  if (!channel.receive.has_key()) co_return tavo_core::err(handshake_failure());
  auto plaintext = channel.receive.decrypt_with_ad({}, *frame);
  if (!plaintext) co_return tavo_core::err(handshake_failure());
  auto received = decode_message(*plaintext);
  if (!received) co_return tavo_core::err(protocol_error(std::move(received).error()));
  co_return std::move(received).value();
}

}  // namespace zarvo_remote::channel
