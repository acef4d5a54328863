#pragma once
// Texts in the user's interface language for the orchestration: the catalogue text of a key
// with its placeholders filled, and store errors as the user reads them.

#include <string>
#include <string_view>
#include <vector>

#include "tavo_storage/error.hpp"

namespace tavo_app::text {

// The key translated (settings::translate), then its placeholders filled with the arguments.
std::string translate_with_args(std::string_view language, std::string_view key,
                                const std::vector<std::string>& args = {});

// A store error as the user reads it: its catalogue key filled with its arguments, or its
// English display text when it has no key.
std::string localized_store_error(std::string_view language, const tavo_storage::StoreError& error);

}  // namespace tavo_app::text
