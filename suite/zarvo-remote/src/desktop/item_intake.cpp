#include "zarvo_remote/desktop/item_intake.hpp"

#include <algorithm>

#include "tavo_core/overloaded.hpp"
#include "zarvo_remote/desktop/blocking.hpp"
#include "zarvo_remote/desktop/item_inbox.hpp"

// The coroutines keep lambdas and file-local guards in their frames; GCC 12 takes the frame for
// a type with linkage and warns of members without it, which is no fault in one source file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace zarvo_remote::desktop {

namespace {

constexpr std::size_t kLongestNameHint = 255;
constexpr auto kChunkTimeout = std::chrono::seconds(30);

// The item's mark, ended on every way out of the intake.
class ItemMark {
 public:
  ItemMark(CompanionSessionHandler& handler, const wire::ItemId& item) : handler_(handler), item_(item) {}
  ItemMark(const ItemMark&) = delete;
  ItemMark& operator=(const ItemMark&) = delete;
  ~ItemMark() { handler_.end_item(item_); }

 private:
  CompanionSessionHandler& handler_;
  wire::ItemId item_;
};

// The item's inbox reservation, released on every way out once taken.
class Reservation {
 public:
  Reservation(ItemInbox& inbox, const wire::ItemId& item) : inbox_(inbox), item_(item) {}
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  ~Reservation() { inbox_.release(item_); }

 private:
  ItemInbox& inbox_;
  wire::ItemId item_;
};

bool is_hex_digest(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

bool valid_offer(const wire::ItemMeta& item) {
  return item.plain_len <= kLargestItem && is_hex_digest(item.sha256) &&
         (!item.name_hint || item.name_hint->size() <= kLongestNameHint);
}

bool same_digest(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
         });
}

std::uint64_t chunk_start(std::uint64_t plain_len, std::uint64_t index) { return std::min(plain_len, index * kChunkSize); }

wire::Msg reply_to(const wire::ItemId& id, const StoreOutcome& outcome) {
  return std::visit(tavo_core::Overloaded{
                        [&](const StoreOutcome::Stored&) { return wire::Msg{wire::msg::Delivered{id}}; },
                        [&](const StoreOutcome::Later& later) { return wire::Msg{wire::msg::Later{id, later.code}}; },
                        [&](const StoreOutcome::Rejected& rejected) {
                          return wire::Msg{wire::msg::Rejected{id, rejected.reason}};
                        },
                    },
                    outcome.value);
}

// The answer to an offer that is taken no further: invalid, stored before, of a kind or size
// this application does not take.
std::optional<wire::Msg> refusal_of(const wire::ItemMeta& item, const CompanionSessionHandler& handler) {
  const wire::ItemId& id = item.item_id;
  if (!valid_offer(item)) return wire::Msg{wire::msg::Rejected{id, "rejected.invalid"}};
  if (handler.received_at(id)) return wire::Msg{wire::msg::Delivered{id}};
  if (!handler.accepts_kind(item.kind)) return wire::Msg{wire::msg::Rejected{id, "rejected.notAccepted"}};
  if (handler.max_item_size(item.kind) < item.plain_len) return wire::Msg{wire::msg::Rejected{id, "rejected.tooLarge"}};
  return std::nullopt;
}

// Sends the answer and records it in the report.
asio::awaitable<tavo_core::Result<void, SessionError>> answer(channel::Channel& channel, SessionReport& report,
                                                             const wire::Msg& message) {
  auto sent = co_await channel::send_message(channel, message);
  if (!sent) co_return tavo_core::err(channel_failure(std::move(sent).error()));
  std::visit(tavo_core::Overloaded{
                 [&](const wire::msg::Delivered& m) { report.delivered.push_back(m.item_id); },
                 [&](const wire::msg::Rejected& m) { report.rejected.emplace_back(m.item_id, m.reason); },
                 [&](const wire::msg::Later& m) { report.later.emplace_back(m.item_id, m.code); },
                 [](const auto&) {},
             },
             message.value);
  co_return tavo_core::ok;
}

// Steps from the reservation to the answer; the reservation guard is held by the caller.
asio::awaitable<tavo_core::Result<void, SessionError>> transfer(channel::Channel& channel, const PairingId& pairing,
                                                               const wire::ItemMeta& item, CompanionSessionHandler& handler,
                                                               ItemInbox& inbox, SessionReport& report) {
  const auto blocking = handler.blocking_executor();
  const wire::ItemId id = item.item_id;
  const std::uint64_t count = std::max<std::uint64_t>(1, (item.plain_len + kChunkSize - 1) / kChunkSize);
  const std::uint64_t have = co_await run_blocking<std::uint64_t>(blocking, [&] { return inbox.part_len(id); });
  std::uint64_t from = std::min(item.plain_len, have) / kChunkSize;
  if (item.plain_len > 0 && have >= item.plain_len) from = count;
  // A part shorter than one chunk is started afresh.
  if (from == 0 && have > 0) co_await run_blocking<void>(blocking, [&] { (void)inbox.remove_part(id); });
  const wire::Msg need{wire::msg::Need{id, static_cast<std::uint32_t>(from)}};
  auto asked = co_await channel::send_message(channel, need);
  if (!asked) co_return tavo_core::err(channel_failure(std::move(asked).error()));

  for (std::uint64_t index = from; index < count; ++index) {
    auto received = co_await channel::recv_message(channel, kChunkTimeout);
    if (!received) co_return tavo_core::err(channel_failure(std::move(received).error()));
    const auto* chunk = std::get_if<wire::msg::Chunk>(&received->message.value);
    if (chunk == nullptr || chunk->item_id != id || chunk->index != index) {
      co_return tavo_core::err(channel_failure(channel::protocol_error(
          "expected chunk " + std::to_string(index) + ", got " + std::string(received->message.name()))));
    }
    const std::uint64_t offset = chunk_start(item.plain_len, index);
    if (received->tail.size() != chunk_start(item.plain_len, index + 1) - offset) {
      co_return tavo_core::err(channel_failure(channel::protocol_error("chunk has the wrong size")));
    }
    auto written = co_await run_blocking<tavo_core::Result<void, std::error_code>>(
        blocking, [&] { return inbox.write_chunk(id, offset, received->tail); });
    if (!written) co_return tavo_core::err(storage_failure(written.error().message()));
  }

  auto finished = co_await run_blocking<tavo_core::Result<void, std::error_code>>(blocking, [&]() -> tavo_core::Result<void, std::error_code> {
    if (item.plain_len == 0) return inbox.write_chunk(id, 0, {});
    return inbox.sync_part(id);
  });
  if (!finished) co_return tavo_core::err(storage_failure(finished.error().message()));
  auto digest = co_await run_blocking<tavo_core::Result<std::string, std::error_code>>(blocking, [&] { return inbox.part_sha256_hex(id); });
  if (!digest) co_return tavo_core::err(storage_failure(digest.error().message()));
  if (!same_digest(*digest, item.sha256)) {
    co_await run_blocking<void>(blocking, [&] { (void)inbox.remove_part(id); });
    const wire::Msg reply{wire::msg::Rejected{id, "rejected.corrupt"}};
    co_return co_await answer(channel, report, reply);
  }

  const StoreOutcome outcome = co_await run_blocking<StoreOutcome>(
      blocking, [&] { return handler.store_item(pairing, item, inbox.part_path(id)); });
  // A later answer keeps the part file for the next attempt.
  if (!std::holds_alternative<StoreOutcome::Later>(outcome.value)) {
    co_await run_blocking<void>(blocking, [&] { (void)inbox.remove_part(id); });
  }
  const wire::Msg reply = reply_to(id, outcome);
  co_return co_await answer(channel, report, reply);
}

}  // namespace

asio::awaitable<tavo_core::Result<void, SessionError>> receive_item(channel::Channel& channel, const PairingId& pairing,
                                                                   const wire::ItemMeta& item,
                                                                   CompanionSessionHandler& handler,
                                                                   SessionReport& report) {
  const wire::ItemId id = item.item_id;
  if (!handler.begin_item(id)) {
    const wire::Msg reply{wire::msg::Later{id, wire::LaterCode::busy}};
    co_return co_await answer(channel, report, reply);
  }
  const ItemMark mark(handler, id);
  if (const std::optional<wire::Msg> reply = refusal_of(item, handler)) co_return co_await answer(channel, report, *reply);
  ItemInbox& inbox = handler.inbox();

  const auto blocking = handler.blocking_executor();
  const bool reserved = co_await run_blocking<bool>(blocking, [&] {
    const std::uint64_t staged = inbox.total_staged_bytes();
    const std::uint64_t have = inbox.part_len(id);
    const std::uint64_t needed = (staged > have ? staged - have : 0) + item.plain_len;
    if (needed > kInboxLimit) inbox.free_space(needed - kInboxLimit, id);
    return inbox.reserve(id, item.plain_len, kInboxLimit);
  });
  if (!reserved) {
    inbox.release(id);
    const wire::Msg reply{wire::msg::Later{id, wire::LaterCode::no_space}};
    co_return co_await answer(channel, report, reply);
  }
  const Reservation reservation(inbox, id);
  co_return co_await transfer(channel, pairing, item, handler, inbox, report);
}

}  // namespace zarvo_remote::desktop

#pragma GCC diagnostic pop
