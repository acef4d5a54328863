#include "norr_plugin_updater/config.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

#include "decode_texts.hpp"
#include "norr_plugin_updater/error.hpp"

namespace norr_plugin_updater {

namespace {

using nlohmann::json;
using tavo_core::err;
using tavo_core::Result;

struct OptionKey {
  std::string_view key;
  std::string_view alternative;  // empty: none
};

// Returns the index of the option the key names, or -1.
template <std::size_t N>
int option_index(const std::array<OptionKey, N>& options, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (options[i].key == key || (!options[i].alternative.empty() && options[i].alternative == key))
      return static_cast<int>(i);
  }
  return -1;
}

Result<bool, std::string> config_bool(const json& value) {
  if (!value.is_boolean()) return err(decode_texts::invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Result<std::string, std::string> config_string(const json& value) {
  if (!value.is_string()) return err(decode_texts::invalid_type(value, "a string"));
  return value.get<std::string>();
}

Result<std::vector<std::string>, std::string> config_strings(const json& value) {
  if (!value.is_array()) return err(decode_texts::invalid_type(value, "a sequence"));
  std::vector<std::string> texts;
  for (const auto& element : value) {
    TAVO_ASSIGN_OR_RETURN(auto text, config_string(element));
    texts.push_back(std::move(text));
  }
  return texts;
}

Result<std::vector<zarvo_support::net::ParsedUrl>, std::string> config_endpoints(const json& value) {
  TAVO_ASSIGN_OR_RETURN(auto texts, config_strings(value));
  std::vector<zarvo_support::net::ParsedUrl> urls;
  for (const auto& text : texts) {
    TAVO_ASSIGN_OR_RETURN(auto url, zarvo_support::net::ParsedUrl::parse(text));
    urls.push_back(std::move(url));
  }
  return urls;
}

Result<WindowsUpdateInstallMode, std::string> config_install_mode(const json& value) {
  TAVO_ASSIGN_OR_RETURN(const auto name, config_string(value));
  if (name == "basicUi") return WindowsUpdateInstallMode::basicUi;
  if (name == "quiet") return WindowsUpdateInstallMode::quiet;
  if (name == "passive") return WindowsUpdateInstallMode::passive;
  return err(fmt::format("unknown variant `{}`, expected one of `basicUi`, `quiet`, `passive`", name));
}

Result<std::optional<WindowsConfig>, std::string> config_windows(const json& value) {
  if (value.is_null()) return std::optional<WindowsConfig>{};
  if (!value.is_object()) return err(decode_texts::invalid_type(value, "struct WindowsConfig"));
  static constexpr std::array<OptionKey, 2> kKeys{{{"installerArgs", "installer-args"}, {"installMode", "install-mode"}}};
  WindowsConfig windows;
  std::array<bool, 2> seen{};
  for (const auto& [key, member] : value.items()) {
    const int at = option_index(kKeys, key);
    if (at < 0) continue;
    if (seen[at]) return err(decode_texts::duplicate_field(kKeys[at].key));
    seen[at] = true;
    if (at == 0) {
      TAVO_ASSIGN_OR_RETURN(windows.installer_args, config_strings(member));
    } else {
      TAVO_ASSIGN_OR_RETURN(windows.install_mode, config_install_mode(member));
    }
  }
  return std::optional<WindowsConfig>{std::move(windows)};
}

enum Option : int {
  kInsecureTransport,
  kInvalidCerts,
  kInvalidHostnames,
  kEndpoints,
  kPubkey,
  kRequireSignedVersion,
  kAllowDowngrades,
  kWindows,
  kOptionCount,
};

constexpr std::array<OptionKey, kOptionCount> kConfigKeys{{
    {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"},
    {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs"},
    {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames"},
    {"endpoints", ""},
    {"pubkey", ""},
    {"requireSignedVersion", "require-signed-version"},
    {"allowDowngrades", "allow-downgrades"},
    {"windows", ""},
}};

Result<void, std::string> decode_option(Config& config, int option, const json& value) {
  if (option == kEndpoints) {
    TAVO_ASSIGN_OR_RETURN(config.endpoints, config_endpoints(value));
  } else if (option == kPubkey) {
    TAVO_ASSIGN_OR_RETURN(config.pubkey, config_string(value));
  } else if (option == kWindows) {
    TAVO_ASSIGN_OR_RETURN(config.windows, config_windows(value));
  } else {
    bool* const flags[] = {&config.dangerous_insecure_transport_protocol, &config.dangerous_accept_invalid_certs,
                           &config.dangerous_accept_invalid_hostnames, nullptr, nullptr,
                           &config.require_signed_version, &config.allow_downgrades};
    TAVO_ASSIGN_OR_RETURN(*flags[option], config_bool(value));
  }
  return {};
}

}  // namespace

Result<Config, std::string> decode_config(const json& section) {
  if (!section.is_object()) return err(decode_texts::invalid_type(section, "struct Config"));
  Config config;
  std::array<bool, kOptionCount> seen{};
  for (const auto& [key, value] : section.items()) {
    const int at = option_index(kConfigKeys, key);
    if (at < 0) continue;
    if (seen[at]) return err(decode_texts::duplicate_field(kConfigKeys[at].key));
    seen[at] = true;
    TAVO_TRY(decode_option(config, at, value));
  }
  if (!seen[kPubkey]) return err(decode_texts::missing_field("pubkey"));
  if (!config.dangerous_insecure_transport_protocol) {
    for (const auto& endpoint : config.endpoints) {
      if (endpoint.scheme() != "https") return err(UpdaterError::of(UpdaterError::Kind::InsecureTransportProtocol).text());
    }
  }
  return config;
}

WindowsUpdateInstallMode install_mode(const Config& config) {
  return config.windows ? config.windows->install_mode : WindowsUpdateInstallMode::passive;
}

}  // namespace norr_plugin_updater
