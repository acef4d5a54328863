#include "zarvo_remote/channel/channel.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <optional>
#include <string>

#include "support/loopback_channel.hpp"
#include "zarvo_remote/link/frame.hpp"
#include "zarvo_remote/wire/encode_message.hpp"

namespace zarvo_remote::channel {
namespace {

using testing_channel::Established;
using testing_channel::Loopback;

TEST(ReadFrame, ReadsUpToTheLimitAndRefusesALargerLengthUnread) {
  Loopback pair;
  const std::vector<std::uint8_t> body(link::kMaxFrameBody, 0x5a);
  pair.phone_sends_frame(body);
  auto read = pair.run(link::read_frame(pair.desktop));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, body);

  pair.phone_sends_frame({});
  auto empty = pair.run(link::read_frame(pair.desktop));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  const std::uint8_t too_large[4] = {0x00, 0x01, 0x01, 0x00};  // 65,792
  pair.phone_sends(too_large);
  auto refused = pair.run(link::read_frame(pair.desktop));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "frame too large");
}

TEST(ReadFrame, APeerClosingInsideTheHeaderClosesTheConnection) {
  Loopback pair;
  const std::uint8_t half[2] = {0x00, 0x00};
  pair.phone_sends(half);
  pair.phone.close();
  auto read = pair.run(link::read_frame(pair.desktop));
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "connection closed");
}

TEST(WriteFrame, WritesTheLengthAndBodyAndRefusesAnOversizedBody) {
  Loopback pair;
  const std::vector<std::uint8_t> body = {1, 2, 3};
  ASSERT_TRUE(pair.run(link::write_frame(pair.desktop, body)));
  std::uint8_t got[7] = {};
  asio::read(pair.phone, asio::buffer(got));
  EXPECT_EQ(std::vector<std::uint8_t>(got, got + 7), (std::vector<std::uint8_t>{0, 0, 0, 3, 1, 2, 3}));
  const std::vector<std::uint8_t> oversized(link::kMaxFrameBody + 1);
  auto refused = pair.run(link::write_frame(pair.desktop, oversized));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "frame too large");
}

TEST(LinkErrorFromIo, MapsEndsOfTheStreamToClosed) {
  EXPECT_EQ(link::link_error_from_io(asio::error::eof).text(), "connection closed");
  EXPECT_EQ(link::link_error_from_io(std::make_error_code(std::errc::connection_reset)).text(), "connection closed");
  EXPECT_EQ(link::link_error_from_io(std::make_error_code(std::errc::broken_pipe)).text(), "connection closed");
  const auto refused = std::make_error_code(std::errc::connection_refused);
  EXPECT_EQ(link::link_error_from_io(refused).text(), "transport error: " + refused.message());
}

TEST(Channel, CarriesMessagesWithTheirTailsBothWays) {
  Established link;
  const std::vector<std::uint8_t> tail = {9, 8, 7};
  ASSERT_TRUE(link.pair.run(send_message(*link.channel, wire::Msg{wire::msg::CatalogPart{4}}, tail)));
  auto frame = link.pair.run(link::read_frame(link.pair.phone));
  ASSERT_TRUE(frame);
  auto plaintext = link.phone_receive.decrypt_with_ad({}, *frame);
  ASSERT_TRUE(plaintext);
  auto decoded = decode_message(*plaintext);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->message, wire::Msg{wire::msg::CatalogPart{4}});
  EXPECT_EQ(decoded->tail, tail);

  link.phone_sends_message(wire::encode_message(wire::Msg{wire::msg::Bye{}}));
  auto received = link.pair.run(recv_message(*link.channel, std::chrono::seconds(5)));
  ASSERT_TRUE(received) << received.error().text();
  EXPECT_EQ(received->message, wire::Msg{wire::msg::Bye{}});
}

TEST(Channel, SendsAPlaintextBelowTheLimitAndRefusesOneAtIt) {
  Established link;
  const std::size_t header = wire::encode_message(wire::Msg{wire::msg::CatalogPart{0}}).size();
  const std::vector<std::uint8_t> fits(kMaxPlaintext - header);
  ASSERT_TRUE(link.pair.run(send_message(*link.channel, wire::Msg{wire::msg::CatalogPart{0}}, fits)));
  auto frame = link.pair.run(link::read_frame(link.pair.phone));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->size(), 65'519U + 16U);
  const std::vector<std::uint8_t> too_large(kMaxPlaintext + 1 - header);
  auto refused = link.pair.run(send_message(*link.channel, wire::Msg{wire::msg::CatalogPart{0}}, too_large));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "protocol violation: message too large");
}

TEST(Channel, AFrameThatCannotBeDecryptedFailsTheSecureConnection) {
  for (std::size_t size : {0, 1, 15, 65'536, 65'791}) {
    Established link;
    link.pair.phone_sends_frame(std::vector<std::uint8_t>(size, 0x11));
    auto received = link.pair.run(recv_message(*link.channel, std::chrono::seconds(5)));
    ASSERT_FALSE(received) << size;
    EXPECT_EQ(received.error().text(), "secure connection failed") << size;
  }
  Established replayed;
  const auto bye = wire::encode_message(wire::Msg{wire::msg::Bye{}});
  const auto once = *replayed.phone_send.encrypt_with_ad({}, bye);
  replayed.pair.phone_sends_frame(once);
  replayed.pair.phone_sends_frame(once);
  EXPECT_TRUE(replayed.pair.run(recv_message(*replayed.channel, std::chrono::seconds(5))));
  auto again = replayed.pair.run(recv_message(*replayed.channel, std::chrono::seconds(5)));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "secure connection failed");
}

TEST(Channel, ADeadlineInAHalfReadFrameTimesOut) {
  Established link;
  const std::uint8_t half[3] = {0x00, 0x00, 0x01};
  link.pair.phone_sends(half);
  auto received = link.pair.run(recv_message(*link.channel, std::chrono::milliseconds(100)));
  ASSERT_FALSE(received);
  EXPECT_EQ(received.error().text(), "connection timed out");
}

TEST(Channel, AnUndecodableMessageIsAProtocolViolation) {
  Established link;
  link.phone_sends_message(std::vector<std::uint8_t>{0, 0, 0});
  auto received = link.pair.run(recv_message(*link.channel, std::chrono::seconds(5)));
  ASSERT_FALSE(received);
  EXPECT_EQ(received.error().text(), "protocol violation: short message");
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(DecodeMessage, ChecksTheLengthsAndTheHeader) {
  EXPECT_EQ(decode_message(bytes("abc")).error(), "short message");
  std::vector<std::uint8_t> truncated = {0, 0, 0, 10};
  truncated.resize(12, '{');
  EXPECT_EQ(decode_message(truncated).error(), "truncated header");
  std::vector<std::uint8_t> spaced = {0, 0, 0, 14};
  for (char c : std::string("{\"t\":\"bye\"}  \n")) spaced.push_back(static_cast<std::uint8_t>(c));
  spaced.push_back(0xff);
  auto decoded = decode_message(spaced);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->tail, (std::vector<std::uint8_t>{0xff}));
  std::vector<std::uint8_t> trailing = {0, 0, 0, 12};
  for (char c : std::string("{\"t\":\"bye\"}x")) trailing.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(decode_message(trailing).error(), "bad header: trailing characters at line 1 column 12");
}

TEST(VerificationCode, IsTheFirstFourBytesModuloAMillionInTwoGroups) {
  struct Case {
    std::array<std::uint8_t, 4> first;
    std::string code;
  };
  const std::vector<Case> cases = {
      {{0x00, 0x00, 0x00, 0x00}, "000 000"},
      {{0xff, 0xff, 0xff, 0xff}, "967 295"},
      {{0x00, 0x0f, 0x42, 0x40}, "000 000"},
      {{0x00, 0x0f, 0x42, 0x3f}, "999 999"},
      {{0x00, 0x00, 0x03, 0xe9}, "001 001"},
  };
  for (const auto& c : cases) {
    noise::Bytes32 hash{};
    std::copy(c.first.begin(), c.first.end(), hash.begin());
    hash[31] = 0xaa;
    EXPECT_EQ(verification_code(hash), c.code);
  }
}

TEST(ChannelError, HasTheTextsOfEachCase) {
  EXPECT_EQ(link_failure(link::LinkError{link::LinkError::Kind::timed_out, {}}).text(), "connection timed out");
  EXPECT_EQ((ChannelError{ChannelError::Kind::unknown_pairing, {}, {}}).text(), "pairing not known to the other side");
  EXPECT_EQ(handshake_failure().text(), "secure connection failed");
  EXPECT_EQ(protocol_error("expected claim").text(), "protocol violation: expected claim");
}

}  // namespace
}  // namespace zarvo_remote::channel
