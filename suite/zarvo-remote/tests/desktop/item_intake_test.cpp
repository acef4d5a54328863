#include "zarvo_remote/desktop/item_intake.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fstream>
#include <set>
#include <thread>

#include "support/fake_session_handler.hpp"
#include "support/loopback_channel.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_remote/desktop/item_inbox.hpp"
#include "zarvo_remote/hex.hpp"

namespace zarvo_remote::desktop {
namespace {

namespace fs = std::filesystem;
using channel::testing_channel::Established;
using wire::ItemKind;
using wire::Msg;
using testing_handler::FakeHandler;

std::vector<std::uint8_t> item_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return bytes;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> digest{};
  SHA256(bytes.data(), bytes.size(), digest.data());
  return hex_encode(digest);
}

wire::ItemMeta meta_of(std::span<const std::uint8_t> bytes, std::uint8_t id = 1) {
  wire::ItemMeta meta;
  meta.item_id.bytes[15] = id;
  meta.kind = ItemKind::time_entry;
  meta.plain_len = bytes.size();
  meta.sha256 = sha256_hex(bytes);
  return meta;
}

class ItemIntakeTest : public ::testing::Test {
 protected:
  ItemIntakeTest() : inbox(std::move(ItemInbox::open(dir.path() / "staging").value())) {
    link.emplace();
    handler = std::make_unique<FakeHandler>(*inbox, link->pair.io.get_executor());
  }

  // Runs the intake while `phone` plays the phone's side on its own thread.
  tavo_core::Result<void, SessionError> intake(const wire::ItemMeta& meta, const std::function<void(Established&)>& phone) {
    std::thread peer([&] { phone(*link); });
    auto result = link->pair.run(receive_item(*link->channel, PairingId{}, meta, *handler, report));
    peer.join();
    return result;
  }

  // The phone answers `need` with the chunks from there on and reads the answer.
  static std::function<void(Established&)> sends_from_need(std::span<const std::uint8_t> bytes, std::uint32_t* from,
                                                           std::optional<Msg>* answer) {
    return [bytes, from, answer](Established& phone) {
      const auto need = std::get<wire::msg::Need>(phone.phone_receives().message.value);
      *from = need.from;
      const std::uint64_t count = std::max<std::uint64_t>(1, (bytes.size() + kChunkSize - 1) / kChunkSize);
      for (std::uint64_t index = need.from; index < count; ++index) {
        const std::size_t start = std::min<std::size_t>(bytes.size(), index * kChunkSize);
        const std::size_t end = std::min<std::size_t>(bytes.size(), (index + 1) * kChunkSize);
        phone.phone_sends(Msg{wire::msg::Chunk{need.item_id, static_cast<std::uint32_t>(index)}},
                          bytes.subspan(start, end - start));
      }
      *answer = phone.phone_receives().message;
    };
  }

  tavo_testing::TempDir dir;
  std::unique_ptr<ItemInbox> inbox;
  std::optional<Established> link;
  std::unique_ptr<FakeHandler> handler;
  SessionReport report;
};

TEST_F(ItemIntakeTest, AnEmptyItemIsOneEmptyChunk) {
  const std::vector<std::uint8_t> bytes;
  const auto meta = meta_of(bytes);
  std::uint32_t from = 99;
  std::optional<Msg> answer;
  ASSERT_TRUE(intake(meta, sends_from_need(bytes, &from, &answer)));
  EXPECT_EQ(from, 0U);
  EXPECT_EQ(answer, Msg{wire::msg::Delivered{meta.item_id}});
  EXPECT_EQ(handler->store_calls, 1);
  EXPECT_EQ(report.delivered, std::vector<wire::ItemId>{meta.item_id});
  EXPECT_EQ(handler->ended, std::vector<wire::ItemId>{meta.item_id});
  EXPECT_FALSE(fs::exists(inbox->part_path(meta.item_id)));
}

TEST_F(ItemIntakeTest, ResumesAtTheFirstMissingChunk) {
  struct Case {
    std::size_t item;
    std::size_t staged;
    std::uint32_t from;
  };
  for (const Case c : {Case{200'000, 100'000, 3}, Case{200'000, 200'000, 7}, Case{200'000, 20'000, 0}}) {
    SCOPED_TRACE(std::to_string(c.staged));
    const auto bytes = item_bytes(c.item);
    const auto meta = meta_of(bytes);
    std::vector<std::uint8_t> staged = item_bytes(c.staged);
    ASSERT_TRUE(inbox->write_chunk(meta.item_id, 0, staged));
    std::uint32_t from = 99;
    std::optional<Msg> answer;
    ASSERT_TRUE(intake(meta, sends_from_need(bytes, &from, &answer)));
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(answer, Msg{wire::msg::Delivered{meta.item_id}});
    EXPECT_EQ(handler->stored_bytes, std::string(bytes.begin(), bytes.end()));
  }
}

TEST_F(ItemIntakeTest, AnswersOffersItCannotTakeWithoutATransfer) {
  const auto bytes = item_bytes(10);
  struct Case {
    std::string name;
    std::function<void(wire::ItemMeta&, FakeHandler&)> change;
    Msg (*answer)(const wire::ItemId&);
  };
  const std::vector<Case> cases = {
      {"too long", [](wire::ItemMeta& m, FakeHandler&) { m.plain_len = kLargestItem + 1; },
       [](const wire::ItemId& id) { return Msg{wire::msg::Rejected{id, "rejected.invalid"}}; }},
      {"largest", [](wire::ItemMeta& m, FakeHandler& h) { m.plain_len = kLargestItem; h.max_size = kLargestItem - 1; },
       [](const wire::ItemId& id) { return Msg{wire::msg::Rejected{id, "rejected.tooLarge"}}; }},
      {"digest of 63", [](wire::ItemMeta& m, FakeHandler&) { m.sha256.pop_back(); },
       [](const wire::ItemId& id) { return Msg{wire::msg::Rejected{id, "rejected.invalid"}}; }},
      {"digest of 65", [](wire::ItemMeta& m, FakeHandler&) { m.sha256 += "0"; },
       [](const wire::ItemId& id) { return Msg{wire::msg::Rejected{id, "rejected.invalid"}}; }},
      {"not hex", [](wire::ItemMeta& m, FakeHandler&) { m.sha256[0] = 'g'; },
       [](const wire::ItemId& id) { return Msg{wire::msg::Rejected{id, "rejected.invalid"}}; }},
      {"hint of 256", [](wire::ItemMeta& m, FakeHandler&) { m.name_hint = std::string(256, 'n'); },
       [](const wire::ItemId& id) { return Msg{wire::msg::Rejected{id, "rejected.invalid"}}; }},
      {"stored before", [](wire::ItemMeta& m, FakeHandler& h) { h.stored_before.insert(m.item_id); },
       [](const wire::ItemId& id) { return Msg{wire::msg::Delivered{id}}; }},
      {"receipt", [](wire::ItemMeta& m, FakeHandler&) { m.kind = ItemKind::receipt; },
       [](const wire::ItemId& id) { return Msg{wire::msg::Rejected{id, "rejected.notAccepted"}}; }},
      {"larger than the kind takes", [](wire::ItemMeta& m, FakeHandler& h) { m.plain_len = 65'537; h.max_size = 65'536; },
       [](const wire::ItemId& id) { return Msg{wire::msg::Rejected{id, "rejected.tooLarge"}}; }},
      {"busy", [](wire::ItemMeta& m, FakeHandler& h) { h.busy.insert(m.item_id); },
       [](const wire::ItemId& id) { return Msg{wire::msg::Later{id, wire::LaterCode::busy}}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handler->max_size = 1'000'000'000;
    auto meta = meta_of(bytes);
    c.change(meta, *handler);
    std::optional<Msg> answer;
    ASSERT_TRUE(intake(meta, [&](Established& phone) { answer = phone.phone_receives().message; }));
    EXPECT_EQ(answer, c.answer(meta.item_id));
    handler->busy.clear();
    handler->stored_before.clear();
  }
  // Every admitted offer ended its mark; the busy one was never admitted.
  EXPECT_EQ(handler->begun.size(), cases.size() - 1);
  EXPECT_EQ(handler->ended.size(), cases.size() - 1);
  EXPECT_EQ(report.rejected.size(), 8U);
  EXPECT_EQ(report.later.size(), 1U);
  EXPECT_EQ(handler->store_calls, 0);
}

TEST_F(ItemIntakeTest, AnUpperCaseDigestMatchesAndAWrongOneIsCorrupt) {
  const auto bytes = item_bytes(40'000);
  auto meta = meta_of(bytes);
  for (char& c : meta.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::uint32_t from = 0;
  std::optional<Msg> answer;
  ASSERT_TRUE(intake(meta, sends_from_need(bytes, &from, &answer)));
  EXPECT_EQ(answer, Msg{wire::msg::Delivered{meta.item_id}});

  auto wrong = meta_of(bytes, 2);
  wrong.sha256 = std::string(64, 'a');
  ASSERT_TRUE(intake(wrong, sends_from_need(bytes, &from, &answer)));
  EXPECT_EQ(answer, (Msg{wire::msg::Rejected{wrong.item_id, "rejected.corrupt"}}));
  EXPECT_FALSE(fs::exists(inbox->part_path(wrong.item_id)));
}

TEST_F(ItemIntakeTest, StoreOutcomesDecideTheAnswerAndThePartFile) {
  const auto bytes = item_bytes(1'000);
  std::uint32_t from = 0;
  std::optional<Msg> answer;
  handler->outcome = StoreOutcome{StoreOutcome::Later{wire::LaterCode::not_ready}};
  const auto later = meta_of(bytes, 1);
  ASSERT_TRUE(intake(later, sends_from_need(bytes, &from, &answer)));
  EXPECT_EQ(answer, (Msg{wire::msg::Later{later.item_id, wire::LaterCode::not_ready}}));
  EXPECT_TRUE(fs::exists(inbox->part_path(later.item_id)));

  handler->outcome = StoreOutcome{StoreOutcome::Rejected{"Dieser Eintrag braucht ein Projekt."}};
  const auto rejected = meta_of(bytes, 2);
  ASSERT_TRUE(intake(rejected, sends_from_need(bytes, &from, &answer)));
  EXPECT_EQ(answer, (Msg{wire::msg::Rejected{rejected.item_id, "Dieser Eintrag braucht ein Projekt."}}));
  EXPECT_FALSE(fs::exists(inbox->part_path(rejected.item_id)));
}

TEST_F(ItemIntakeTest, AWrongChunkEndsTheSessionAndStillEndsTheMark) {
  const auto bytes = item_bytes(40'000);
  const auto meta = meta_of(bytes);
  auto wrong_index = intake(meta, [&](Established& phone) {
    phone.phone_receives();
    phone.phone_sends(Msg{wire::msg::Chunk{meta.item_id, 1}}, std::span(bytes).first(kChunkSize));
  });
  ASSERT_FALSE(wrong_index);
  EXPECT_EQ(wrong_index.error().text(), "protocol violation: expected chunk 0, got chunk");
  EXPECT_EQ(handler->ended, std::vector<wire::ItemId>{meta.item_id});
  EXPECT_TRUE(inbox->reserve(wire::ItemId{}, kInboxLimit, kInboxLimit));
  inbox->release(wire::ItemId{});

  link.emplace();
  handler = std::make_unique<FakeHandler>(*inbox, link->pair.io.get_executor());
  auto wrong_size = intake(meta, [&](Established& phone) {
    phone.phone_receives();
    phone.phone_sends(Msg{wire::msg::Chunk{meta.item_id, 0}}, std::span(bytes).first(kChunkSize));
    // The last of 40,000 bytes is 7,232 bytes long.
    phone.phone_sends(Msg{wire::msg::Chunk{meta.item_id, 1}}, std::span(bytes).subspan(kChunkSize, 7'231));
  });
  ASSERT_FALSE(wrong_size);
  EXPECT_EQ(wrong_size.error().text(), "protocol violation: chunk has the wrong size");

  link.emplace();
  handler = std::make_unique<FakeHandler>(*inbox, link->pair.io.get_executor());
  auto other = intake(meta, [&](Established& phone) {
    phone.phone_receives();
    phone.phone_sends(Msg{wire::msg::Bye{}});
  });
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text(), "protocol violation: expected chunk 1, got bye");
}

TEST_F(ItemIntakeTest, NoRoomWithinTwoGibibytesIsLaterNoSpace) {
  // Recent staged files cannot be freed.
  for (const char* name : {"a", "b"}) {
    const fs::path path = inbox->folder() / name;
    std::ofstream(path).close();
    fs::resize_file(path, kInboxLimit / 2);
  }
  const auto bytes = item_bytes(10);
  const auto meta = meta_of(bytes);
  std::optional<Msg> answer;
  ASSERT_TRUE(intake(meta, [&](Established& phone) { answer = phone.phone_receives().message; }));
  EXPECT_EQ(answer, (Msg{wire::msg::Later{meta.item_id, wire::LaterCode::no_space}}));
  // Old ones are freed to make room.
  fs::last_write_time(inbox->folder() / "a", fs::file_time_type::clock::now() - std::chrono::hours(2));
  std::uint32_t from = 0;
  ASSERT_TRUE(intake(meta, sends_from_need(bytes, &from, &answer)));
  EXPECT_EQ(answer, Msg{wire::msg::Delivered{meta.item_id}});
  EXPECT_FALSE(fs::exists(inbox->folder() / "a"));
  EXPECT_TRUE(fs::exists(inbox->folder() / "b"));
}

TEST_F(ItemIntakeTest, ASessionDroppedMidItemFreesTheMarkAndTheReservation) {
  const auto bytes = item_bytes(100'000);
  const auto meta = meta_of(bytes);
  std::atomic<bool> asked = false;
  std::thread peer([&] {
    link->phone_receives();
    link->phone_sends(Msg{wire::msg::Chunk{meta.item_id, 0}}, std::span(bytes).first(kChunkSize));
    asked = true;
  });
  asio::co_spawn(
      link->pair.io,
      [&]() -> asio::awaitable<void> { (void)co_await receive_item(*link->channel, PairingId{}, meta, *handler, report); },
      asio::detached);
  // Runs until the first chunk is written and the intake waits for the second.
  while (!(asked && inbox->part_len(meta.item_id) == kChunkSize)) link->pair.io.run_one_for(std::chrono::milliseconds(50));
  peer.join();
  EXPECT_TRUE(handler->ended.empty());
  EXPECT_FALSE(inbox->reserve(wire::ItemId{}, kInboxLimit, kInboxLimit));
  // The listener stops: the session's task is dropped where it waits, without resuming.
  link->pair.io.stop();
  link.reset();
  EXPECT_EQ(handler->ended, std::vector<wire::ItemId>{meta.item_id});
  EXPECT_TRUE(inbox->reserve(wire::ItemId{}, kInboxLimit - kChunkSize, kInboxLimit));
  EXPECT_TRUE(report.delivered.empty());
}

}  // namespace
}  // namespace zarvo_remote::desktop
