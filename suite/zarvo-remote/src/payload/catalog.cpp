#include "zarvo_remote/payload/catalog.hpp"

#include "tavo_core/json_writer.hpp"

namespace zarvo_remote::payload {

namespace {

namespace jw = tavo_core::json_writer;

void append_optional(std::string& out, const std::optional<std::string>& value) {
  if (value) jw::append_string(out, *value);
  else out += "null";
}

}  // namespace

std::string encode_catalog_payload(const CatalogPayload& payload) {
  std::string out = "{\"generatedAt\":";
  jw::append_integer(out, payload.generated_at);
  out += ",\"clients\":[";
  for (std::size_t i = 0; i < payload.clients.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"id\":";
    jw::append_string(out, payload.clients[i].id);
    out += ",\"name\":";
    jw::append_string(out, payload.clients[i].name);
    out += '}';
  }
  out += "],\"projects\":[";
  for (std::size_t i = 0; i < payload.projects.size(); ++i) {
    const CatalogProject& project = payload.projects[i];
    if (i > 0) out += ',';
    out += "{\"id\":";
    jw::append_string(out, project.id);
    out += ",\"name\":";
    jw::append_string(out, project.name);
    out += ",\"color\":";
    append_optional(out, project.color);
    out += ",\"clientId\":";
    append_optional(out, project.client_id);
    out += '}';
  }
  out += "]}";
  return out;
}

}  // namespace zarvo_remote::payload
