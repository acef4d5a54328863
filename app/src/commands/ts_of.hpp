#pragma once
// The TypeScript type of a C++ type as a command row's signature holds it: derived when the
// page's types are written.

#include "json/ts_type.hpp"
#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::wrap {

template <class T>
inline constexpr TsText ts_of = TsText(&json_fields::ts_type<T>);

}  // namespace tavo_app::commands::wrap
