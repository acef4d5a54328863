#pragma once
// The reserved client under which the application keeps its own internal project.

#include <string_view>

namespace tavo_core {

inline constexpr std::string_view kInternalClientId = "TAVO-INTERNAL";

// True for "TAVO-INTERNAL" in any ASCII case (and nothing else, not even with blanks).
bool is_internal_client_id(std::string_view id);

}  // namespace tavo_core
