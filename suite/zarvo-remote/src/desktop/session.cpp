#include "zarvo_remote/desktop/session.hpp"

#include <openssl/rand.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "tavo_core/log.hpp"
#include "zarvo_remote/base64url.hpp"
#include "zarvo_remote/channel/channel.hpp"
#include "zarvo_remote/desktop/blocking.hpp"
#include "zarvo_remote/desktop/item_intake.hpp"
#include "zarvo_remote/desktop/key_hint.hpp"
#include "zarvo_remote/labels.hpp"
#include "zarvo_remote/link/frame.hpp"

// The coroutines keep lambdas and file-local guards in their frames; GCC 12 takes the frame for
// a type with linkage and warns of members without it, which is no fault in one source file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace zarvo_remote::desktop {

namespace {

constexpr std::string_view kTarget = "zarvo_remote::desktop";
constexpr std::string_view kMagic = "ZRR1";
constexpr auto kShortTimeout = std::chrono::seconds(3);
constexpr auto kLongTimeout = std::chrono::seconds(30);
constexpr std::size_t kHandshakePayload = 256;

using Outcome = tavo_core::Result<SessionReport, SessionError>;

enum class CandidateKind : std::uint8_t { established, pending, qr };

struct Candidate {
  Key key;
  std::size_t pairing;
  CandidateKind kind;
};

std::vector<Candidate> candidates_of(const std::vector<HandshakePairing>& pairings) {
  std::vector<Candidate> out;
  for (std::size_t i = 0; i < pairings.size(); ++i) {
    if (pairings[i].key) out.push_back({*pairings[i].key, i, CandidateKind::established});
    if (pairings[i].pending_key) out.push_back({*pairings[i].pending_key, i, CandidateKind::pending});
    out.push_back({pairings[i].qr_key, i, CandidateKind::qr});
  }
  return out;
}

// The pairing's claim mark, ended once on every way out of the claim exchange.
class ClaimMark {
 public:
  ClaimMark(CompanionSessionHandler& handler, const PairingId& pairing) : handler_(handler), pairing_(pairing) {}
  ClaimMark(const ClaimMark&) = delete;
  ClaimMark& operator=(const ClaimMark&) = delete;
  ~ClaimMark() { handler_.end_claim(pairing_); }

 private:
  CompanionSessionHandler& handler_;
  PairingId pairing_;
};

SessionError link_error(link::LinkError error) { return channel_failure(channel::link_failure(std::move(error))); }

// One plain frame before the deadline passes (then "connection timed out").
asio::awaitable<tavo_core::Result<link::Bytes, link::LinkError>> read_frame_within(
    asio::ip::tcp::socket& stream, std::chrono::steady_clock::duration timeout) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(stream.get_executor(), timeout);
  std::error_code timer_error;
  auto raced =
      co_await (link::read_frame(stream) || timer.async_wait(asio::redirect_error(asio::use_awaitable, timer_error)));
  if (raced.index() == 1) co_return tavo_core::err(link::LinkError{link::LinkError::Kind::timed_out, {}});
  co_return std::move(std::get<0>(raced));
}

class Session {
 public:
  Session(CompanionSessionHandler& handler) : handler_(handler), blocking_(handler.blocking_executor()) {}

  asio::awaitable<Outcome> run(asio::ip::tcp::socket& stream);

 private:
  asio::awaitable<tavo_core::Result<void, SessionError>> send(const wire::Msg& message,
                                                             std::span<const std::uint8_t> tail = {});
  asio::awaitable<tavo_core::Result<channel::Received, SessionError>> receive(std::chrono::steady_clock::duration timeout);
  wire::Msg welcome(bool claim_required, std::optional<wire::RefusalReason> refused) const;
  asio::awaitable<tavo_core::Result<void, SessionError>> claim_exchange();
  asio::awaitable<Outcome> message_loop();
  asio::awaitable<tavo_core::Result<void, SessionError>> catalog_exchange(const wire::msg::CatalogRequest& request);
  asio::awaitable<Outcome> revoke();

  CompanionSessionHandler& handler_;
  asio::any_io_executor blocking_;
  std::vector<HandshakePairing> pairings_;
  const HandshakePairing* pairing_ = nullptr;
  Candidate selected_{};
  std::optional<channel::Channel> channel_;
  bool first_message_ = false;
  SessionReport report_;
};

asio::awaitable<tavo_core::Result<void, SessionError>> Session::send(const wire::Msg& message,
                                                                    std::span<const std::uint8_t> tail) {
  auto sent = co_await channel::send_message(*channel_, message, tail);
  if (!sent) co_return tavo_core::err(channel_failure(std::move(sent).error()));
  co_return tavo_core::ok;
}

asio::awaitable<tavo_core::Result<channel::Received, SessionError>> Session::receive(
    std::chrono::steady_clock::duration timeout) {
  auto received = co_await channel::recv_message(*channel_, timeout);
  if (!received) co_return tavo_core::err(channel_failure(std::move(received).error()));
  co_return std::move(received).value();
}

wire::Msg Session::welcome(bool claim_required, std::optional<wire::RefusalReason> refused) const {
  wire::msg::Welcome w;
  w.app = handler_.own_app();
  w.desktop_name = handler_.desktop_name();
  w.desktop_time = handler_.now();
  w.claim_required = claim_required;
  w.refused = refused;
  w.apps = handler_.holder_apps();
  w.ports = handler_.app_ports();
  return wire::Msg{std::move(w)};
}

asio::awaitable<Outcome> Session::run(asio::ip::tcp::socket& stream) {
  // Opening and key selection.
  const bool available = co_await run_blocking<bool>(blocking_, [&] { return handler_.keys_available(); });
  if (!available) co_return tavo_core::err(storage_failure("keys not available"));
  pairings_ = co_await run_blocking<std::vector<HandshakePairing>>(blocking_, [&] { return handler_.handshake_pairings(); });
  const std::vector<Candidate> candidates = candidates_of(pairings_);

  auto hello = co_await read_frame_within(stream, kShortTimeout);
  if (!hello) co_return tavo_core::err(link_error(std::move(hello).error()));
  if (hello->size() < kHelloHeader || !std::equal(kMagic.begin(), kMagic.end(), hello->begin())) {
    co_return tavo_core::err(channel_failure(channel::protocol_error("not a Zarvo Remote hello")));
  }
  Salt salt{};
  Hint hint{};
  std::copy_n(hello->begin() + 4, salt.size(), salt.begin());
  std::copy_n(hello->begin() + 20, hint.size(), hint.begin());

  std::vector<Key> keys;
  keys.reserve(candidates.size());
  for (const Candidate& c : candidates) keys.push_back(c.key);
  const std::optional<std::size_t> match = match_key_hint(keys, salt, hint);
  if (!match) {
    const std::uint8_t unknown[1] = {0x01};
    auto written = co_await link::write_frame(stream, unknown);
    if (!written) co_return tavo_core::err(link_error(std::move(written).error()));
    co_return tavo_core::err(channel_failure(channel::ChannelError{channel::ChannelError::Kind::unknown_pairing, {}, {}}));
  }
  selected_ = candidates[*match];
  pairing_ = &pairings_[selected_.pairing];

  // The handshake.
  std::vector<std::uint8_t> prologue(labels::kPrologue.begin(), labels::kPrologue.end());
  prologue.insert(prologue.end(), salt.begin(), salt.end());
  prologue.insert(prologue.end(), hint.begin(), hint.end());
  auto responder = channel::build_responder(selected_.key, prologue);
  if (!responder) co_return tavo_core::err(channel_failure(std::move(responder).error()));
  const std::span<const std::uint8_t> first(hello->data() + kHelloHeader, hello->size() - kHelloHeader);
  auto payload = responder->read_message(first);
  if (!payload || payload->size() > kHandshakePayload) co_return tavo_core::err(channel_failure(channel::handshake_failure()));
  auto second = responder->write_message({});
  if (!second) co_return tavo_core::err(channel_failure(channel::handshake_failure()));
  link::Bytes reply{0x00};
  reply.insert(reply.end(), second->begin(), second->end());
  auto written = co_await link::write_frame(stream, reply);
  if (!written) co_return tavo_core::err(link_error(std::move(written).error()));
  if (!responder->finished()) co_return tavo_core::err(channel_failure(channel::handshake_failure()));
  auto [receive_state, send_state] = responder->split();
  channel_.emplace(channel::Channel{std::move(stream), std::move(send_state), std::move(receive_state),
                                    responder->handshake_hash()});
  report_.pairing_id = pairing_->id;

  // Admission.
  if (selected_.kind == CandidateKind::qr) {
    std::optional<wire::RefusalReason> refusal;
    if (pairing_->key) {
      refusal = wire::RefusalReason::already_claimed;
    } else if (pairing_->expires_at < handler_.now()) {
      refusal = wire::RefusalReason::qr_expired;
    } else if (!handler_.begin_claim(pairing_->id)) {
      refusal = wire::RefusalReason::busy;
    }
    if (refusal) {
      const wire::Msg refused = welcome(true, refusal);
      (void)co_await send(refused);
      SessionError error;
      error.kind = SessionError::Kind::refused;
      error.refused = *refusal;
      co_return tavo_core::err(std::move(error));
    }
    auto claimed = co_await claim_exchange();
    if (!claimed) co_return tavo_core::err(std::move(claimed).error());
  } else {
    const wire::Msg greeting = welcome(false, std::nullopt);
    auto sent = co_await send(greeting);
    if (!sent) co_return tavo_core::err(std::move(sent).error());
  }
  first_message_ = true;
  co_return co_await message_loop();
}

asio::awaitable<tavo_core::Result<void, SessionError>> Session::claim_exchange() {
  const ClaimMark mark(handler_, pairing_->id);
  const PairingId id = pairing_->id;
  const wire::Msg greeting = welcome(true, std::nullopt);
  auto sent = co_await send(greeting);
  if (!sent) co_return tavo_core::err(std::move(sent).error());

  auto claim = co_await receive(kShortTimeout);
  if (!claim) co_return tavo_core::err(std::move(claim).error());
  const auto* request = std::get_if<wire::msg::Claim>(&claim->message.value);
  if (!request) co_return tavo_core::err(channel_failure(channel::protocol_error("expected claim")));
  const std::string device_name = request->device_name;

  const std::string code = channel::verification_code(channel_->handshake_hash);
  Key new_key{};
  if (RAND_bytes(new_key.data(), static_cast<int>(new_key.size())) != 1) {
    co_return tavo_core::err(storage_failure("the random source failed"));
  }
  auto stored = co_await run_blocking<tavo_core::Result<void, std::string>>(
      blocking_, [&] { return handler_.claim_pairing(id, new_key, device_name, code); });
  if (!stored) co_return tavo_core::err(storage_failure(std::move(stored).error()));

  const wire::Msg handed{wire::msg::NewKey{base64url_encode(new_key)}};
  auto handed_sent = co_await send(handed);
  if (!handed_sent) co_return tavo_core::err(std::move(handed_sent).error());

  auto answer = co_await receive(kLongTimeout);
  if (!answer) co_return tavo_core::err(std::move(answer).error());
  if (!std::holds_alternative<wire::msg::KeyStored>(answer->message.value)) {
    co_return tavo_core::err(
        channel_failure(channel::protocol_error("expected key stored, got " + std::string(answer->message.name()))));
  }
  auto confirmed = co_await run_blocking<tavo_core::Result<void, std::string>>(
      blocking_, [&] { return handler_.confirm_key(id, new_key); });
  if (!confirmed) co_return tavo_core::err(storage_failure(std::move(confirmed).error()));
  report_.claim_code = code;
  report_.key_stored = true;
  co_return tavo_core::ok;
}

asio::awaitable<Outcome> Session::message_loop() {
  const PairingId id = pairing_->id;
  for (;;) {
    auto received = co_await receive(first_message_ ? kShortTimeout : kLongTimeout);
    if (!received) {
      const SessionError& error = received.error();
      if (error.kind == SessionError::Kind::channel && error.channel.kind == channel::ChannelError::Kind::link &&
          error.channel.link.kind == link::LinkError::Kind::closed) {
        co_return std::move(report_);
      }
      co_return tavo_core::err(std::move(received).error());
    }
    if (first_message_ && selected_.kind == CandidateKind::pending) {
      const Key key = selected_.key;
      auto confirmed = co_await run_blocking<tavo_core::Result<void, std::string>>(
          blocking_, [&] { return handler_.confirm_key(id, key); });
      if (!confirmed) co_return tavo_core::err(storage_failure(std::move(confirmed).error()));
      report_.key_stored = true;
    }
    first_message_ = false;
    const wire::Msg& message = received->message;
    if (const auto* offer = std::get_if<wire::msg::Offer>(&message.value)) {
      const wire::ItemMeta item = offer->item;
      auto taken = co_await receive_item(*channel_, id, item, handler_, report_);
      if (!taken) co_return tavo_core::err(std::move(taken).error());
    } else if (const auto* request = std::get_if<wire::msg::CatalogRequest>(&message.value)) {
      const wire::msg::CatalogRequest copy = *request;
      auto sent = co_await catalog_exchange(copy);
      if (!sent) co_return tavo_core::err(std::move(sent).error());
    } else if (std::holds_alternative<wire::msg::Bye>(message.value)) {
      co_return std::move(report_);
    } else if (std::holds_alternative<wire::msg::Revoke>(message.value)) {
      co_return co_await revoke();
    } else {
      co_return tavo_core::err(channel_failure(channel::protocol_error("unexpected " + std::string(message.name()))));
    }
  }
}

asio::awaitable<tavo_core::Result<void, SessionError>> Session::catalog_exchange(
    const wire::msg::CatalogRequest& request) {
  const PairingId id = pairing_->id;
  const std::optional<std::int64_t> have = request.have;
  const std::optional<CatalogSnapshot> snapshot = co_await run_blocking<std::optional<CatalogSnapshot>>(
      blocking_, [&] { return handler_.catalog_for(id, have); });
  if (!snapshot) {
    const wire::Msg unchanged{wire::msg::CatalogUnchanged{}};
    co_return co_await send(unchanged);
  }
  const std::string& bytes = snapshot->bytes;
  const std::size_t parts = bytes.empty() ? 1 : (bytes.size() + kCatalogPart - 1) / kCatalogPart;
  const wire::Msg head{wire::msg::Catalog{snapshot->generated_at, static_cast<std::uint32_t>(parts)}};
  auto sent = co_await send(head);
  if (!sent) co_return sent;
  for (std::size_t i = 0; i < parts; ++i) {
    const std::size_t start = i * kCatalogPart;
    const std::size_t size = std::min(kCatalogPart, bytes.size() - std::min(start, bytes.size()));
    const std::span<const std::uint8_t> part(reinterpret_cast<const std::uint8_t*>(bytes.data()) + start, size);
    const wire::Msg part_message{wire::msg::CatalogPart{static_cast<std::uint32_t>(i)}};
    auto part_sent = co_await send(part_message, part);
    if (!part_sent) co_return part_sent;
  }
  report_.catalog_sent = true;
  co_return tavo_core::ok;
}

asio::awaitable<Outcome> Session::revoke() {
  const PairingId id = pairing_->id;
  auto revoked = co_await run_blocking<tavo_core::Result<void, std::string>>(
      blocking_, [&] { return handler_.revoke_from_phone(id); });
  if (!revoked) {
    tavo_core::log::warn(kTarget, "zarvo remote: revoke from the phone failed: {}", revoked.error());
    co_return tavo_core::err(storage_failure(std::move(revoked).error()));
  }
  const wire::Msg bye{wire::msg::Bye{}};
  auto sent = co_await send(bye);
  if (!sent) co_return tavo_core::err(std::move(sent).error());
  co_return std::move(report_);
}

}  // namespace

asio::awaitable<tavo_core::Result<SessionReport, SessionError>> serve_connection(
    asio::ip::tcp::socket stream, std::shared_ptr<CompanionSessionHandler> handler) {
  Session session(*handler);
  co_return co_await session.run(stream);
}

}  // namespace zarvo_remote::desktop

#pragma GCC diagnostic pop
