#pragma once
// The settings part of the application state: the settings in memory and, while they could
// not be stored, what settings.json last held. Reached through AppState::lock_settings.

#include <cstdint>
#include <optional>

#include "tavo_app/settings/app_settings.hpp"

namespace tavo_app::state {

struct SettingsPart {
  settings::AppSettings settings;
  // The settings as settings.json last held them, while the settings in memory could not be
  // stored; the next change writes the file again and takes its effects from here.
  std::optional<settings::AppSettings> settings_unsaved_since;
};

// The settings as the settings part held them, for a save of settings.json after its lock.
struct SettingsSave {
  settings::AppSettings settings;
  std::uint64_t ticket = 0;
};

}  // namespace tavo_app::state
