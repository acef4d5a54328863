#pragma once
// The user's locale, time zone and region currency as the operating system gives them away,
// each with its fall-backs, so start-up always has an answer. The OS reads go through a
// SystemSource so the fall-back chains can be exercised without changing the machine.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/locale.hpp"

namespace date {
class time_zone;
}

namespace tavo_core::locale {

// What the C library knows of one installed locale's time conventions.
struct LocaleTimeInfo {
  std::uint32_t week_1stday = 19971130;  // a YYYYMMDD date whose weekday is day 1 of the count
  int first_weekday = 1;                 // counted from week_1stday's weekday, 1 = that day
  std::string time_format;               // strftime form, such as "%H:%M:%S" or "%r"
};

// The operating system's answers; every read may come back empty.
class SystemSource {
 public:
  virtual ~SystemSource() = default;
  // An environment variable; nothing when unset.
  virtual std::optional<std::string> env(std::string_view name) const = 0;
  // The time conventions of a locale name ("de_DE.UTF-8"); nothing when not installed.
  virtual std::optional<LocaleTimeInfo> locale_time_info(const std::string& locale_name) const = 0;
  // The contents of a small text file; nothing when unreadable.
  virtual std::optional<std::string> read_file(const std::string& path) const = 0;
  // The target of a symbolic link; nothing when the path is no link.
  virtual std::optional<std::string> read_link(const std::string& path) const = 0;
};

// The running machine: the process environment, the C library's locales and the files.
const SystemSource& os_system_source();

// The locale name of the user's formats: LC_ALL, else LC_TIME, else LANG (blank counts as unset).
std::optional<std::string> system_locale_name(const SystemSource& source);
// The user's interface languages in order of preference, from LANGUAGE ("de_DE:en").
std::vector<std::string> preferred_ui_languages(const SystemSource& source);

// The system locale, else the first preferred interface language, else "en-US".
Locale system_locale();
Locale system_locale(const SystemSource& source);

// The zone named by TZ (leading colons ignored), else the system's zone (/etc/timezone,
// else the /etc/localtime link), else UTC. Names must match the tz database exactly.
// Null only when the tz database holds no UTC either; a Calendar reads null as UTC.
const date::time_zone* user_time_zone();
const date::time_zone* user_time_zone(const SystemSource& source);

// The ISO 4217 code of the locale's region ("EUR" for de-DE); nothing for no or an unlisted region.
std::optional<std::string> default_currency_for_locale(const Locale& locale);

}  // namespace tavo_core::locale
