#include "tavo_app/process/paths.hpp"

#include <cstdlib>

namespace tavo_app::paths {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProductFolder = "tavo";
constexpr const char* kAppIdentifierFolder = "app.quabil.tavo";

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Set and not empty.
std::optional<std::string> present(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<fs::path> xdg_folder(const char* variable, const char* home_relative) {
  if (auto value = process_env(variable); value && !value->empty() && fs::path(*value).is_absolute()) {
    return fs::path(*value);
  }
  auto home = process_env("HOME");
  if (!home || home->empty()) return std::nullopt;
  return fs::path(*home) / home_relative;
}

}  // namespace

KnownFolders app_data_known_folders() {
  return KnownFolders{xdg_folder("XDG_DATA_HOME", ".local/share"), xdg_folder("XDG_CONFIG_HOME", ".config")};
}

AppPaths AppPaths::defaults(PlatformFamily family, const KnownFolders& known) {
  AppPaths paths;
  paths.data_dir = known.local ? *known.local / kProductFolder : fs::path(".") / kProductFolder;
  const char* config_name = family == PlatformFamily::macos_family ? kAppIdentifierFolder : kProductFolder;
  paths.config_dir = known.roaming ? *known.roaming / config_name : paths.data_dir / "config";
  return paths;
}

AppPaths AppPaths::resolve() { return resolve_from(app_data_known_folders(), process_env); }

AppPaths AppPaths::resolve_from(const KnownFolders& known, const EnvLookup& env) {
  const AppPaths fallback = defaults(PlatformFamily::linux_family, known);
  AppPaths paths;
  auto data_override = present(env, "TAVO_DATA_DIR");
  paths.data_dir = data_override ? fs::path(*data_override) : fallback.data_dir;
  if (auto config_override = present(env, "TAVO_CONFIG_DIR")) {
    paths.config_dir = fs::path(*config_override);
  } else if (known.roaming) {
    // Settings stay in the roaming folder even when only the data folder is moved.
    paths.config_dir = fallback.config_dir;
  } else {
    paths.config_dir = paths.data_dir / "config";
  }
  return paths;
}

fs::path AppPaths::store_file() const { return data_dir / "tavo.sqlite"; }
fs::path AppPaths::state_file() const { return data_dir / "state.json"; }
fs::path AppPaths::settings_file() const { return config_dir / "settings.json"; }
fs::path AppPaths::logs_dir() const { return data_dir / "logs"; }
fs::path AppPaths::log_file() const { return logs_dir() / "tavo.log"; }
fs::path AppPaths::backups_dir() const { return data_dir / "backups"; }
fs::path AppPaths::web_data_dir() const { return data_dir / "webview"; }
fs::path AppPaths::web_cache_dir() const { return cache_dir() / "webview"; }
fs::path AppPaths::cache_dir() const { return data_dir / "cache"; }

tavo_core::Result<void, std::error_code> AppPaths::ensure_dirs() const {
  for (const auto& dir : {data_dir, config_dir, logs_dir(), data_dir / "recovery"}) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return tavo_core::err(ec);
  }
  return tavo_core::ok;
}

}  // namespace tavo_app::paths
