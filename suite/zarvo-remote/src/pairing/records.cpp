#include "zarvo_remote/pairing/records.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string_view>

#include "json/convert.hpp"
#include "json/stream_reader.hpp"
#include "tavo_core/json_writer.hpp"

namespace zarvo_remote::pairing {

namespace {

using json::Converted;
using json::Field;
using json::Node;
using json::store;
using json::store_optional;

// The records name an application by its name alone.
Converted<AppId> to_app_name(const Node& value) {
  if (value.type != Node::Type::string) return json::wrong_type(value, "variant identifier");
  return json::to_enum<AppId>(value, wire::kAppIdNames);
}

// An object of application names to times; a name given twice keeps its later time.
Converted<std::map<AppId, std::int64_t>> to_last_seen(const Node& value) {
  if (value.type != Node::Type::object) return json::wrong_type(value, "a map");
  std::map<AppId, std::int64_t> seen;
  for (const auto& [key, member] : value.members) {
    const auto* name = std::find(wire::kAppIdNames.begin(), wire::kAppIdNames.end(), key);
    if (name == wire::kAppIdNames.end()) {
      return tavo_core::err(json::placed(json::unknown_variant(key, wire::kAppIdNames), member.end));
    }
    auto at = json::to_integer<std::int64_t>(member);
    if (!at) return tavo_core::err(json::placed(std::move(at).error(), member.end));
    seen[static_cast<AppId>(name - wire::kAppIdNames.begin())] = *at;
  }
  return seen;
}

// An object of item ids to times; an id given twice keeps its later time.
Converted<std::map<wire::ItemId, std::int64_t>> to_received(const Node& value) {
  if (value.type != Node::Type::object) return json::wrong_type(value, "a map");
  std::map<wire::ItemId, std::int64_t> received;
  for (const auto& [key, member] : value.members) {
    auto id = wire::parse_item_id(key);
    if (!id) return tavo_core::err(json::placed("UUID parsing failed: " + id.error(), member.end));
    auto at = json::to_integer<std::int64_t>(member);
    if (!at) return tavo_core::err(json::placed(std::move(at).error(), member.end));
    received[*id] = *at;
  }
  return received;
}

Converted<std::vector<AppId>> to_holders(const Node& value) { return json::to_list<AppId>(value, to_app_name); }

const std::array<Field<SuitePairing>, 9> kPairingFields{{
    {"id", true, store(&SuitePairing::id, json::to_text)},
    {"createdAt", true, store(&SuitePairing::created_at, json::to_integer<std::int64_t>)},
    {"expiresAt", true, store(&SuitePairing::expires_at, json::to_integer<std::int64_t>)},
    {"originApp", true, store(&SuitePairing::origin_app, to_app_name)},
    {"deviceName", false, store_optional(&SuitePairing::device_name, json::to_text)},
    {"claimedAt", false, store_optional(&SuitePairing::claimed_at, json::to_integer<std::int64_t>)},
    {"claimCode", false, store_optional(&SuitePairing::claim_code, json::to_text)},
    {"lastSeenAt", false, store(&SuitePairing::last_seen_at, to_last_seen)},
    {"holders", false, store(&SuitePairing::holders, to_holders)},
}};

const std::array<Field<SuiteRevoked>, 2> kRevokedFields{{
    {"id", true, store(&SuiteRevoked::id, json::to_text)},
    {"at", true, store(&SuiteRevoked::at, json::to_integer<std::int64_t>)},
}};

Converted<std::vector<SuitePairing>> to_pairings(const Node& value) {
  return json::to_list<SuitePairing>(value, [](const Node& element) {
    return json::read_record<SuitePairing>(element, kPairingFields, "struct SuitePairing", 2);
  });
}

Converted<std::vector<SuiteRevoked>> to_revoked(const Node& value) {
  return json::to_list<SuiteRevoked>(
      value, [](const Node& element) { return json::read_record<SuiteRevoked>(element, kRevokedFields, "struct SuiteRevoked"); });
}

const std::array<Field<SuiteFile>, 2> kSuiteFileFields{{
    {"pairings", false, store(&SuiteFile::pairings, to_pairings)},
    {"revoked", false, store(&SuiteFile::revoked, to_revoked)},
}};

// An old per-application pairing, of which only the id is kept.
struct LegacyPairing {
  std::string id;
};
const std::array<Field<LegacyPairing>, 1> kLegacyFields{{{"id", true, store(&LegacyPairing::id, json::to_text)}}};

Converted<std::vector<std::string>> to_legacy_ids(const Node& value) {
  return json::to_list<std::string>(value, [](const Node& element) -> Converted<std::string> {
    auto legacy = json::read_record<LegacyPairing>(element, kLegacyFields, "struct LegacyPairing");
    if (!legacy) return tavo_core::err(std::move(legacy).error());
    return std::move(legacy->id);
  });
}

const std::array<Field<Local>, 3> kLocalFields{{
    {"pairings", false, store(&Local::pairings, to_legacy_ids)},
    {"received", false, store(&Local::received, to_received)},
    {"port", false, store_optional(&Local::port, json::to_integer<std::uint16_t>)},
}};

template <class R, std::size_t N>
tavo_core::Result<R, std::string> decode_file(std::span<const std::uint8_t> bytes, const json::Shape& shape,
                                              const std::array<Field<R>, N>& fields) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto top = json::read_top(text, shape);
  if (!top) return tavo_core::err(std::move(top).error());
  // Every trailing value of the array form may be left off.
  auto record = json::read_record<R>(top->body, std::span<const Field<R>>(fields), shape.expected, N);
  if (!record) {
    const json::Refusal& refusal = record.error();
    return tavo_core::err(refusal.text + json::position_suffix(text, refusal.at.value_or(top->body.end)));
  }
  if (auto trailing = json::check_rest(text, top->end)) return tavo_core::err(std::move(*trailing));
  return std::move(record).value();
}

const json::Shape kSuiteFileShape{"struct SuiteFile", "", nullptr};
const json::Shape kLocalShape{"struct Local", "", nullptr};

using Json = nlohmann::ordered_json;

Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }
Json optional_json(const std::optional<std::int64_t>& value) { return value ? Json(*value) : Json(nullptr); }

Json pairing_json(const SuitePairing& pairing) {
  Json seen = Json::object();
  for (const auto& [app, at] : pairing.last_seen_at) seen[std::string(wire::name(app))] = at;
  Json holders = Json::array();
  for (const AppId app : pairing.holders) holders.push_back(std::string(wire::name(app)));
  Json out = Json::object();
  out["id"] = pairing.id;
  out["createdAt"] = pairing.created_at;
  out["expiresAt"] = pairing.expires_at;
  out["originApp"] = std::string(wire::name(pairing.origin_app));
  out["deviceName"] = optional_json(pairing.device_name);
  out["claimedAt"] = optional_json(pairing.claimed_at);
  out["claimCode"] = optional_json(pairing.claim_code);
  out["lastSeenAt"] = std::move(seen);
  out["holders"] = std::move(holders);
  return out;
}

const tavo_core::json_writer::Layout kPretty{.pretty = true};

}  // namespace

std::string_view pairing_state_name(PairingState state) {
  static constexpr std::array<std::string_view, 3> kNames = {"waiting", "expired", "active"};
  return kNames[static_cast<std::size_t>(state)];
}

tavo_core::Result<SuiteFile, std::string> decode_suite_file(std::span<const std::uint8_t> bytes) {
  return decode_file(bytes, kSuiteFileShape, kSuiteFileFields);
}

tavo_core::Result<Local, std::string> decode_local_state(std::span<const std::uint8_t> bytes) {
  return decode_file(bytes, kLocalShape, kLocalFields);
}

std::string encode_pairings_file(const SuiteFile& file) {
  Json pairings = Json::array();
  for (const SuitePairing& pairing : file.pairings) pairings.push_back(pairing_json(pairing));
  Json revoked = Json::array();
  for (const SuiteRevoked& entry : file.revoked) {
    Json out = Json::object();
    out["id"] = entry.id;
    out["at"] = entry.at;
    revoked.push_back(std::move(out));
  }
  Json out = Json::object();
  out["pairings"] = std::move(pairings);
  out["revoked"] = std::move(revoked);
  return tavo_core::json_writer::to_text(out, kPretty);
}

std::string encode_local_state(const Local& local) {
  Json out = Json::object();
  if (!local.pairings.empty()) {
    Json pairings = Json::array();
    for (const std::string& id : local.pairings) pairings.push_back(Json{{"id", id}});
    out["pairings"] = std::move(pairings);
  }
  Json received = Json::object();
  for (const auto& [id, at] : local.received) received[wire::item_id_text(id)] = at;
  out["received"] = std::move(received);
  if (local.port) out["port"] = *local.port;
  return tavo_core::json_writer::to_text(out, kPretty);
}

PairingSummary summarize_pairing(const SuitePairing& pairing, std::int64_t now) {
  PairingSummary row;
  row.id = pairing.id;
  row.device_name = pairing.device_name;
  row.claim_code = pairing.claim_code;
  row.created_at = pairing.created_at;
  row.expires_at = pairing.expires_at;
  row.claimed_at = pairing.claimed_at;
  for (const auto& [app, at] : pairing.last_seen_at) {
    if (!row.last_seen_at || at > *row.last_seen_at) row.last_seen_at = at;
  }
  if (pairing.claimed_at) row.state = PairingState::active;
  else if (now > pairing.expires_at) row.state = PairingState::expired;
  return row;
}

}  // namespace zarvo_remote::pairing
