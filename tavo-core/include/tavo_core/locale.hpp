#pragma once
// The user's regional conventions: a normalised language tag, the clock style and the first
// day of the week (1 = Sunday ... 7 = Saturday, as the calendar counts). Nothing here
// fails: malformed input degrades to "en-US", to a tag without region or to the base.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavo_core::locale {

class SystemSource;

struct Locale {
  // Defaults are those of "en-US", the locale of last resort.
  std::string tag = "en-US";  // language, optional Script, optional REGION or 3-digit area
  bool uses_24_hour_clock = false;
  std::uint8_t first_weekday = 1;

  // "de_DE.UTF-8" -> "de-DE", "zh_hant_tw" -> "zh-Hant-TW", "C" -> "en-US", "de" -> "de-DE".
  static std::string normalize_tag(std::string_view text);
  // The first two-letter upper-case region of a normalised tag.
  static std::optional<std::string> region_of(std::string_view tag);
  // The region's conventions (Monday and 24 hours without a region).
  static Locale from_tag(std::string_view text);
  // A locale name with the system's first-day text (0 = Monday ... 6 = Sunday) and short
  // time pattern ("HH:mm", "h:mm tt"), each overriding the region's default when readable.
  static Locale from_system_parts(std::string_view locale_name, std::optional<std::string_view> first_day,
                                  std::optional<std::string_view> short_time);
  // The user's locale as the operating system reports it; nothing without a locale name.
  static std::optional<Locale> from_system();
  static std::optional<Locale> from_system(const SystemSource& source);
  // The interface language with the base's region, clock and first weekday ("de" on
  // "en-US" gives "de-US"); the base itself for an empty or non-alphabetic code.
  static Locale with_language(const Locale& base, std::string_view language_code);

  friend bool operator==(const Locale&, const Locale&) = default;
};

}  // namespace tavo_core::locale
