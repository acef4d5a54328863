#pragma once
// The application's fixed configuration: identity, content security policies, development
// and packaging settings, and the settings of the shell plugins. Every value is a build
// constant; the program reads them only through the application context.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "tavo_core/semver.hpp"
#include "tavo_shell/window.hpp"

namespace tavo_app::context {

// An absolute http(s) or ws(s) URL in parsed form.
struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;  // "/" at least

  static tavo_core::Result<ParsedUrl, std::string> parse(std::string_view text);
  std::string text() const;
  friend bool operator==(const ParsedUrl&, const ParsedUrl&) = default;
};

// A semantic version (major.minor.patch[-pre][+build]).
using SemVer = tavo_core::SemVer;

// The plugins' settings: plugin name -> JSON value. Immutable, shared by copies.
class PluginSettings {
 public:
  PluginSettings();
  // The entry under the name, or nothing.
  const nlohmann::json* find(std::string_view plugin) const;
  std::vector<std::string> names() const;

  // Builds the settings (the context's construction only).
  static PluginSettings from(std::map<std::string, nlohmann::json, std::less<>> entries);

 private:
  struct Entries;
  std::shared_ptr<const Entries> entries_;
};

struct ContextConfig {
  std::string display_name;     // "Tavo"
  std::string executable_name;  // "tavo"
  std::string version;          // kVersion
  std::string bundle_identifier;
  std::vector<tavo_shell::WindowConfig> windows;  // none: the program makes its windows itself
  bool tray_icon = false;                         // none declared
  std::optional<std::string> production_policy;
  std::optional<std::string> development_policy;
  ParsedUrl development_server_url;
  std::string front_end_folder;
  std::vector<std::string> package_icons;
  std::vector<std::string> extra_programs;
  PluginSettings plugin_settings;
};

struct PackageMeta {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The constants, in the order the context is made. Fails only when a constant does not
// parse, which the values in use cannot.
tavo_core::Result<ContextConfig, std::string> make_config();
tavo_core::Result<PackageMeta, std::string> make_package_meta();

inline constexpr std::string_view kProductionPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "media-src 'self' blob:; font-src 'self'; connect-src ipc: http://ipc.localhost; object-src 'none'; "
    "frame-src 'none'; base-uri 'none'; form-action 'none'";
inline constexpr std::string_view kDevelopmentPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "media-src 'self' blob:; font-src 'self'; connect-src ipc: http://ipc.localhost http://localhost:1420 "
    "ws://localhost:1420; object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";
inline constexpr std::string_view kVersion = "0.19.2";
inline constexpr std::string_view kBundleIdentifier = "app.quabil.tavo";

}  // namespace tavo_app::context
