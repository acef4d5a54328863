#pragma once
// Texts of the native surfaces (tray menu, mini timer, notifications): templates from the
// embedded catalogues, filled with text or integer arguments.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavo_core/instant.hpp"

namespace tavo_app::ipc {
struct HotkeyState;
}
namespace tavo_app::surface::shortcut {
struct HotkeyRecord;
}

namespace tavo_app::surface::text {

// One argument of a template: a text, or an integer written in decimal.
using TemplateArg = std::variant<std::string, std::int64_t>;

// Fills "%@ %d %i %u %ld %lu %lld %llu" with the next argument and "%N$..." with argument N
// (counted from 1; "%0$" is the first too, and neither moves the sequence); "%%" gives "%".
// A placeholder without an argument gives nothing; any other "%" stays as written.
std::string format_template(std::string_view template_text, const std::vector<TemplateArg>& args);

// The key's text in the language's catalogue ("de" German, every other language English), then
// in the English one, else the key itself, filled by `format_template`. No ".desktop" variant
// is tried here. Never fails.
std::string localized_format(std::string_view language, std::string_view key, const std::vector<TemplateArg>& args);

// Whether the language's catalogue ("de" German, every other language English) holds the key
// itself: no ".desktop" variant, no other catalogue.
bool has_key(std::string_view language, std::string_view key);

// The toggle shortcut's record as the windows see it: a key reason becomes its text when the
// language's own catalogue holds the key (else no message), a text reason stays as it is.
ipc::HotkeyState localized_hotkey_state(const shortcut::HotkeyRecord& record, std::string_view language);

// The instant as the wall clock of the system's time zone shows it then: "HH:MM".
std::string local_clock_text(tavo_core::Instant instant);

}  // namespace tavo_app::surface::text
