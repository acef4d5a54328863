// The German and English rows of the locale table, from Unicode CLDR (short date, the "Hm" and
// "hm" skeletons, the abbreviated day periods, the date-time joining pattern); ascending by key
// in byte order, which the lookup's binary search relies on.

#include "tavo_reports/locale_fmt.hpp"

#include <algorithm>
#include <array>

namespace tavo_reports::locale_fmt {
namespace {

using namespace std::string_view_literals;

constexpr std::array kUpper{"AM"sv, "PM"sv};
constexpr std::array kLower{"am"sv, "pm"sv};
constexpr std::array kDotted{"a.m."sv, "p.m."sv};

constexpr auto kRows = std::to_array<LocaleFormat>({
    {"de", "dd.MM.y", "dd.MM.yy", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kUpper},
    {"de-AT", "dd.MM.y", "dd.MM.yy", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kUpper},
    {"de-CH", "dd.MM.y", "dd.MM.yy", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kUpper},
    {"de-LI", "dd.MM.y", "dd.MM.yy", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kUpper},
    {"en", "MM/dd/y", "M/d/yy", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kUpper},
    {"en-001", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-150", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-AE", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kUpper},
    {"en-AG", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-AI", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-AT", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-AU", "dd/MM/y", "d/M/yy", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-BB", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-BE", "dd/MM/y", "dd/MM/yy", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-BI", "MM/dd/y", "M/d/yy", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kUpper},
    {"en-BM", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-BS", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-BW", "dd/MM/y", "dd/MM/yy", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-BZ", "dd/MM/y", "dd/MM/yy", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-CA", "y-MM-dd", "y-MM-dd", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kDotted},
    {"en-CC", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-CH", "dd.MM.y", "dd.MM.y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-CK", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-CM", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-CX", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-CY", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-DD", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-DE", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-DG", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-DK", "dd/MM/y", "dd/MM/y", "HH.mm", "h.mm\u202Fa", "{1}, {0}", kLower},
    {"en-DM", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-ER", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-FI", "dd/MM/y", "dd/MM/y", "H.mm", "h.mm\u202Fa", "{1}, {0}", kLower},
    {"en-FJ", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-FK", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-FM", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-GB", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-GD", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-GG", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-GH", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-GI", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-GM", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-GY", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-HK", "dd/MM/y", "d/M/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-ID", "dd/MM/y", "dd/MM/y", "HH.mm", "h.mm\u202Fa", "{1}, {0}", kLower},
    {"en-IE", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kDotted},
    {"en-IL", "dd/MM/y", "dd/MM/y", "H:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-IM", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-IN", "dd/MM/y", "dd/MM/yy", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-IO", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-JE", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-JM", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-KE", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-KI", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-KN", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-KY", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-LC", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-LR", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-LS", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-MG", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-MO", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-MS", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-MT", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-MU", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-MV", "dd-MM-y", "d-M-yy", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-MW", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-MY", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-NA", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-NF", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-NG", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-NH", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-NL", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-NR", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-NU", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-NZ", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-PG", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-PK", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-PN", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-PW", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-RH", "dd/MM/y", "d/M/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-RW", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-SB", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-SC", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-SD", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-SE", "y-MM-dd", "y-MM-dd", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-SG", "dd/MM/y", "d/M/yy", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-SH", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-SI", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-SL", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-SS", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-SX", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-SZ", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-TC", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-TK", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-TO", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-TT", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-TV", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-TZ", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-UG", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-UK", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-VC", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-VG", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-VU", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-WS", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-ZA", "y/MM/dd", "y/MM/dd", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-ZM", "dd/MM/y", "dd/MM/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
    {"en-ZW", "dd/MM/y", "d/M/y", "HH:mm", "h:mm\u202Fa", "{1}, {0}", kLower},
});

constexpr bool ascending_unique() {
  for (std::size_t i = 1; i < kRows.size(); ++i) {
    if (!(kRows[i - 1].key < kRows[i].key)) return false;
  }
  return true;
}
static_assert(ascending_unique(), "the locale rows are looked up by binary search");
static_assert(std::any_of(kRows.begin(), kRows.end(), [](const LocaleFormat& row) { return row.key == "en"; }),
              "resolution falls back to the row \"en\"");

}  // namespace

std::span<const LocaleFormat> locales() { return kRows; }

}  // namespace tavo_reports::locale_fmt
