#pragma once
// A secure channel on a real loopback connection for the tests: the desktop's end is a Channel
// driven by the code under test, the phone's end is driven by the test directly with our own
// Noise initiator.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/write.hpp>

#include <optional>
#include <vector>

#include "support/phone_end.hpp"
#include "zarvo_remote/channel/channel.hpp"
#include "zarvo_remote/wire/encode_message.hpp"

namespace zarvo_remote::channel::testing_channel {

using asio::ip::tcp;

// A connected pair of sockets on 127.0.0.1: `desktop` is read and written through the code
// under test, `phone` by the test directly.
struct Loopback {
  Loopback() {
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    phone.connect(acceptor.local_endpoint());
    desktop = acceptor.accept();
  }
  // Runs one coroutine to its end.
  template <class T>
  T run(asio::awaitable<T> task) {
    std::optional<T> out;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(task)); }, asio::detached);
    io.restart();
    io.run();
    return std::move(*out);
  }
  void phone_sends(std::span<const std::uint8_t> bytes) { asio::write(phone, asio::buffer(bytes.data(), bytes.size())); }
  void phone_sends_frame(std::span<const std::uint8_t> body) { write_frame_blocking(phone, body); }

  asio::io_context io;
  tcp::socket phone{io};
  tcp::socket desktop{io};
};

// The phone's half of an established channel: our initiator against build_responder.
struct Established {
  Established() {
    const noise::Bytes32 psk{7, 7, 7};
    const std::vector<std::uint8_t> prologue(47, 0x42);
    auto initiator = phone_initiator(psk, prologue);
    auto responder = build_responder(psk, prologue);
    auto first = initiator->write_message({});
    EXPECT_TRUE(responder->read_message(*first));
    auto second = responder->write_message({});
    EXPECT_EQ(second->size(), 48U);
    EXPECT_TRUE(initiator->read_message(*second));
    auto [to_desktop, to_phone] = initiator->split();
    phone_send = std::move(to_desktop);
    phone_receive = std::move(to_phone);
    auto [desktop_receive, desktop_send] = responder->split();
    channel.emplace(Channel{std::move(pair.desktop), std::move(desktop_send), std::move(desktop_receive),
                            responder->handshake_hash()});
  }
  void phone_sends_message(std::span<const std::uint8_t> plaintext) {
    pair.phone_sends_frame(*phone_send.encrypt_with_ad({}, plaintext));
  }
  void phone_sends(const wire::Msg& message, std::span<const std::uint8_t> tail = {}) {
    phone_sends_message(wire::encode_message(message, tail));
  }
  // The next message the desktop sent, read with blocking calls on the phone's socket.
  Received phone_receives() {
    return std::move(decode_message(*phone_receive.decrypt_with_ad({}, read_frame_blocking(pair.phone))).value());
  }

  Loopback pair;
  noise::CipherState phone_send;
  noise::CipherState phone_receive;
  std::optional<Channel> channel;
};


}  // namespace zarvo_remote::channel::testing_channel
