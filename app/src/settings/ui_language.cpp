#include "tavo_app/settings/ui_language.hpp"

#include <array>

#include "tavo_core/unicode.hpp"

namespace tavo_app::settings {

std::optional<std::string> first_preferred_ui_language(const tavo_core::locale::SystemSource& source) {
  if (auto languages = tavo_core::locale::preferred_ui_languages(source); !languages.empty()) {
    return std::move(languages.front());
  }
  // Without a LANGUAGE list the messages locale names the interface language, as gettext reads it.
  constexpr std::array<std::string_view, 3> kLocaleVariables = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (std::string_view name : kLocaleVariables) {
    const auto value = source.env(name);
    if (!value) continue;
    const auto trimmed = tavo_core::unicode::trim(*value);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::string_view resolve_ui_language(const AppSettings& settings) {
  return resolve_ui_language(settings, tavo_core::locale::os_system_source());
}

std::string_view resolve_ui_language(const AppSettings& settings, const tavo_core::locale::SystemSource& source) {
  if (settings.language == "de") return "de";
  if (settings.language == "en") return "en";
  const auto preferred = first_preferred_ui_language(source);
  if (!preferred || preferred->size() < 2) return "en";
  const auto head = preferred->substr(0, 2);
  const bool german = (head[0] == 'd' || head[0] == 'D') && (head[1] == 'e' || head[1] == 'E');
  return german ? "de" : "en";
}

}  // namespace tavo_app::settings
