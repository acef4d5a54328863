#pragma once
// The project the panel and tray offer to start next and the quick-start chips: the project
// learned for the application in front, else the recent ones, only ever a startable project
// (an active project of an active client).

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/persisted/persisted_runtime.hpp"
#include "tavo_core/records.hpp"

namespace tavo_app::snapshot {

// The application in front as the caller knows it.
struct ForegroundIdentity {
  std::string id;  // the key of the learned associations
  std::string display_name;
};

struct Suggestions {
  std::optional<ipc::MenuSuggestion> suggestion;
  std::vector<ipc::SuggestionChip> chips;  // at most three
};

// `left_out` is a project not to offer (the running one); `suppress_untracked` drops the
// untracked minutes of an "app" reason (a timer runs).
Suggestions suggestions(const settings::AppSettings& settings, const state::PersistedRuntime& runtime,
                        std::span<const tavo_core::Client> clients, std::span<const tavo_core::Project> projects,
                        const std::optional<std::string>& left_out, const std::optional<ForegroundIdentity>& foreground,
                        const std::optional<tavo_core::Instant>& untracked_since, bool suppress_untracked,
                        tavo_core::Instant now);

}  // namespace tavo_app::snapshot
