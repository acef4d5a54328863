#include "tavo_app/process/config.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <charconv>

#include "tavo_app/process/build_record.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::context {

namespace {

constexpr std::string_view kDescription =
    "Desktop shell of Tavo for Windows and Linux: a port of the macOS app's app target and status-bar manager, "
    "with the orchestration of its services";

std::optional<std::uint64_t> number(std::string_view text) {
  // No sign, no leading zero (except "0" itself), digits only.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

tavo_core::Result<ParsedUrl, std::string> ParsedUrl::parse(std::string_view text) {
  const auto fail = [&] { return tavo_core::err(fmt::format("invalid URL: {}", text)); };
  const auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return fail();
  ParsedUrl url;
  url.scheme = tavo_core::unicode::ascii_lower(text.substr(0, sep));
  if (url.scheme != "http" && url.scheme != "https" && url.scheme != "ws" && url.scheme != "wss") return fail();
  std::string_view rest = text.substr(sep + 3);
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    auto port = number(authority.substr(colon + 1));
    if (!port || *port == 0 || *port > 65535) return fail();
    url.port = static_cast<std::uint16_t>(*port);
    authority = authority.substr(0, colon);
  }
  if (authority.empty() || authority.find_first_of("@ ") != std::string_view::npos) return fail();
  url.host = std::string(authority);
  return url;
}

std::string ParsedUrl::text() const {
  return port ? fmt::format("{}://{}:{}{}", scheme, host, *port, path) : fmt::format("{}://{}{}", scheme, host, path);
}

struct PluginSettings::Entries {
  std::map<std::string, nlohmann::json, std::less<>> map;
};

PluginSettings::PluginSettings() : entries_(std::make_shared<Entries>()) {}

PluginSettings PluginSettings::from(std::map<std::string, nlohmann::json, std::less<>> entries) {
  PluginSettings settings;
  settings.entries_ = std::make_shared<Entries>(Entries{std::move(entries)});
  return settings;
}

const nlohmann::json* PluginSettings::find(std::string_view plugin) const {
  auto it = entries_->map.find(plugin);
  return it == entries_->map.end() ? nullptr : &it->second;
}

std::vector<std::string> PluginSettings::names() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : entries_->map) names.push_back(name);
  return names;
}

tavo_core::Result<ContextConfig, std::string> make_config() {
  ContextConfig c;
  c.display_name = "Tavo";
  c.executable_name = "tavo";
  c.version = std::string(kVersion);
  c.bundle_identifier = std::string(kBundleIdentifier);
  c.production_policy = std::string(kProductionPolicy);
  c.development_policy = std::string(kDevelopmentPolicy);
  TAVO_ASSIGN_OR_RETURN(c.development_server_url, ParsedUrl::parse("http://localhost:1420/"));
  c.front_end_folder = "../dist";
  c.package_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico", "icons/icon.png"};
  c.extra_programs = {"binaries/zarvo-mcp"};

  std::map<std::string, nlohmann::json, std::less<>> plugins;
  nlohmann::json schemes = nlohmann::json::array({"tavo"});
  nlohmann::json desktop = {{"schemes", std::move(schemes)}};
  plugins["deep-link"] = nlohmann::json{{"desktop", std::move(desktop)}};
  nlohmann::json updater = nlohmann::json::object();
  updater["endpoints"] =
      nlohmann::json::array({fmt::format("https://{}/norr/{{{{target}}}}-{{{{arch}}}}/latest.json", update_host())});
  updater["pubkey"] = std::string(update_public_key());
  updater["requireSignedVersion"] = true;
  plugins["updater"] = std::move(updater);
  c.plugin_settings = PluginSettings::from(std::move(plugins));
  return c;
}

tavo_core::Result<PackageMeta, std::string> make_package_meta() {
  PackageMeta p;
  p.name = "Tavo";
  TAVO_ASSIGN_OR_RETURN(p.version, SemVer::parse(kVersion));
  p.authors = "";
  p.description = std::string(kDescription);
  p.package_name = "tavo-app";
  return p;
}

}  // namespace tavo_app::context
