#include "tavo_app/services/companion_catalog.hpp"

#include <limits>

#include "tavo_core/file_io.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"
#include "zarvo_remote/hex.hpp"
#include "zarvo_remote/noise/crypto.hpp"
#include "zarvo_remote/payload/catalog.hpp"

namespace tavo_app::services::companion {
namespace {

constexpr std::string_view kCatalogTarget = "tavo_app::services::companion";

std::optional<std::string> catalog_colour(const tavo_core::Client& client) {
  if (!client.color || tavo_core::unicode::trim(*client.color).empty()) return std::nullopt;
  return client.color;
}

zarvo_remote::payload::CatalogPayload payload_of(const tavo_storage::PhoneCatalogInput& input) {
  zarvo_remote::payload::CatalogPayload payload;
  for (const auto& client : input.clients) payload.clients.push_back({client.id, client.name.value_or("")});
  for (const auto& [project, client] : input.projects) {
    payload.projects.push_back({project.id, project.name.value_or(""), catalog_colour(client), client.id});
  }
  return payload;
}

void append_optional(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    tavo_core::json_writer::append_string(out, *text);
  } else {
    out += "null";
  }
}

}  // namespace

std::optional<ipc::CatalogState> load_catalog_state(const std::filesystem::path& companion_folder) {
  auto bytes = tavo_core::file_io::read_file(companion_folder / kCatalogStateFile);
  if (!bytes) return std::nullopt;
  auto state = ipc::read_catalog_state(*bytes);
  if (!state) return std::nullopt;
  return std::move(*state);
}

namespace {

std::string text_of(const zarvo_remote::payload::CatalogPayload& payload) {
  std::string out = "[[";
  for (std::size_t i = 0; i < payload.clients.size(); ++i) {
    if (i) out += ',';
    out += "{\"id\":";
    tavo_core::json_writer::append_string(out, payload.clients[i].id);
    out += ",\"name\":";
    tavo_core::json_writer::append_string(out, payload.clients[i].name);
    out += '}';
  }
  out += "],[";
  for (std::size_t i = 0; i < payload.projects.size(); ++i) {
    const auto& project = payload.projects[i];
    if (i) out += ',';
    out += "{\"id\":";
    tavo_core::json_writer::append_string(out, project.id);
    out += ",\"name\":";
    tavo_core::json_writer::append_string(out, project.name);
    out += ",\"color\":";
    append_optional(out, project.color);
    out += ",\"clientId\":";
    append_optional(out, project.client_id);
    out += '}';
  }
  return out + "]]";
}

}  // namespace

std::string catalog_text(const tavo_storage::PhoneCatalogInput& input) { return text_of(payload_of(input)); }

std::optional<zarvo_remote::desktop::CatalogSnapshot> PhoneCatalog::catalog_for(const tavo_storage::Store& store,
                                                                                 std::optional<std::int64_t> have,
                                                                                 tavo_core::Instant now) {
  auto input = store.clients_and_projects(now);
  if (!input) {
    tavo_core::log::warn(kCatalogTarget, "zarvo remote: catalog not built: {}", input.error().message());
    return std::nullopt;
  }
  auto payload = payload_of(*input);
  const std::string text = text_of(payload);
  const auto digest = zarvo_remote::noise::sha256(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  const std::string fingerprint = zarvo_remote::hex_encode(digest);

  std::int64_t generated_at = now.unix_seconds();
  {
    std::lock_guard lock(mutex_);
    if (remembered_ && remembered_->fingerprint == fingerprint) {
      generated_at = remembered_->generated_at;
    } else {
      if (remembered_) {
        const std::int64_t last = remembered_->generated_at;
        const std::int64_t next = last == std::numeric_limits<std::int64_t>::max() ? last : last + 1;
        generated_at = std::max(generated_at, next);
      }
      const ipc::CatalogState state{fingerprint, generated_at};
      auto saved = tavo_core::file_io::write_atomically(companion_folder_ / kCatalogStateFile, ipc::catalog_state_text(state));
      if (!saved) tavo_core::log::warn(kCatalogTarget, "zarvo remote: catalog state not saved: {}", saved.error().message());
      remembered_ = state;
    }
  }
  if (have && *have >= generated_at) return std::nullopt;
  payload.generated_at = generated_at;
  return zarvo_remote::desktop::CatalogSnapshot{generated_at, zarvo_remote::payload::encode_catalog_payload(payload)};
}

std::optional<ipc::CatalogState> PhoneCatalog::remembered() const {
  std::lock_guard lock(mutex_);
  return remembered_;
}

}  // namespace tavo_app::services::companion
