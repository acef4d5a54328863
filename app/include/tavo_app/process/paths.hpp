#pragma once
// Where the application keeps its own files: a data folder (store, runtime state, logs,
// automatic backups) and a config folder (user settings). Every file name of the
// application is derived here; no other code joins these names by hand.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "tavo_core/result.hpp"

namespace tavo_app::paths {

// Selects the config folder's name in the defaults.
enum class PlatformFamily { linux_family = 0, windows_family = 1, macos_family = 2 };

// The per-user local (data) and roaming (config) application-data folders; either may be
// missing.
struct KnownFolders {
  std::optional<std::filesystem::path> local;
  std::optional<std::filesystem::path> roaming;
};

// On Linux: $XDG_DATA_HOME and $XDG_CONFIG_HOME, else ~/.local/share and ~/.config. A
// relative or empty XDG value is ignored, as the base-directory rules ask.
KnownFolders app_data_known_folders();

// Reads an environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

struct AppPaths {
  std::filesystem::path data_dir;
  std::filesystem::path config_dir;

  // The default folders of a platform family from the known folders.
  static AppPaths defaults(PlatformFamily family, const KnownFolders& known);
  // From the process environment ("TAVO_DATA_DIR", "TAVO_CONFIG_DIR") and the known folders.
  static AppPaths resolve();
  // As resolve, with the known folders and the environment given.
  static AppPaths resolve_from(const KnownFolders& known, const EnvLookup& env);

  std::filesystem::path store_file() const;     // data \ tavo.sqlite
  std::filesystem::path state_file() const;     // data \ state.json
  std::filesystem::path settings_file() const;  // config \ settings.json
  std::filesystem::path logs_dir() const;       // data \ logs
  std::filesystem::path log_file() const;       // data \ logs \ tavo.log
  std::filesystem::path backups_dir() const;    // data \ backups
  // The web views' website data and cache, inside the data folder so that TAVO_DATA_DIR
  // moves them with everything else.
  std::filesystem::path web_data_dir() const;   // data \ webview
  std::filesystem::path web_cache_dir() const;  // data \ cache \ webview
  std::filesystem::path cache_dir() const;      // data \ cache

  // Creates data, config, data \ logs and data \ recovery (with missing parents), in this
  // order, stopping at the first failure.
  tavo_core::Result<void, std::error_code> ensure_dirs() const;

  friend bool operator==(const AppPaths&, const AppPaths&) = default;
};

}  // namespace tavo_app::paths
