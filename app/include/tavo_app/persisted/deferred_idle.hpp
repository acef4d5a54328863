#pragma once
// Whether an entry belongs to the idle recovery put off during an update install.

#include <optional>
#include <string_view>

#include "tavo_app/persisted/runtime_sections.hpp"

namespace tavo_app::state {

// The record's idle start when the id equals one of its entry ids, ASCII letters compared
// without case (other bytes exactly); nothing otherwise.
std::optional<Instant> idle_start_for(const DeferredIdleRecovery& deferred, std::string_view entry_id);

// Byte-wise equality with A to Z matched to a to z.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

}  // namespace tavo_app::state
