#pragma once
// The updater's configuration, decoded once from the section `plugins.updater` of the built-in
// application configuration and copied by value into every updater and update made later.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_support/net/url.hpp"

namespace norr_plugin_updater {

enum class WindowsUpdateInstallMode { basicUi, quiet, passive };

struct WindowsConfig {
  std::vector<std::string> installer_args;  // `installerArgs`
  WindowsUpdateInstallMode install_mode = WindowsUpdateInstallMode::passive;
};

struct Config {
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  // Parsed, so the braces of a placeholder in a path are held as "%7B%7B...%7D%7D".
  std::vector<zarvo_support::net::ParsedUrl> endpoints;
  std::string pubkey;  // base64 of a minisign public key file, decoded only when verifying
  bool require_signed_version = false;
  bool allow_downgrades = false;
  std::optional<WindowsConfig> windows;  // absent and null alike
};

// Decodes the section: unknown keys are skipped, an option under both its key and its
// alternative key is a duplicate, `pubkey` is required, and unless
// `dangerousInsecureTransportProtocol` holds every endpoint is `https`. The error is the
// decoder's message.
tavo_core::Result<Config, std::string> decode_config(const nlohmann::json& section);

// The install mode the installation uses: the configured one, `passive` without `windows`.
WindowsUpdateInstallMode install_mode(const Config& config);

}  // namespace norr_plugin_updater
