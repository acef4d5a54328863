#pragma once
// The seventeen messages that a phone and the desktop exchange over the secure channel, the
// enumerations they use and the item description. Plain records: encode_message.hpp writes
// them, decode_msg.hpp reads them back. Every function here may run on any thread.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tavo_core/result.hpp"

namespace zarvo_remote::wire {

using Bytes = std::vector<std::uint8_t>;

// The suite applications that take part in the companion; they sort by their value.
enum class AppId : std::uint8_t { ranvo, pelu, tavo };
enum class RefusalReason : std::uint8_t { qr_expired, already_claimed, not_allowed, busy };
// `read_only` is read from the sibling applications; this desktop never sends it.
enum class LaterCode : std::uint8_t { busy, not_ready, read_only, no_space };
enum class ItemKind : std::uint8_t { receipt, recording, time_entry };

// The wire names in the order of the values.
inline constexpr std::array<std::string_view, 3> kAppIdNames = {"ranvo", "pelu", "tavo"};
inline constexpr std::array<std::string_view, 4> kRefusalReasonNames = {"qr_expired", "already_claimed", "not_allowed", "busy"};
inline constexpr std::array<std::string_view, 4> kLaterCodeNames = {"busy", "not_ready", "read_only", "no_space"};
inline constexpr std::array<std::string_view, 3> kItemKindNames = {"receipt", "recording", "time_entry"};

constexpr std::string_view name(AppId value) { return kAppIdNames[static_cast<std::size_t>(value)]; }
constexpr std::string_view name(RefusalReason value) { return kRefusalReasonNames[static_cast<std::size_t>(value)]; }
constexpr std::string_view name(LaterCode value) { return kLaterCodeNames[static_cast<std::size_t>(value)]; }
constexpr std::string_view name(ItemKind value) { return kItemKindNames[static_cast<std::size_t>(value)]; }

// The form error texts show: "QrExpired", "AlreadyClaimed", "NotAllowed", "Busy".
std::string_view display_name(RefusalReason value);

// An item's identity, a UUID chosen by the phone.
struct ItemId {
  std::array<std::uint8_t, 16> bytes{};
  auto operator<=>(const ItemId&) const = default;
};

// The 36-character hyphenated lower-case form.
std::string item_id_text(const ItemId& id);
// Any standard UUID text: 32 hexadecimal digits, hyphenated 8-4-4-4-12, that form in braces or
// after "urn:uuid:" (prefix in any case); digits in either case. Otherwise the reason.
tavo_core::Result<ItemId, std::string> parse_item_id(std::string_view text);

struct ItemMeta {
  ItemId item_id;
  ItemKind kind = ItemKind::receipt;
  std::int64_t created_at = 0;  // the phone's own value, carried as it is
  std::uint64_t plain_len = 0;
  std::string sha256;  // hexadecimal digest as the phone wrote it
  std::optional<std::string> name_hint;
  bool operator==(const ItemMeta&) const = default;
};

namespace msg {

struct Welcome {
  AppId app = AppId::tavo;
  std::string desktop_name;
  std::int64_t desktop_time = 0;  // Unix seconds
  bool claim_required = false;
  std::optional<RefusalReason> refused;
  std::vector<AppId> apps;                                // ascending
  std::vector<std::pair<AppId, std::uint16_t>> ports;  // the listening applications' ports
  bool operator==(const Welcome&) const = default;
};
struct Claim {
  std::string device_name;
  bool operator==(const Claim&) const = default;
};
struct NewKey {
  std::string key;  // URL-safe unpadded Base64 of 32 bytes
  bool operator==(const NewKey&) const = default;
};
struct KeyStored {
  bool operator==(const KeyStored&) const = default;
};
struct Refused {
  RefusalReason reason = RefusalReason::not_allowed;
  bool operator==(const Refused&) const = default;
};
struct Offer {
  ItemMeta item;
  bool operator==(const Offer&) const = default;
};
struct Need {
  ItemId item_id;
  std::uint32_t from = 0;  // the first chunk still missing
  bool operator==(const Need&) const = default;
};
struct Chunk {
  ItemId item_id;
  std::uint32_t index = 0;  // the tail holds the chunk's bytes
  bool operator==(const Chunk&) const = default;
};
struct Delivered {
  ItemId item_id;
  bool operator==(const Delivered&) const = default;
};
struct Rejected {
  ItemId item_id;
  std::string reason;  // a "rejected.<reason>" key or a sentence for the user
  bool operator==(const Rejected&) const = default;
};
struct Later {
  ItemId item_id;
  LaterCode code = LaterCode::busy;
  bool operator==(const Later&) const = default;
};
struct CatalogRequest {
  std::optional<std::int64_t> have;  // generated_at of the catalog the phone holds
  bool operator==(const CatalogRequest&) const = default;
};
struct Catalog {
  std::int64_t generated_at = 0;
  std::uint32_t parts = 0;  // catalog_part messages that follow
  bool operator==(const Catalog&) const = default;
};
struct CatalogPart {
  std::uint32_t index = 0;  // the tail holds the part's bytes
  bool operator==(const CatalogPart&) const = default;
};
struct CatalogUnchanged {
  bool operator==(const CatalogUnchanged&) const = default;
};
struct Bye {
  bool operator==(const Bye&) const = default;
};
struct Revoke {
  bool operator==(const Revoke&) const = default;
};

}  // namespace msg

// The tags in the order of the variants; the order is part of the protocol.
inline constexpr std::array<std::string_view, 17> kMsgTags = {
    "welcome", "claim",     "new_key", "key_stored",      "refused",     "offer",
    "need",    "chunk",     "delivered", "rejected",      "later",       "catalog_request",
    "catalog", "catalog_part", "catalog_unchanged", "bye", "revoke"};

struct Msg {
  using Variant = std::variant<msg::Welcome, msg::Claim, msg::NewKey, msg::KeyStored, msg::Refused, msg::Offer,
                               msg::Need, msg::Chunk, msg::Delivered, msg::Rejected, msg::Later,
                               msg::CatalogRequest, msg::Catalog, msg::CatalogPart, msg::CatalogUnchanged,
                               msg::Bye, msg::Revoke>;
  Variant value;

  // The tag, as encode_message writes it.
  std::string_view name() const { return kMsgTags[value.index()]; }
  bool operator==(const Msg&) const = default;
};

static_assert(std::variant_size_v<Msg::Variant> == kMsgTags.size());

}  // namespace zarvo_remote::wire
