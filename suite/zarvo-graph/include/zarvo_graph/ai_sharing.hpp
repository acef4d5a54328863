#pragma once
// Each suite application's "Share content with AI assistants" setting, kept in the container as
// ai-sharing/<app>.json by that application and only read here. Read anew at every call.

#include <filesystem>

#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::ai_sharing {

// "<container>/ai-sharing/<app id>.json".
std::filesystem::path settings_path(const std::filesystem::path& container, SuiteApp app);

// True only when the file holds an object whose "shareContent" is the JSON literal true; a
// missing, unreadable or malformed file means not shared. Never fails, never logs.
bool shares_content(const std::filesystem::path& container, SuiteApp app);

}  // namespace zarvo_graph::ai_sharing
