#include "zarvo_remote/companion/share.hpp"

#include <cerrno>
#include <charconv>
#include <system_error>

#include "tavo_core/file_io.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_remote/base64url.hpp"
#include "zarvo_remote/companion/shared_files.hpp"

namespace zarvo_remote::companion::share {
namespace {

namespace fs = std::filesystem;

std::string app_word(wire::AppId app) { return std::string(wire::name(app)); }

fs::path port_path(const fs::path& folder, wire::AppId app) { return folder / "apps" / (app_word(app) + ".port"); }

constexpr wire::AppId kEveryApp[] = {wire::AppId::ranvo, wire::AppId::pelu, wire::AppId::tavo};

bool sealed_file_exists(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

tavo_core::Result<fs::path, std::string> ensure_folders(const fs::path& folder) {
  for (const fs::path& sub : {folder / "apps", folder / "sealed"}) {
    std::error_code error;
    fs::create_directories(sub, error);
    if (error) return tavo_core::err(error.message());
  }
  return folder;
}

fs::path public_key_path(const fs::path& folder, wire::AppId app) { return folder / "apps" / (app_word(app) + ".pub"); }

tavo_core::Result<void, std::string> write_public_key(const fs::path& folder, wire::AppId app, const seal::Key& key) {
  return write_atomically(public_key_path(folder, app), base64url_encode(key));
}

std::optional<seal::Key> read_public_key(const fs::path& folder, wire::AppId app) {
  auto text = tavo_core::file_io::read_file(public_key_path(folder, app));
  if (!text) return std::nullopt;
  return decode_key_text(tavo_core::unicode::trim(*text));
}

std::vector<wire::AppId> apps_with_public_key(const fs::path& folder) {
  std::vector<wire::AppId> apps;
  for (const wire::AppId app : kEveryApp) {
    if (read_public_key(folder, app)) apps.push_back(app);
  }
  return apps;
}

std::optional<std::uint16_t> read_port(const fs::path& folder, wire::AppId app) {
  auto text = tavo_core::file_io::read_file(port_path(folder, app));
  if (!text) return std::nullopt;
  std::string_view digits = tavo_core::unicode::trim(*text);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return port;
}

std::vector<std::pair<wire::AppId, std::uint16_t>> app_ports(const fs::path& folder) {
  std::vector<std::pair<wire::AppId, std::uint16_t>> ports;
  for (const wire::AppId app : apps_with_public_key(folder)) {
    if (auto port = read_port(folder, app)) ports.emplace_back(app, *port);
  }
  return ports;
}

tavo_core::Result<void, std::string> write_port(const fs::path& folder, wire::AppId app, std::uint16_t port) {
  return write_atomically(port_path(folder, app), std::to_string(port));
}

tavo_core::Result<void, std::string> remove_port(const fs::path& folder, wire::AppId app) {
  std::error_code error;
  fs::remove(port_path(folder, app), error);
  if (error) return tavo_core::err(error.message());
  return tavo_core::ok;
}

std::optional<fs::path> sealed_path(const fs::path& folder, const std::string& pairing_id, wire::AppId app) {
  if (pairing_id.empty() || pairing_id.size() > 64) return std::nullopt;
  for (const char c : pairing_id) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return std::nullopt;
  }
  return folder / "sealed" / (pairing_id + "." + app_word(app));
}

bool sealed_waiting(const fs::path& folder, const std::string& pairing_id, wire::AppId app) {
  auto path = sealed_path(folder, pairing_id, app);
  return path && sealed_file_exists(*path);
}

std::optional<std::vector<std::uint8_t>> take_sealed(const fs::path& folder, const std::string& pairing_id,
                                                     wire::AppId app) {
  auto path = sealed_path(folder, pairing_id, app);
  if (!path) return std::nullopt;
  auto bytes = tavo_core::file_io::read_file(*path);
  if (!bytes) return std::nullopt;
  // A copy that cannot be deleted would be taken again and again, so it is not taken at all.
  std::error_code error;
  if (!fs::remove(*path, error) || error) return std::nullopt;
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

tavo_core::Result<void, std::string> write_sealed(const fs::path& folder, const std::string& pairing_id,
                                                  wire::AppId app, std::span<const std::uint8_t> bytes) {
  auto path = sealed_path(folder, pairing_id, app);
  if (!path) return tavo_core::err(std::string("invalid pairing id"));
  return write_atomically(*path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void remove_sealed(const fs::path& folder, const std::string& pairing_id) {
  for (const wire::AppId app : kEveryApp) {
    if (auto path = sealed_path(folder, pairing_id, app)) {
      std::error_code ignored;
      fs::remove(*path, ignored);
    }
  }
}

}  // namespace zarvo_remote::companion::share
