#pragma once
// The language of the program's own texts: "de" or "en".

#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/settings/app_settings.hpp"
#include "tavo_core/locale/system.hpp"

namespace tavo_app::settings {

// The settings' language when it is exactly "de" or "en"; otherwise the user's first preferred
// interface language ("de" when it begins with "de" in any case, "en" for every other one and
// when none can be read). Resolved anew on each call.
std::string_view resolve_ui_language(const AppSettings& settings);
std::string_view resolve_ui_language(const AppSettings& settings, const tavo_core::locale::SystemSource& source);

// The user's first preferred interface language as the system names it ("de_CH", "en-US"):
// the first of LANGUAGE, else the messages locale (LC_ALL, LC_MESSAGES, LANG); nothing when
// none is set.
std::optional<std::string> first_preferred_ui_language(const tavo_core::locale::SystemSource& source);

}  // namespace tavo_app::settings
