#include "tavo_core/locale/system.hpp"

#include <date/tz.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "tavo_core/file_io.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_core/zones.hpp"

namespace tavo_core::locale {

namespace {

using namespace std::string_view_literals;

constexpr std::size_t kMaxSmallFile = 4096;

// A C library locale handle, freed on scope exit.
class CLocale {
 public:
  explicit CLocale(const std::string& name) : handle_(newlocale(LC_TIME_MASK, name.c_str(), locale_t{})) {}
  ~CLocale() {
    if (handle_ != locale_t{}) freelocale(handle_);
  }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;
  locale_t get() const { return handle_; }

 private:
  locale_t handle_;
};

class OsSystemSource final : public SystemSource {
 public:
  std::optional<std::string> env(std::string_view name) const override {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  std::optional<LocaleTimeInfo> locale_time_info(const std::string& locale_name) const override {
    const CLocale loc(locale_name);
    if (loc.get() == locale_t{}) return std::nullopt;
    LocaleTimeInfo info;
    // glibc hands the week's base date back as a word in the pointer's place.
    const char* base = nl_langinfo_l(_NL_TIME_WEEK_1STDAY, loc.get());
    info.week_1stday = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(base));
    info.first_weekday = static_cast<unsigned char>(*nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, loc.get()));
    info.time_format = nl_langinfo_l(T_FMT, loc.get());
    return info;
  }

  std::optional<std::string> read_file(const std::string& path) const override {
    auto text = file_io::read_file(path);
    if (!text) return std::nullopt;
    if (text->size() > kMaxSmallFile) text->resize(kMaxSmallFile);
    return std::move(text).value();
  }

  std::optional<std::string> read_link(const std::string& path) const override {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(path, ec);
    if (ec) return std::nullopt;
    return target.string();
  }
};

const date::time_zone* find_zone(std::string_view name) {
  return zones::find(name);  // null: no such zone, or no readable zone file
}

// The zone name in /etc/timezone: its first line, trimmed.
const date::time_zone* zone_from_timezone_file(const SystemSource& source) {
  const auto text = source.read_file("/etc/timezone");
  if (!text) return nullptr;
  const std::string_view all(*text);
  return find_zone(unicode::trim(all.substr(0, all.find('\n'))));
}

// The zone name in the /etc/localtime link target: what follows ".../zoneinfo/".
const date::time_zone* zone_from_localtime_link(const SystemSource& source) {
  const auto target = source.read_link("/etc/localtime");
  if (!target) return nullptr;
  constexpr std::string_view kMarker = "zoneinfo/";
  const std::size_t at = target->rfind(kMarker);
  if (at == std::string::npos) return nullptr;
  return find_zone(std::string_view(*target).substr(at + kMarker.size()));
}

struct RegionCurrency {
  std::string_view region;
  std::string_view currency;
};

constexpr std::array kCurrencies = {
    RegionCurrency{"DE", "EUR"}, RegionCurrency{"AT", "EUR"}, RegionCurrency{"FR", "EUR"}, RegionCurrency{"IT", "EUR"},
    RegionCurrency{"ES", "EUR"}, RegionCurrency{"NL", "EUR"}, RegionCurrency{"BE", "EUR"}, RegionCurrency{"LU", "EUR"},
    RegionCurrency{"IE", "EUR"}, RegionCurrency{"FI", "EUR"}, RegionCurrency{"PT", "EUR"}, RegionCurrency{"GR", "EUR"},
    RegionCurrency{"SK", "EUR"}, RegionCurrency{"SI", "EUR"}, RegionCurrency{"EE", "EUR"}, RegionCurrency{"LV", "EUR"},
    RegionCurrency{"LT", "EUR"}, RegionCurrency{"MT", "EUR"}, RegionCurrency{"CY", "EUR"}, RegionCurrency{"HR", "EUR"},
    RegionCurrency{"CH", "CHF"}, RegionCurrency{"LI", "CHF"}, RegionCurrency{"GB", "GBP"}, RegionCurrency{"US", "USD"},
    RegionCurrency{"CA", "CAD"}, RegionCurrency{"AU", "AUD"}, RegionCurrency{"NZ", "NZD"}, RegionCurrency{"DK", "DKK"},
    RegionCurrency{"NO", "NOK"}, RegionCurrency{"SE", "SEK"}, RegionCurrency{"PL", "PLN"}, RegionCurrency{"CZ", "CZK"},
    RegionCurrency{"HU", "HUF"}, RegionCurrency{"JP", "JPY"}, RegionCurrency{"IN", "INR"}, RegionCurrency{"IS", "ISK"},
};

}  // namespace

const SystemSource& os_system_source() {
  static const OsSystemSource source;
  return source;
}

std::optional<std::string> system_locale_name(const SystemSource& source) {
  for (const auto name : {"LC_ALL"sv, "LC_TIME"sv, "LANG"sv}) {
    const auto value = source.env(name);
    if (!value) continue;
    const std::string_view trimmed = unicode::trim(*value);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::vector<std::string> preferred_ui_languages(const SystemSource& source) {
  std::vector<std::string> languages;
  const auto value = source.env("LANGUAGE");
  if (!value) return languages;
  const std::string_view all(*value);
  std::size_t start = 0;
  while (start <= all.size()) {
    const std::size_t end = std::min(all.find(':', start), all.size());
    const std::string_view item = unicode::trim(all.substr(start, end - start));
    if (!item.empty()) languages.emplace_back(item);
    start = end + 1;
  }
  return languages;
}

Locale system_locale() { return system_locale(os_system_source()); }

Locale system_locale(const SystemSource& source) {
  if (auto l = Locale::from_system(source)) return *l;
  const auto languages = preferred_ui_languages(source);
  if (!languages.empty()) return Locale::from_tag(languages.front());
  return Locale::from_tag("en-US");
}

const date::time_zone* user_time_zone() { return user_time_zone(os_system_source()); }

const date::time_zone* user_time_zone(const SystemSource& source) {
  if (const auto tz = source.env("TZ"); tz && unicode::is_valid_utf8(*tz)) {
    std::string_view name(*tz);
    while (!name.empty() && name.front() == ':') name.remove_prefix(1);
    if (const auto* zone = find_zone(name)) return zone;
  }
  if (const auto* zone = zone_from_timezone_file(source)) return zone;
  if (const auto* zone = zone_from_localtime_link(source)) return zone;
  return find_zone("UTC");
}

std::optional<std::string> default_currency_for_locale(const Locale& locale) {
  const auto region = Locale::region_of(Locale::normalize_tag(locale.tag));
  if (!region || region->size() != 2) return std::nullopt;
  for (const auto& entry : kCurrencies) {
    if (entry.region == *region) return std::string(entry.currency);
  }
  return std::nullopt;
}

}  // namespace tavo_core::locale
