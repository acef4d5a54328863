#pragma once
// Whether the configuration sets up the in-app updater.

#include "tavo_app/process/config.hpp"

namespace tavo_app::updater {

// True exactly when the plugin settings hold an object "updater" whose "pubkey" is a text
// not blank after trimming and whose "endpoints" is a non-empty list. Reads only.
bool read_config(const context::ContextConfig& config);

}  // namespace tavo_app::updater
