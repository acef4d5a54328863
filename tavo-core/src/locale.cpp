#include "tavo_core/locale.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/locale/system.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_core::locale {

namespace {

using namespace std::string_view_literals;

constexpr std::array kSundayRegions = {
    "AG"sv, "AS"sv, "BD"sv, "BR"sv, "BS"sv, "BT"sv, "BW"sv, "BZ"sv, "CA"sv, "CN"sv, "CO"sv, "DM"sv, "DO"sv, "ET"sv,
    "GT"sv, "GU"sv, "HK"sv, "HN"sv, "ID"sv, "IL"sv, "IN"sv, "JM"sv, "JP"sv, "KE"sv, "KH"sv, "KR"sv, "LA"sv, "MH"sv,
    "MM"sv, "MO"sv, "MT"sv, "MX"sv, "MZ"sv, "NI"sv, "NP"sv, "PA"sv, "PE"sv, "PH"sv, "PK"sv, "PR"sv, "PT"sv, "PY"sv,
    "SA"sv, "SG"sv, "SV"sv, "TH"sv, "TT"sv, "TW"sv, "UM"sv, "US"sv, "VE"sv, "VI"sv, "WS"sv, "YE"sv, "ZA"sv, "ZW"sv,
};

constexpr std::array kSaturdayRegions = {
    "AE"sv, "AF"sv, "BH"sv, "DJ"sv, "DZ"sv, "EG"sv, "IQ"sv, "IR"sv,
    "JO"sv, "KW"sv, "LY"sv, "OM"sv, "QA"sv, "SD"sv, "SY"sv,
};

constexpr std::array kTwelveHourRegions = {
    "AE"sv, "AG"sv, "AS"sv, "AU"sv, "BD"sv, "BH"sv, "BS"sv, "CA"sv, "CO"sv, "DJ"sv, "DM"sv,
    "DZ"sv, "EG"sv, "GU"sv, "HN"sv, "IN"sv, "IQ"sv, "JM"sv, "JO"sv, "KR"sv, "KW"sv, "LY"sv,
    "MH"sv, "MP"sv, "MX"sv, "MY"sv, "NZ"sv, "OM"sv, "PH"sv, "PK"sv, "PR"sv, "QA"sv, "SA"sv,
    "SD"sv, "SV"sv, "SY"sv, "TT"sv, "TW"sv, "UM"sv, "US"sv, "VI"sv, "WS"sv, "YE"sv,
};

struct DefaultRegion {
  std::string_view language;
  std::string_view region;
};

constexpr std::array kDefaultRegions = {
    DefaultRegion{"en", "US"}, DefaultRegion{"de", "DE"}, DefaultRegion{"fr", "FR"}, DefaultRegion{"nb", "NO"},
    DefaultRegion{"nn", "NO"}, DefaultRegion{"no", "NO"}, DefaultRegion{"da", "DK"}, DefaultRegion{"sv", "SE"},
    DefaultRegion{"ja", "JP"},
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view value) {
  return std::find(table.begin(), table.end(), value) != table.end();
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

bool all_of(std::string_view s, bool (*pred)(char)) { return std::all_of(s.begin(), s.end(), pred); }

std::vector<std::string_view> split_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '_' || text[i] == '-') {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

// The system's count (0 = Monday ... 6 = Sunday) in the calendar's numbering; nothing when unreadable.
std::optional<std::uint8_t> first_weekday_from_text(std::string_view text) {
  std::string_view s = unicode::trim(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || !all_of(s, is_ascii_digit)) return std::nullopt;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value > 6) return std::nullopt;
  return static_cast<std::uint8_t>(value == 6 ? 1 : value + 2);
}

// The first hour letter outside quotes: H for the 24-hour clock, h for the 12-hour clock.
std::optional<bool> clock_from_pattern(std::string_view pattern) {
  bool quoted = false;
  for (char c : pattern) {
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && c == 'H') {
      return true;
    } else if (!quoted && c == 'h') {
      return false;
    }
  }
  return std::nullopt;
}

// The C library's first weekday as the system's count (0 = Monday ... 6 = Sunday).
std::optional<std::string> first_day_text(const LocaleTimeInfo& info) {
  const std::uint32_t d = info.week_1stday;
  const auto base = Date::from_ymd(static_cast<std::int32_t>(d / 10000), d / 100 % 100, d % 100);
  if (!base || info.first_weekday < 1 || info.first_weekday > 7) return std::nullopt;
  const unsigned sunday_based = (base->weekday() - 1 + static_cast<unsigned>(info.first_weekday) - 1) % 7;  // 0 = Sunday
  return fmt::format("{}", (sunday_based + 6) % 7);
}

// A strftime time format in the pattern letters the locale reader scans: hours as H or h,
// everything else as minutes, seconds, a day-period mark or quoted literal text.
std::string time_pattern(std::string_view format) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      if (is_ascii_alpha(c)) {
        out += '\'';
        out += c;
        out += '\'';
      } else if (c != '\'') {
        out += c;
      }
      continue;
    }
    if (++i >= format.size()) break;
    if ((format[i] == 'E' || format[i] == 'O') && i + 1 < format.size()) ++i;  // alternative digits or era
    switch (format[i]) {
      case 'H': out += "HH"; break;
      case 'k': out += "H"; break;
      case 'I': out += "hh"; break;
      case 'l': out += "h"; break;
      case 'M': out += "mm"; break;
      case 'S': out += "ss"; break;
      case 'p':
      case 'P': out += "tt"; break;
      case 'T': out += "HH:mm:ss"; break;
      case 'R': out += "HH:mm"; break;
      case 'r': out += "hh:mm:ss tt"; break;
      case '%': out += '%'; break;
      default: break;  // date or zone fields say nothing about the clock
    }
  }
  return out;
}

std::optional<std::string_view> non_blank(const std::optional<std::string>& text) {
  if (!text || unicode::trim(*text).empty()) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

std::string Locale::normalize_tag(std::string_view text) {
  const std::size_t cut = text.find_first_of("@.");
  const std::string_view base = unicode::trim(text.substr(0, cut));
  if (base.empty()) return "en-US";
  const std::string lowered = lower(base);
  if (lowered == "c" || lowered == "posix") return "en-US";

  const auto pieces = split_pieces(base);
  std::string tag = pieces.empty() ? std::string("en") : lower(pieces.front());
  const std::string language = tag;
  bool has_region = false;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string_view p = pieces[i];
    if (p.size() == 4 && all_of(p, is_ascii_alpha)) {
      tag += '-';
      tag += ascii_upper(p[0]);
      tag += lower(p.substr(1));
    } else if (!has_region && p.size() == 2 && all_of(p, is_ascii_alpha)) {
      tag += '-';
      tag += ascii_upper(p[0]);
      tag += ascii_upper(p[1]);
      has_region = true;
    } else if (!has_region && p.size() == 3 && all_of(p, is_ascii_digit)) {
      tag += '-';
      tag += p;
      has_region = true;
    }
  }
  if (!has_region) {
    for (const auto& d : kDefaultRegions) {
      if (d.language == language) {
        tag += '-';
        tag += d.region;
        break;
      }
    }
  }
  return tag;
}

std::optional<std::string> Locale::region_of(std::string_view tag) {
  bool first = true;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= tag.size(); ++i) {
    if (i < tag.size() && tag[i] != '-') continue;
    const std::string_view piece = tag.substr(start, i - start);
    start = i + 1;
    if (first) {
      first = false;
      continue;
    }
    if (piece.size() == 2 && all_of(piece, is_ascii_upper)) return std::string(piece);
  }
  return std::nullopt;
}

Locale Locale::from_tag(std::string_view text) {
  Locale l;
  l.tag = normalize_tag(text);
  const auto region = region_of(l.tag);
  if (!region) {
    l.uses_24_hour_clock = true;
    l.first_weekday = 2;
    return l;
  }
  l.first_weekday = contains(kSundayRegions, *region) ? 1 : contains(kSaturdayRegions, *region) ? 7 : 2;
  l.uses_24_hour_clock = !contains(kTwelveHourRegions, *region);
  return l;
}

Locale Locale::from_system_parts(std::string_view locale_name, std::optional<std::string_view> first_day,
                                 std::optional<std::string_view> short_time) {
  Locale l = from_tag(locale_name);
  if (first_day) {
    if (auto day = first_weekday_from_text(*first_day)) l.first_weekday = *day;
  }
  if (short_time) {
    if (auto clock = clock_from_pattern(*short_time)) l.uses_24_hour_clock = *clock;
  }
  return l;
}

std::optional<Locale> Locale::from_system() { return from_system(os_system_source()); }

std::optional<Locale> Locale::from_system(const SystemSource& source) {
  const auto name = system_locale_name(source);
  if (!name) return std::nullopt;
  std::optional<std::string> first_day;
  std::optional<std::string> short_time;
  if (const auto info = source.locale_time_info(*name)) {
    first_day = first_day_text(*info);
    short_time = time_pattern(info->time_format);
  }
  return from_system_parts(*name, non_blank(first_day), non_blank(short_time));
}

Locale Locale::with_language(const Locale& base, std::string_view language_code) {
  const std::string code = lower(unicode::trim(language_code));
  if (code.empty() || !all_of(code, is_ascii_alpha)) return base;
  Locale l = base;
  const auto region = region_of(base.tag);
  l.tag = region ? code + "-" + *region : normalize_tag(code);
  return l;
}

}  // namespace tavo_core::locale
