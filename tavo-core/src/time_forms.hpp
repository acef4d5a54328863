#pragma once
// The general reader behind tavo_core::parse_db_timestamp, which tries the store's own form
// (tavo_core::parse_store_timestamp) first. Apart so the tests can hold the two against each
// other.

#include <optional>
#include <string_view>

#include "tavo_core/instant.hpp"

namespace tavo_core::time_forms {

// Every accepted form: white space trimmed, the four forms without offset, then RFC 3339.
std::optional<Instant> read_any_form(std::string_view text);

}  // namespace tavo_core::time_forms
