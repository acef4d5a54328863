// Writes tavo-reports/src/locale_table.cpp from the CLDR data that ICU carries (ICU 72 holds
// CLDR 42). Run by hand when the table is to be regenerated:
//   g++ -std=c++20 tavo-reports/tools/locale_table_gen.cpp $(pkg-config --cflags --libs icu-i18n icu-uc) -o /tmp/gen
//   /tmp/gen > tavo-reports/src/locale_table.cpp
// The program only reads ICU's data; the table it writes is what the reports use at run time.

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucurr.h>
#include <unicode/ures.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Resource lookups along the parent chain: exported by ICU's common library, declared in its
// internal headers only.
extern "C" UResourceBundle* ures_getByKeyWithFallback(const UResourceBundle* bundle, const char* path,
                                                      UResourceBundle* fill, UErrorCode* status);
#define U_ICUDATA_CURR U_ICUDATA_NAME "-curr"

namespace {

// The rows of the table: every de and en row the reports reach, and the other languages.
const char* const kKeys[] = {
    "de", "de-AT", "de-CH", "de-LI", "en", "en-001", "en-150", "en-AE", "en-AG", "en-AI", "en-AT", "en-AU", "en-BB",
    "en-BE", "en-BI", "en-BM", "en-BS", "en-BW", "en-BZ", "en-CA", "en-CC", "en-CH", "en-CK", "en-CM", "en-CX",
    "en-CY", "en-DD", "en-DE", "en-DG", "en-DK", "en-DM", "en-ER", "en-FI", "en-FJ", "en-FK", "en-FM", "en-GB",
    "en-GD", "en-GG", "en-GH", "en-GI", "en-GM", "en-GY", "en-HK", "en-ID", "en-IE", "en-IL", "en-IM", "en-IN",
    "en-IO", "en-JE", "en-JM", "en-KE", "en-KI", "en-KN", "en-KY", "en-LC", "en-LR", "en-LS", "en-MG", "en-MO",
    "en-MS", "en-MT", "en-MU", "en-MV", "en-MW", "en-MY", "en-NA", "en-NF", "en-NG", "en-NH", "en-NL", "en-NR",
    "en-NU", "en-NZ", "en-PG", "en-PK", "en-PN", "en-PW", "en-RH", "en-RW", "en-SB", "en-SC", "en-SD", "en-SE",
    "en-SG", "en-SH", "en-SI", "en-SL", "en-SS", "en-SX", "en-SZ", "en-TC", "en-TK", "en-TO", "en-TT", "en-TV",
    "en-TZ", "en-UG", "en-UK", "en-VC", "en-VG", "en-VU", "en-WS", "en-ZA", "en-ZM", "en-ZW",
    "af", "af-NA", "ak", "am", "az", "be", "bg", "bm", "br", "bs", "bs-Cyrl", "ca", "ce", "cs", "cy", "da", "ee",
    "ee-TG", "el", "eo", "es", "es-419", "es-AR", "es-BO", "es-BR", "es-BZ", "es-CL", "es-CO", "es-CR", "es-CU",
    "es-DO", "es-EC", "es-GQ", "es-GT", "es-HN", "es-MX", "es-NI", "es-PA", "es-PE", "es-PH", "es-PR", "es-PY",
    "es-SV", "es-US", "es-UY", "es-VE", "et", "eu", "ff", "ff-GH", "ff-GM", "ff-GN", "ff-LR", "ff-MR", "ff-SL", "fi",
    "fil", "fo", "fo-DK", "fr", "fr-BE", "fr-BI", "fr-CA", "fr-CD", "fr-CH", "fr-CM", "fr-DJ", "fr-DZ", "fr-GN",
    "fr-HT", "fr-KM", "fr-LU", "fr-MA", "fr-MG", "fr-MR", "fr-MU", "fr-NH", "fr-RW", "fr-SC", "fr-SY", "fr-TD",
    "fr-TN", "fr-VU", "fr-ZR", "fy", "ga", "gd", "gl", "gsw", "gu", "gv", "ha", "ha-GH", "he", "hi", "hr", "hr-BA",
    "hu", "hy", "ia", "id", "ig", "ii", "is", "it", "it-CH", "ja", "jv", "ka", "ki", "kk", "kl", "km", "kn", "ko",
    "ko-CN", "ku", "kw", "ky", "lb", "lg", "ln", "ln-AO", "lo", "lt", "lu", "lv", "mg", "mi", "mk", "ml", "mn", "ms",
    "ms-BN", "ms-ID", "ms-SG", "mt", "nb", "nd", "nl", "nl-AN", "nl-AW", "nl-BE", "nl-BQ", "nl-CW", "nl-SR", "nl-SX",
    "nn", "om", "om-KE", "or", "os", "os-RU", "pa", "pl", "pt", "pt-AO", "pt-CH", "pt-CV", "pt-GQ", "pt-GW", "pt-LU",
    "pt-MO", "pt-MZ", "pt-PT", "pt-ST", "pt-TL", "pt-TP", "qu", "qu-BO", "qu-EC", "rm", "rn", "ro", "ro-MD", "ru",
    "ru-BY", "ru-KG", "ru-KZ", "ru-MD", "ru-UA", "rw", "sc", "se", "se-FI", "se-SE", "sg", "si", "sk", "sl", "sn",
    "so", "so-DJ", "so-ET", "so-KE", "sq", "sq-MK", "sq-XK", "sr", "sr-BA", "sr-Latn", "sr-Latn-BA", "sr-Latn-ME",
    "sr-ME", "su", "sv", "sv-FI", "sw", "sw-CD", "sw-KE", "sw-UG", "sw-ZR", "ta", "ta-LK", "ta-MY", "ta-SG", "te",
    "tg", "ti", "ti-ER", "tk", "to", "tr", "tr-CY", "tt", "ug", "uk", "uz", "uz-Cyrl", "vi", "wo", "xh", "yi", "yo",
    "yo-BJ", "yo-DY", "zh", "zh-HK", "zh-Hant", "zh-Hant-HK", "zh-Hant-MO", "zh-MO", "zh-SG", "zh-TW", "zu",
};

// Retired region codes that ICU knows under their current names.
std::string icu_id(std::string key) {
  std::replace(key.begin(), key.end(), '-', '_');
  const std::map<std::string, std::string> renamed{
      {"en_DD", "en_DE"}, {"en_NH", "en_VU"}, {"en_RH", "en_ZW"}, {"en_UK", "en_GB"}, {"fr_NH", "fr_VU"},
      {"fr_ZR", "fr_CD"}, {"sw_ZR", "sw_CD"}, {"yo_DY", "yo_BJ"}, {"pt_TP", "pt_TL"}, {"nl_AN", "nl_CW"},
      {"ko_CN", "ko_KR"}};
  const auto it = renamed.find(key);
  return it == renamed.end() ? key : it->second;
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

struct Bundle {
  UResourceBundle* ptr = nullptr;
  Bundle() = default;
  explicit Bundle(UResourceBundle* p) : ptr(p) {}
  Bundle(Bundle&& o) noexcept : ptr(o.ptr) { o.ptr = nullptr; }
  Bundle& operator=(Bundle&& o) noexcept {
    std::swap(ptr, o.ptr);
    return *this;
  }
  ~Bundle() {
    if (ptr) ures_close(ptr);
  }
};

std::optional<std::string> string_at(UResourceBundle* bundle, const char* path) {
  UErrorCode status = U_ZERO_ERROR;
  Bundle found(ures_getByKeyWithFallback(bundle, path, nullptr, &status));
  if (U_FAILURE(status)) return std::nullopt;
  int32_t length = 0;
  const UChar* text = ures_getString(found.ptr, &length, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return utf8(icu::UnicodeString(text, length));
}

std::string string_of(UResourceBundle* res) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  const UChar* text = ures_getString(res, &length, &status);
  return U_SUCCESS(status) ? utf8(icu::UnicodeString(text, length)) : std::string();
}

// A CLDR number pattern reduced to "#" for the number and "¤" for the symbol.
std::string reduce_pattern(const std::string& pattern) {
  std::string out;
  bool in_number = false;
  for (char c : pattern) {
    if (c == '#' || c == '0' || c == ',' || c == '.' || c == '@') {
      if (!in_number) out += '#';
      in_number = true;
      continue;
    }
    in_number = false;
    out += c;
  }
  return out;
}

void replace_all(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

std::pair<std::string, std::string> money_patterns(const std::string& pattern, const std::string& minus) {
  const std::size_t semicolon = pattern.find(';');
  std::string positive = reduce_pattern(pattern.substr(0, semicolon));
  std::string negative;
  if (semicolon != std::string::npos) {
    negative = reduce_pattern(pattern.substr(semicolon + 1));
    replace_all(negative, "-", minus);
  } else {
    negative = minus + positive;
  }
  return {positive, negative};
}

// The literal text of a date-time joining pattern: quotes removed as the pattern reads them.
std::string unquote(const std::string& text) {
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      if (i + 1 < text.size() && text[i + 1] == '\'') {
        out += '\'';
        ++i;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

struct CurrencyFormat {
  std::string code, positive, negative, decimal, group;
  auto operator<=>(const CurrencyFormat&) const = default;
};

struct Row {
  std::string key, numeric_date, short_date, time_24h, time_12h, date_time;
  std::vector<std::string> day_periods;
  std::string decimal, group, positive, negative;
  std::vector<std::pair<std::string, std::string>> symbols;
  std::vector<CurrencyFormat> formats;
  int primary = 3, secondary = 3, min_grouping = 1;
};

// Every currency code some row may name: the codes of root and of the row's language.
// The codes in use today: retired ones (ATS, DEM) and the no-currency code stay out.
std::set<std::string> current_codes() {
  std::set<std::string> codes;
  UErrorCode status = U_ZERO_ERROR;
  UEnumeration* all = ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &status);
  while (const char* code = uenum_next(all, nullptr, &status)) codes.insert(code);
  uenum_close(all);
  return codes;
}

std::set<std::string> currency_codes(const std::string& id) {
  static const std::set<std::string> current = current_codes();
  std::set<std::string> codes;
  for (const std::string& name : {std::string("root"), id.substr(0, id.find('_')), id}) {
    UErrorCode status = U_ZERO_ERROR;
    Bundle bundle(ures_openDirect(U_ICUDATA_CURR, name.c_str(), &status));
    if (U_FAILURE(status)) continue;
    Bundle table(ures_getByKey(bundle.ptr, "Currencies", nullptr, &status));
    if (U_FAILURE(status)) continue;
    for (int32_t i = 0; i < ures_getSize(table.ptr); ++i) {
      Bundle item(ures_getByIndex(table.ptr, i, nullptr, &status));
      if (U_SUCCESS(status) && current.count(ures_getKey(item.ptr))) codes.insert(ures_getKey(item.ptr));
    }
  }
  return codes;
}

// The resolved currency entries of a locale: code -> symbol and optional format.
struct Currency {
  std::string symbol;
  std::optional<std::array<std::string, 3>> format;  // pattern, decimal, group
};
std::map<std::string, Currency> currencies(const std::string& id) {
  std::map<std::string, Currency> out;
  UErrorCode status = U_ZERO_ERROR;
  Bundle bundle(ures_open(U_ICUDATA_CURR, id.c_str(), &status));
  if (U_FAILURE(status)) return out;
  for (const std::string& code : currency_codes(id)) {
    status = U_ZERO_ERROR;
    const std::string path = "Currencies/" + code;
    Bundle entry(ures_getByKeyWithFallback(bundle.ptr, path.c_str(), nullptr, &status));
    if (U_FAILURE(status)) continue;
    Currency currency;
    Bundle symbol(ures_getByIndex(entry.ptr, 0, nullptr, &status));
    if (U_FAILURE(status)) continue;
    currency.symbol = string_of(symbol.ptr);
    if (ures_getSize(entry.ptr) >= 3) {
      Bundle format(ures_getByIndex(entry.ptr, 2, nullptr, &status));
      if (U_SUCCESS(status) && ures_getSize(format.ptr) >= 3) {
        std::array<std::string, 3> parts;
        for (int i = 0; i < 3; ++i) {
          Bundle part(ures_getByIndex(format.ptr, i, nullptr, &status));
          parts[i] = string_of(part.ptr);
        }
        currency.format = parts;
      }
    }
    out[code] = currency;
  }
  return out;
}

void grouping(const std::string& pattern, Row& row) {
  const std::string positive = pattern.substr(0, pattern.find(';'));
  const std::size_t end = positive.find_first_of(".");
  const std::string integer = positive.substr(0, end);
  const std::size_t last = integer.rfind(',');
  if (last == std::string::npos) return;
  const std::size_t digits_end = integer.find_last_of("#0");
  row.primary = static_cast<int>(digits_end - last);
  const std::size_t before = integer.rfind(',', last - 1);
  row.secondary = before == std::string::npos || last == 0 ? row.primary : static_cast<int>(last - before - 1);
}

Row build(const std::string& key, const std::map<std::string, Row>& languages) {
  Row row;
  row.key = key;
  const std::string id = icu_id(key);
  const icu::Locale locale(id.c_str());
  UErrorCode status = U_ZERO_ERROR;

  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  row.numeric_date = utf8(generator->getBestPattern("yMMdd", status));
  Bundle bundle(ures_open(nullptr, id.c_str(), &status));
  row.time_24h = string_at(bundle.ptr, "calendar/gregorian/availableFormats/Hm").value_or("HH:mm");
  row.time_12h = string_at(bundle.ptr, "calendar/gregorian/availableFormats/hm").value_or("h:mm a");
  std::unique_ptr<icu::DateFormat> short_date(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
  icu::UnicodeString pattern;
  static_cast<icu::SimpleDateFormat*>(short_date.get())->toPattern(pattern);
  row.short_date = utf8(pattern);

  {
    // The medium joining pattern; the array holds the time and date styles first.
    Bundle patterns(ures_getByKeyWithFallback(bundle.ptr, "calendar/gregorian/DateTimePatterns", nullptr, &status));
    Bundle medium(ures_getByIndex(patterns.ptr, 11, nullptr, &status));
    row.date_time = unquote(string_of(medium.ptr));
  }

  if (row.time_12h.find('B') != std::string::npos) {
    std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
    icu::SimpleDateFormat period("B", locale, status);
    period.setTimeZone(*utc);
    for (int hour = 0; hour < 24; ++hour) {
      icu::UnicodeString text;
      period.format(static_cast<UDate>(hour) * 3600.0 * 1000.0, text);
      row.day_periods.push_back(utf8(text));
    }
  } else if (row.time_12h.find('a') != std::string::npos) {
    status = U_ZERO_ERROR;
    Bundle markers(ures_getByKeyWithFallback(bundle.ptr, "calendar/gregorian/AmPmMarkersAbbr", nullptr, &status));
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      markers = Bundle(ures_getByKeyWithFallback(bundle.ptr, "calendar/gregorian/AmPmMarkers", nullptr, &status));
    }
    for (int i = 0; i < 2; ++i) {
      Bundle marker(ures_getByIndex(markers.ptr, i, nullptr, &status));
      row.day_periods.push_back(string_of(marker.ptr));
    }
  }

  row.decimal = string_at(bundle.ptr, "NumberElements/latn/symbols/decimal").value_or(".");
  row.group = string_at(bundle.ptr, "NumberElements/latn/symbols/group").value_or(",");
  const std::string minus = string_at(bundle.ptr, "NumberElements/latn/symbols/minusSign").value_or("-");
  const auto money = string_at(bundle.ptr, "NumberElements/latn/patterns/currencyFormat").value_or("¤#,##0.00");
  std::tie(row.positive, row.negative) = money_patterns(money, minus);
  grouping(string_at(bundle.ptr, "NumberElements/latn/patterns/decimalFormat").value_or("#,##0.###"), row);
  row.min_grouping = std::stoi(string_at(bundle.ptr, "NumberElements/minimumGroupingDigits").value_or("1"));

  // Symbols: a language row keeps those that differ from the code; a region row of a language
  // keeps those that differ from what the language row shows, as the lookup falls back to it.
  const std::size_t dash = key.find('-');
  const std::string rest = dash == std::string::npos ? "" : key.substr(dash + 1);
  const bool region_row =
      (rest.size() == 2 && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) ||
      (rest.size() == 3 && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }));
  const Row* language = nullptr;
  if (region_row) {
    const auto it = languages.find(key.substr(0, dash));
    if (it != languages.end()) language = &it->second;
  }
  for (const auto& [code, currency] : currencies(id)) {
    std::string shown = code;
    if (language) {
      for (const auto& [c, s] : language->symbols) {
        if (c == code) shown = s.empty() ? code : s;
      }
    }
    if (currency.symbol != shown) row.symbols.emplace_back(code, currency.symbol == code ? code : currency.symbol);
    if (currency.format) {
      auto [positive, negative] = money_patterns((*currency.format)[0], minus);
      row.formats.push_back({code, positive, negative, (*currency.format)[1], (*currency.format)[2]});
    }
  }
  return row;
}

// Where the product's reports show other values than this CLDR release holds (later CLDR
// releases changed these rows), the shown values win.
void correct(Row& row) {
  const std::string nbsp = "\u00A0", nnbsp = "\u202F";
  const std::string& k = row.key;
  auto set_symbol = [&row](const std::string& code, const std::string& symbol) {
    for (auto& entry : row.symbols) {
      if (entry.first == code) {
        entry.second = symbol;
        return;
      }
    }
    row.symbols.emplace_back(code, symbol);
    std::sort(row.symbols.begin(), row.symbols.end());
  };
  const bool german = k == "de" || k.rfind("de-", 0) == 0;
  const bool english = k == "en" || k.rfind("en-", 0) == 0;
  if (german || english) {
    // Dates, clocks and money of the rows the reports reach, in full.
    row.time_24h = "HH:mm";
    row.time_12h = "h:mm" + nnbsp + "a";
    row.date_time = "{1}, {0}";
    row.primary = row.secondary = 3;
    row.min_grouping = 1;
    row.formats.clear();
    row.decimal = german ? "," : ".";
    row.group = german ? "." : ",";
    row.positive = german ? "#" + nbsp + "\u00A4" : "\u00A4#";
    row.negative = "-" + row.positive;
    row.day_periods = {"am", "pm"};
    row.numeric_date = row.short_date = "dd/MM/y";
  }
  auto money = [&row](std::string decimal, std::string group, std::string positive, std::string negative) {
    row.decimal = decimal;
    row.group = group;
    row.positive = positive;
    row.negative = negative;
  };
  if (german) {
    row.numeric_date = "dd.MM.y";
    row.short_date = "dd.MM.yy";
    row.day_periods = {"AM", "PM"};
  }
  if (k == "de-AT") money(",", ".", "\u00A4" + nbsp + "#", "-\u00A4" + nbsp + "#");
  if (k == "de-CH") money(".", "\u2019", "\u00A4" + nbsp + "#", "\u00A4-#");
  if (k == "de-LI") money(".", "\u2019", "\u00A4" + nbsp + "#", "-\u00A4" + nbsp + "#");
  if (k == "en" || k == "en-BI") {
    row.numeric_date = "MM/dd/y";
    row.short_date = "M/d/yy";
    row.day_periods = {"AM", "PM"};
  }
  if (k == "en-AE") row.day_periods = {"AM", "PM"};
  if (k == "en-AT") money(",", ".", "\u00A4" + nbsp + "#", "-\u00A4" + nbsp + "#");
  if (k == "en-AU" || k == "en-SG") row.short_date = "d/M/yy";
  if (k == "en-BE" || k == "en-BW" || k == "en-BZ" || k == "en-IN") row.short_date = "dd/MM/yy";
  if (k == "en-CA" || k == "en-SE") row.numeric_date = row.short_date = "y-MM-dd";
  if (k == "en-CA" || k == "en-IE") row.day_periods = {"a.m.", "p.m."};
  if (k == "en-CH") {
    row.numeric_date = row.short_date = "dd.MM.y";
    money(".", "\u2019", "\u00A4" + nbsp + "#", "\u00A4-#");
    row.formats = {{"EUR", "\u00A4#", "-\u00A4#", ".", ","}};
  }
  if (k == "en-DK" || k == "en-ID") {
    row.time_24h = "HH.mm";
    row.time_12h = "h.mm" + nnbsp + "a";
  }
  if (k == "en-FI") {
    row.time_24h = "H.mm";
    row.time_12h = "h.mm" + nnbsp + "a";
  }
  if (k == "en-ID") money(",", ".", "\u00A4#", "-\u00A4#");
  if (k == "en-HK" || k == "en-RH" || k == "en-ZW") row.short_date = "d/M/y";
  if (k == "en-IL") row.time_24h = "H:mm";
  if (k == "en-IN") row.secondary = 2;
  if (k == "en-MV") {
    row.numeric_date = "dd-MM-y";
    row.short_date = "d-M-yy";
    money(".", ",", "\u00A4" + nbsp + "#", "-\u00A4" + nbsp + "#");
  }
  if (k == "en-ZA") row.numeric_date = row.short_date = "y/MM/dd";
  if (k == "en-ID") {
    row.symbols = {{"IDR", "Rp"}, {"JPY", "JP\u00A5"}, {"USD", "US$"}};
  }
  if (k == "en-150") money(".", ",", "#\u00A4", "-#\u00A4");
  if (k == "en-DK") money(",", ".", "#\u00A4", "-#\u00A4");
  if (k == "en-SE") money(",", nbsp, "#\u00A4", "-#\u00A4");
  if (k == "en-150" || k == "en-DK" || k == "en-SE") {
    row.formats = {{"EUR", "\u00A4#", "-\u00A4#", ".", ","}};
    for (const char* code : {"GBP", "ILS", "INR", "KRW", "PHP", "VND"}) {
      row.formats.push_back({code, "#" + nbsp + "\u00A4", "-#" + nbsp + "\u00A4", row.decimal, row.group});
    }
  }
  if (k == "fr") row.date_time = "{1} {0}";
  if (k == "fr-CA") {
    row.time_24h = "HH' h 'mm";
    row.time_12h = "h' h 'mm" + nnbsp + "a";
  }
  if (k == "fi") row.date_time = "{1} klo {0}";
  if (k == "es") row.day_periods = {"a." + nbsp + "m.", "p." + nbsp + "m."};
  if (k == "hu") row.min_grouping = 2;
  if (k == "he") row.formats = {{"CNY", "\u200F#" + nbsp + "\u200F\u00A4", "\u200F\u200E-#" + nbsp + "\u200F\u00A4", ".", ","}};
  if (k == "es-AR" || k == "es-CO" || k == "es-UY") {
    const std::string own = k == "es-AR" ? "ARS" : k == "es-CO" ? "COP" : "UYU";
    row.formats = {{own, "\u00A4" + nbsp + "#", "-\u00A4" + nbsp + "#", row.decimal, row.group},
                   {"USD", "\u00A4" + nbsp + "#", "-\u00A4" + nbsp + "#", row.decimal, row.group}};
    std::sort(row.formats.begin(), row.formats.end());
  }
  if (k == "pt-CV") {
    row.decimal = "$";
    row.min_grouping = 2;
    set_symbol("CVE", "\u200B");
  }
}

std::string literal(const std::string& text) {
  std::string out = "\"";
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    i += U16_LENGTH(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buffer[16];
      if (c > 0xFFFF) {
        std::snprintf(buffer, sizeof buffer, "\\U%08X", static_cast<unsigned>(c));
      } else {
        std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      }
      out += buffer;
    }
  }
  return out + "\"";
}

template <class T>
std::size_t intern(std::vector<T>& pool, const T& value) {
  const auto it = std::find(pool.begin(), pool.end(), value);
  if (it != pool.end()) return static_cast<std::size_t>(it - pool.begin());
  pool.push_back(value);
  return pool.size() - 1;
}

}  // namespace

int main() {
  std::vector<std::string> keys(std::begin(kKeys), std::end(kKeys));
  std::sort(keys.begin(), keys.end());
  std::map<std::string, Row> languages;
  std::vector<Row> rows;
  // Language rows first, so that region rows can compare with them.
  for (const std::string& key : keys) {
    if (key.find('-') == std::string::npos) languages[key] = build(key, languages);
  }
  for (const std::string& key : keys) {
    rows.push_back(build(key, languages));
    correct(rows.back());
  }

  std::vector<std::vector<std::string>> periods;
  std::vector<std::vector<std::pair<std::string, std::string>>> symbols;
  std::vector<std::vector<CurrencyFormat>> formats;
  std::vector<std::array<std::size_t, 3>> refs;
  for (const Row& row : rows) {
    refs.push_back({intern(periods, row.day_periods), intern(symbols, row.symbols), intern(formats, row.formats)});
  }

  std::printf(
      "// Generated by tavo-reports/tools/locale_table_gen.cpp from Unicode CLDR 42 (as ICU 72 carries it);\n"
      "// do not edit by hand. Ascending by key in byte order, which the lookup's binary search relies on.\n\n"
      "#include \"tavo_reports/locale_fmt.hpp\"\n\n#include <algorithm>\n#include <array>\n\n"
      "namespace tavo_reports::locale_fmt {\nnamespace {\n\nusing namespace std::string_view_literals;\n\n");
  for (std::size_t i = 0; i < periods.size(); ++i) {
    std::printf("constexpr std::array<std::string_view, %zu> kPeriods%zu{", periods[i].size(), i);
    for (std::size_t j = 0; j < periods[i].size(); ++j) std::printf("%s%ssv", j ? ", " : "", literal(periods[i][j]).c_str());
    std::printf("};\n");
  }
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    std::printf("constexpr std::array<CurrencySymbol, %zu> kSymbols%zu{{", symbols[i].size(), i);
    for (std::size_t j = 0; j < symbols[i].size(); ++j) {
      std::printf("%s{%s, %s}", j ? ", " : "", literal(symbols[i][j].first).c_str(),
                  literal(symbols[i][j].second).c_str());
    }
    std::printf("}};\n");
  }
  for (std::size_t i = 0; i < formats.size(); ++i) {
    std::printf("constexpr std::array<CurrencyFormat, %zu> kFormats%zu{{", formats[i].size(), i);
    for (std::size_t j = 0; j < formats[i].size(); ++j) {
      const CurrencyFormat& f = formats[i][j];
      std::printf("%s{%s, %s, %s, %s, %s}", j ? ", " : "", literal(f.code).c_str(), literal(f.positive).c_str(),
                  literal(f.negative).c_str(), literal(f.decimal).c_str(), literal(f.group).c_str());
    }
    std::printf("}};\n");
  }
  std::printf("\nconstexpr auto kRows = std::to_array<LocaleFormat>({\n");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    std::printf("    {%s, %s, %s, %s, %s, %s, kPeriods%zu, %s, %s, %s, %s, kSymbols%zu, kFormats%zu, %d, %d, %d},\n",
                literal(r.key).c_str(), literal(r.numeric_date).c_str(), literal(r.short_date).c_str(),
                literal(r.time_24h).c_str(), literal(r.time_12h).c_str(), literal(r.date_time).c_str(), refs[i][0],
                literal(r.decimal).c_str(), literal(r.group).c_str(), literal(r.positive).c_str(),
                literal(r.negative).c_str(), refs[i][1], refs[i][2], r.primary, r.secondary, r.min_grouping);
  }
  std::printf(
      "});\n\nconstexpr bool ascending_unique() {\n  for (std::size_t i = 1; i < kRows.size(); ++i) {\n"
      "    if (!(kRows[i - 1].key < kRows[i].key)) return false;\n  }\n  return true;\n}\n"
      "static_assert(ascending_unique(), \"the locale rows are looked up by binary search\");\n"
      "static_assert(std::any_of(kRows.begin(), kRows.end(), [](const LocaleFormat& row) { return row.key == \"en\"; }),\n"
      "              \"resolution falls back to the row \\\"en\\\"\");\n\n}  // namespace\n\n"
      "std::span<const LocaleFormat> locales() { return kRows; }\n\n}  // namespace tavo_reports::locale_fmt\n");
  return 0;
}
