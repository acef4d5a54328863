#include "zarvo_remote/wire/encode_message.hpp"

#include <cstring>

#include "tavo_core/json_writer.hpp"

namespace zarvo_remote::wire {

namespace {

namespace jw = tavo_core::json_writer;

// Writes one object's members, each after a comma: the tag has always been written first.
class Members {
 public:
  explicit Members(std::string& out) : out_(out) {}

  Members& text(std::string_view key, std::string_view value) {
    start(key);
    jw::append_string(out_, value);
    return *this;
  }
  template <class I>
  Members& integer(std::string_view key, I value) {
    start(key);
    jw::append_integer(out_, value);
    return *this;
  }
  Members& flag(std::string_view key, bool value) {
    start(key);
    out_ += value ? "true" : "false";
    return *this;
  }
  Members& id(std::string_view key, const ItemId& value) { return text(key, item_id_text(value)); }
  template <class E>
  Members& enumeration(std::string_view key, E value) {
    return text(key, name(value));
  }
  // The key and colon only; the caller writes the value.
  std::string& raw(std::string_view key) {
    start(key);
    return out_;
  }

 private:
  void start(std::string_view key) {
    out_ += ',';
    jw::append_string(out_, key);
    out_ += ':';
  }
  std::string& out_;
};

void append_item(std::string& out, const ItemMeta& item) {
  out += "{";
  jw::append_string(out, "item_id");
  out += ':';
  jw::append_string(out, item_id_text(item.item_id));
  Members(out)
      .enumeration("kind", item.kind)
      .integer("created_at", item.created_at)
      .integer("plain_len", item.plain_len)
      .text("sha256", item.sha256);
  std::string& hint = Members(out).raw("name_hint");
  if (item.name_hint) jw::append_string(hint, *item.name_hint);
  else hint += "null";
  out += '}';
}

void append_fields(std::string& out, const msg::Welcome& m) {
  Members(out)
      .enumeration("app", m.app)
      .text("desktop_name", m.desktop_name)
      .integer("desktop_time", m.desktop_time)
      .flag("claim_required", m.claim_required);
  std::string& refused = Members(out).raw("refused");
  if (m.refused) jw::append_string(refused, name(*m.refused));
  else refused += "null";
  std::string& apps = Members(out).raw("apps");
  apps += '[';
  for (std::size_t i = 0; i < m.apps.size(); ++i) {
    if (i > 0) apps += ',';
    jw::append_string(apps, name(m.apps[i]));
  }
  apps += ']';
  std::string& ports = Members(out).raw("ports");
  ports += '[';
  for (std::size_t i = 0; i < m.ports.size(); ++i) {
    if (i > 0) ports += ',';
    ports += '[';
    jw::append_string(ports, name(m.ports[i].first));
    ports += ',';
    jw::append_integer(ports, m.ports[i].second);
    ports += ']';
  }
  ports += ']';
}
void append_fields(std::string& out, const msg::Claim& m) { Members(out).text("device_name", m.device_name); }
void append_fields(std::string& out, const msg::NewKey& m) { Members(out).text("key", m.key); }
void append_fields(std::string& out, const msg::Refused& m) { Members(out).enumeration("reason", m.reason); }
void append_fields(std::string& out, const msg::Offer& m) { append_item(Members(out).raw("item"), m.item); }
void append_fields(std::string& out, const msg::Need& m) { Members(out).id("item_id", m.item_id).integer("from", m.from); }
void append_fields(std::string& out, const msg::Chunk& m) { Members(out).id("item_id", m.item_id).integer("index", m.index); }
void append_fields(std::string& out, const msg::Delivered& m) { Members(out).id("item_id", m.item_id); }
void append_fields(std::string& out, const msg::Rejected& m) { Members(out).id("item_id", m.item_id).text("reason", m.reason); }
void append_fields(std::string& out, const msg::Later& m) { Members(out).id("item_id", m.item_id).enumeration("code", m.code); }
void append_fields(std::string& out, const msg::CatalogRequest& m) {
  std::string& have = Members(out).raw("have");
  if (m.have) jw::append_integer(have, *m.have);
  else have += "null";
}
void append_fields(std::string& out, const msg::Catalog& m) {
  Members(out).integer("generated_at", m.generated_at).integer("parts", m.parts);
}
void append_fields(std::string& out, const msg::CatalogPart& m) { Members(out).integer("index", m.index); }
void append_fields(std::string&, const msg::KeyStored&) {}
void append_fields(std::string&, const msg::CatalogUnchanged&) {}
void append_fields(std::string&, const msg::Bye&) {}
void append_fields(std::string&, const msg::Revoke&) {}

}  // namespace

Bytes encode_message(const Msg& message, std::span<const std::uint8_t> tail) {
  std::string json;
  json.reserve(128);
  json += "{\"t\":";
  jw::append_string(json, message.name());
  std::visit([&json](const auto& variant) { append_fields(json, variant); }, message.value);
  json += '}';

  const auto n = static_cast<std::uint32_t>(json.size());
  Bytes body(4 + json.size() + tail.size());
  body[0] = static_cast<std::uint8_t>(n >> 24);
  body[1] = static_cast<std::uint8_t>(n >> 16);
  body[2] = static_cast<std::uint8_t>(n >> 8);
  body[3] = static_cast<std::uint8_t>(n);
  std::memcpy(body.data() + 4, json.data(), json.size());
  if (!tail.empty()) std::memcpy(body.data() + 4 + json.size(), tail.data(), tail.size());
  return body;
}

}  // namespace zarvo_remote::wire
