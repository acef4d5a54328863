#pragma once
// Texts in the user's interface language for the orchestration: the catalogue text of a key
// with its placeholders filled, the process-wide German flag for code without an application
// state at hand, and store errors as the user reads them.

#include <string>
#include <string_view>
#include <vector>

#include "tavo_storage/error.hpp"

namespace tavo_app::text {

// The key translated (settings::translate), then its placeholders filled with the arguments.
std::string translate_with_args(std::string_view language, std::string_view key,
                                const std::vector<std::string>& args = {});

// The process-wide flag whether the interface language is German; false at start.
void set_ui_german(bool german);
bool ui_is_german();
// "de" or "en" by that flag.
std::string_view flagged_ui_language();

// A store error as the user reads it: its catalogue key filled with its arguments, or its
// English display text when it has no key.
std::string localized_store_error(std::string_view language, const tavo_storage::StoreError& error);

}  // namespace tavo_app::text
