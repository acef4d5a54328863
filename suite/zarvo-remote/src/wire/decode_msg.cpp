#include "zarvo_remote/wire/decode_msg.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "json/convert.hpp"
#include "json/stream_reader.hpp"
#include "wire/item_id_field.hpp"

namespace zarvo_remote::wire {

namespace {

using json::Converted;
using json::Field;
using json::Node;
using json::store;
using json::store_optional;

Converted<AppId> to_app(const Node& value) { return json::to_enum<AppId>(value, kAppIdNames); }
Converted<RefusalReason> to_reason(const Node& value) { return json::to_enum<RefusalReason>(value, kRefusalReasonNames); }

Converted<std::vector<AppId>> to_apps(const Node& value) { return json::to_list<AppId>(value, to_app); }

Converted<std::pair<AppId, std::uint16_t>> to_port(const Node& pair) {
  if (pair.type != Node::Type::array) return json::wrong_type(pair, "a tuple of size 2");
  if (pair.elements.size() != 2) {
    return tavo_core::err("invalid length " + std::to_string(pair.elements.size()) + ", expected a tuple of size 2");
  }
  auto app = to_app(pair.elements[0]);
  if (!app) return tavo_core::err(std::move(app).error());
  auto port = json::to_integer<std::uint16_t>(pair.elements[1]);
  if (!port) return tavo_core::err(std::move(port).error());
  return std::pair{*app, *port};
}

Converted<std::vector<std::pair<AppId, std::uint16_t>>> to_ports(const Node& value) {
  return json::to_list<std::pair<AppId, std::uint16_t>>(value, to_port);
}

const std::array<Field<ItemMeta>, 6> kItemFields{{
    {"item_id", true, store(&ItemMeta::item_id, to_item_id)},
    {"kind", true, store(&ItemMeta::kind, [](const Node& v) { return json::to_enum<ItemKind>(v, kItemKindNames); })},
    {"created_at", true, store(&ItemMeta::created_at, json::to_integer<std::int64_t>)},
    {"plain_len", true, store(&ItemMeta::plain_len, json::to_integer<std::uint64_t>)},
    {"sha256", true, store(&ItemMeta::sha256, json::to_text)},
    {"name_hint", false, store_optional(&ItemMeta::name_hint, json::to_text)},
}};

Converted<ItemMeta> to_item(const Node& value) {
  return json::read_record<ItemMeta>(value, kItemFields, "struct ItemMeta");
}

const std::array<Field<msg::Welcome>, 7> kWelcomeFields{{
    {"app", true, store(&msg::Welcome::app, to_app)},
    {"desktop_name", true, store(&msg::Welcome::desktop_name, json::to_text)},
    {"desktop_time", true, store(&msg::Welcome::desktop_time, json::to_integer<std::int64_t>)},
    {"claim_required", true, store(&msg::Welcome::claim_required, json::to_flag)},
    {"refused", false, store_optional(&msg::Welcome::refused, to_reason)},
    {"apps", false, store(&msg::Welcome::apps, to_apps)},
    {"ports", false, store(&msg::Welcome::ports, to_ports)},
}};
const std::array<Field<msg::Claim>, 1> kClaimFields{{{"device_name", true, store(&msg::Claim::device_name, json::to_text)}}};
const std::array<Field<msg::NewKey>, 1> kNewKeyFields{{{"key", true, store(&msg::NewKey::key, json::to_text)}}};
const std::array<Field<msg::Refused>, 1> kRefusedFields{{{"reason", true, store(&msg::Refused::reason, to_reason)}}};
const std::array<Field<msg::Offer>, 1> kOfferFields{{{"item", true, store(&msg::Offer::item, to_item)}}};
const std::array<Field<msg::Need>, 2> kNeedFields{{
    {"item_id", true, store(&msg::Need::item_id, to_item_id)},
    {"from", true, store(&msg::Need::from, json::to_integer<std::uint32_t>)},
}};
const std::array<Field<msg::Chunk>, 2> kChunkFields{{
    {"item_id", true, store(&msg::Chunk::item_id, to_item_id)},
    {"index", true, store(&msg::Chunk::index, json::to_integer<std::uint32_t>)},
}};
const std::array<Field<msg::Delivered>, 1> kDeliveredFields{{{"item_id", true, store(&msg::Delivered::item_id, to_item_id)}}};
const std::array<Field<msg::Rejected>, 2> kRejectedFields{{
    {"item_id", true, store(&msg::Rejected::item_id, to_item_id)},
    {"reason", true, store(&msg::Rejected::reason, json::to_text)},
}};
const std::array<Field<msg::Later>, 2> kLaterFields{{
    {"item_id", true, store(&msg::Later::item_id, to_item_id)},
    {"code", true, store(&msg::Later::code, [](const Node& v) { return json::to_enum<LaterCode>(v, kLaterCodeNames); })},
}};
const std::array<Field<msg::CatalogRequest>, 1> kCatalogRequestFields{{
    {"have", false, store_optional(&msg::CatalogRequest::have, json::to_integer<std::int64_t>)},
}};
const std::array<Field<msg::Catalog>, 2> kCatalogFields{{
    {"generated_at", true, store(&msg::Catalog::generated_at, json::to_integer<std::int64_t>)},
    {"parts", true, store(&msg::Catalog::parts, json::to_integer<std::uint32_t>)},
}};
const std::array<Field<msg::CatalogPart>, 1> kCatalogPartFields{{
    {"index", true, store(&msg::CatalogPart::index, json::to_integer<std::uint32_t>)},
}};

template <class V, std::size_t N>
Converted<Msg> build(const Node& body, const std::array<Field<V>, N>& fields, std::string_view what,
                     std::size_t may_omit = 0) {
  auto variant = json::read_record<V>(body, std::span<const Field<V>>(fields), what, may_omit);
  if (!variant) return tavo_core::err(std::move(variant).error());
  return Msg{std::move(variant).value()};
}

// A variant without fields: every member of the object form is skipped.
template <class V>
Converted<Msg> build_empty(const Node& body) {
  auto variant = json::read_record<V>(body, std::span<const Field<V>>(), "");
  if (!variant) return tavo_core::err(std::move(variant).error());
  return Msg{std::move(variant).value()};
}

Converted<Msg> build_variant(std::size_t tag, const Node& body) {
  switch (tag) {
    case 0: return build(body, kWelcomeFields, "struct variant Msg::Welcome", 2);
    case 1: return build(body, kClaimFields, "struct variant Msg::Claim");
    case 2: return build(body, kNewKeyFields, "struct variant Msg::NewKey");
    case 3: return build_empty<msg::KeyStored>(body);
    case 4: return build(body, kRefusedFields, "struct variant Msg::Refused");
    case 5: return build(body, kOfferFields, "struct variant Msg::Offer");
    case 6: return build(body, kNeedFields, "struct variant Msg::Need");
    case 7: return build(body, kChunkFields, "struct variant Msg::Chunk");
    case 8: return build(body, kDeliveredFields, "struct variant Msg::Delivered");
    case 9: return build(body, kRejectedFields, "struct variant Msg::Rejected");
    case 10: return build(body, kLaterFields, "struct variant Msg::Later");
    case 11: return build(body, kCatalogRequestFields, "struct variant Msg::CatalogRequest");
    case 12: return build(body, kCatalogFields, "struct variant Msg::Catalog");
    case 13: return build(body, kCatalogPartFields, "struct variant Msg::CatalogPart");
    case 14: return build_empty<msg::CatalogUnchanged>(body);
    case 15: return build_empty<msg::Bye>(body);
    default: return build_empty<msg::Revoke>(body);
  }
}

std::size_t tag_index(std::string_view tag) {
  return static_cast<std::size_t>(std::find(kMsgTags.begin(), kMsgTags.end(), tag) - kMsgTags.begin());
}

const json::Shape kMsgShape{"internally tagged enum Msg", "t", [](std::string_view tag) -> std::optional<std::string> {
                              if (tag_index(tag) < kMsgTags.size()) return std::nullopt;
                              return json::unknown_variant(tag, kMsgTags);
                            }};

}  // namespace

tavo_core::Result<Msg, std::string> decode_msg(std::span<const std::uint8_t> header) {
  const std::string_view text(reinterpret_cast<const char*>(header.data()), header.size());
  auto top = json::read_top(text, kMsgShape);
  if (!top) return tavo_core::err(std::move(top).error());
  auto message = build_variant(tag_index(*top->tag), top->body);
  // The fields' refusals name no place.
  if (!message) return tavo_core::err(std::move(message).error().text);
  if (auto trailing = json::check_rest(text, top->end)) return tavo_core::err(std::move(*trailing));
  return std::move(message).value();
}

}  // namespace zarvo_remote::wire
