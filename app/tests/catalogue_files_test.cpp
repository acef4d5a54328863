// Checks of the translation catalogue files themselves: the application catalogue (embedded in
// the program and imported by the front end) and the shared kit catalogue of the front end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tavo_app/settings/catalog.hpp"
#include "tavo_core/file_io.hpp"

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

const fs::path kI18nDir = TAVO_FRONTEND_I18N_DIR;
const fs::path kDataDir = TAVO_TEST_DATA_DIR;

std::string read_or_fail(const fs::path& path) {
  auto bytes = tavo_core::file_io::read_file(path);
  EXPECT_TRUE(bytes.has_value()) << "cannot read " << path;
  return bytes.has_value() ? std::move(*bytes) : std::string();
}

std::vector<std::string> key_list(const fs::path& path) {
  std::vector<std::string> keys;
  const std::string text = read_or_fail(path);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) keys.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return keys;
}

// A JSON string as the catalogue files write it: only the line break, the quotation mark and the
// backslash are escaped; nothing when the text holds another control character.
std::optional<std::string> file_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return std::nullopt;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Reads a catalogue file and checks its layout: "{", one line per member indented by one blank
// ("key": "text", comma on all but the last), "}", a final line break.
Entries read_catalogue(const fs::path& path) {
  const std::string bytes = read_or_fail(path);
  const auto parsed = nlohmann::ordered_json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  EXPECT_TRUE(parsed.is_object()) << path << " is not one JSON object";
  if (!parsed.is_object()) return {};
  Entries entries;
  std::string expected = "{\n";
  for (const auto& [key, value] : parsed.items()) {
    EXPECT_TRUE(value.is_string()) << path << ": " << key;
    if (!value.is_string()) continue;
    entries.emplace_back(key, value.get<std::string>());
    const auto key_text = file_string(key);
    const auto value_text = file_string(entries.back().second);
    EXPECT_TRUE(key_text && value_text) << path << ": control character in " << key;
    if (!key_text || !value_text) continue;
    if (entries.size() > 1) expected += ",\n";
    expected += " " + *key_text + ": " + *value_text;
  }
  expected += "\n}\n";
  // A duplicate key or any other layout shows as a difference here.
  EXPECT_TRUE(bytes == expected) << path << " does not have the catalogue file layout";
  return entries;
}

std::vector<std::string> keys_of(const Entries& entries) {
  std::vector<std::string> keys;
  for (const auto& e : entries) keys.push_back(e.first);
  return keys;
}

// The differences between a file's keys and the expected list, in words (the first few of each).
std::string key_differences(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  const std::set<std::string> have(actual.begin(), actual.end()), want(expected.begin(), expected.end());
  const auto describe = [](const std::vector<std::string>& actual_keys, const std::set<std::string>& other,
                           const char* what) {
    std::vector<std::string> keys;
    for (const auto& k : actual_keys) {
      if (!other.count(k)) keys.push_back(k);
    }
    if (keys.empty()) return std::string();
    std::string out = " " + std::to_string(keys.size()) + " " + what + ":";
    for (std::size_t i = 0; i < keys.size() && i < 12; ++i) out += " " + keys[i];
    return out + (keys.size() > 12 ? " …;" : ";");
  };
  std::string out = describe(expected, have, "missing") + describe(actual, want, "unknown");
  if (out.empty() && actual != expected) out = " the same keys in another order or twice";
  return out;
}

struct Placeholders {
  std::vector<std::string> sequential;
  std::multiset<std::string> positional;
  std::multiset<std::string> named;
  std::vector<std::string> faults;
  friend bool operator==(const Placeholders& a, const Placeholders& b) {
    return a.sequential == b.sequential && a.positional == b.positional && a.named == b.named;
  }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The printf placeholders of an application text ("%@", "%lld", "%N$@", "%N$lld"; a lone percent
// sign only before a blank) and its names in braces.
Placeholders placeholders_of(std::string_view text) {
  Placeholders p;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      const std::size_t end = text.find('}', i);
      if (end != std::string_view::npos && end > i + 1 &&
          std::all_of(text.begin() + i + 1, text.begin() + end, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; })) {
        p.named.insert(std::string(text.substr(i, end - i + 1)));
      }
      continue;
    }
    if (text[i] != '%') continue;
    std::size_t j = i + 1;
    while (j < text.size() && is_digit(text[j])) ++j;
    std::string position;
    if (j > i + 1 && j < text.size() && text[j] == '$') {
      position = std::string(text.substr(i + 1, j - i - 1));
      ++j;
    } else {
      j = i + 1;
    }
    std::string conversion;
    if (text.substr(j, 3) == "lld") conversion = "lld";
    else if (text.substr(j, 1) == "@") conversion = "@";
    if (!conversion.empty()) {
      if (position.empty()) {
        p.sequential.push_back(conversion);
      } else {
        if (position.front() == '0') p.faults.push_back("positional placeholder %" + position + "$");
        p.positional.insert(position + "$" + conversion);
      }
      i = j + conversion.size() - 1;
    } else if (position.empty() && j < text.size() && text[j] == ' ') {
      continue;  // a lone percent sign, shown as it is
    } else {
      p.faults.push_back("a percent sign that is no catalogue placeholder at byte " + std::to_string(i));
    }
  }
  if (!p.sequential.empty() && !p.positional.empty()) p.faults.push_back("sequential and positional placeholders mixed");
  return p;
}

bool has_integer_placeholder(const Placeholders& p) {
  return std::count(p.sequential.begin(), p.sequential.end(), "lld") > 0 ||
         std::any_of(p.positional.begin(), p.positional.end(), [](const std::string& s) { return s.ends_with("$lld"); });
}

bool blank(const std::string& text) {
  return text.find_first_not_of(" \n") == std::string::npos;
}

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

TEST(CatalogueFiles, TheProgramEmbedsTheFrontEndsFilesByteForByte) {
  EXPECT_TRUE(tavo_app::settings::ui_catalog().german == read_or_fail(kI18nDir / "de.json"));
  EXPECT_TRUE(tavo_app::settings::ui_catalog().english == read_or_fail(kI18nDir / "en.json"));
}

TEST(CatalogueFiles, ApplicationCatalogueHoldsEveryKeyInBothLanguagesWithMatchingTexts) {
  const auto expected_keys = key_list(kDataDir / "catalogue_keys.txt");
  const Entries german = read_catalogue(kI18nDir / "de.json");
  const Entries english = read_catalogue(kI18nDir / "en.json");
  EXPECT_EQ(key_differences(keys_of(german), expected_keys), "") << "de.json";
  EXPECT_EQ(key_differences(keys_of(english), expected_keys), "") << "en.json";
  ASSERT_EQ(keys_of(german), keys_of(english)) << "both files hold the same keys in the same order";

  const std::set<std::string> keys(expected_keys.begin(), expected_keys.end());
  std::map<std::string, int> english_counts;
  for (std::size_t i = 0; i < english.size(); ++i) {
    const auto& key = english[i].first;
    const auto& en = english[i].second;
    const auto& de = german[i].second;
    EXPECT_FALSE(blank(en)) << key << " has no English text";
    EXPECT_FALSE(blank(de)) << key << " has no German text";
    const auto pe = placeholders_of(en);
    const auto pd = placeholders_of(de);
    EXPECT_EQ(pe.faults, std::vector<std::string>{}) << key << " (en)";
    EXPECT_EQ(pd.faults, std::vector<std::string>{}) << key << " (de)";
    EXPECT_TRUE(pe == pd) << key << ": the languages differ in their placeholders";
    for (const auto& s : pe.sequential) ++english_counts["%" + s];
    for (const auto& s : pe.positional) ++english_counts["%" + s];

    // Plural pairs: both forms exist, and the "other" form shows the count.
    for (const auto& [suffix, sibling] : {std::pair{".one", ".other"}, std::pair{".other", ".one"}}) {
      if (ends_with(key, suffix)) {
        const std::string base = key.substr(0, key.size() - std::string_view(suffix).size());
        EXPECT_TRUE(keys.count(base + sibling)) << key << " has no " << sibling << " form";
      }
    }
    if (ends_with(key, ".other")) {
      EXPECT_TRUE(has_integer_placeholder(pe) && has_integer_placeholder(pd)) << key << " does not show its count";
    }
    if (ends_with(key, ".desktop")) {
      EXPECT_TRUE(keys.count(key.substr(0, key.size() - 8))) << key << " has no base key";
    }
  }
  const std::map<std::string, int> documented = {{"%@", 172},   {"%lld", 104}, {"%1$lld", 8}, {"%2$lld", 8},
                                                 {"%1$@", 8},   {"%2$@", 8},   {"%3$@", 3}};
  EXPECT_EQ(english_counts, documented) << "placeholders over the English texts";
}

TEST(CatalogueFiles, KitCatalogueHoldsEveryKeyInBothLanguagesWithMatchingNames) {
  const auto expected_keys = key_list(kDataDir / "kit_catalogue_keys.txt");
  const Entries german = read_catalogue(kI18nDir / "zarvo-ui" / "de.json");
  const Entries english = read_catalogue(kI18nDir / "zarvo-ui" / "en.json");
  EXPECT_EQ(key_differences(keys_of(german), expected_keys), "") << "zarvo-ui/de.json";
  EXPECT_EQ(key_differences(keys_of(english), expected_keys), "") << "zarvo-ui/en.json";
  ASSERT_EQ(keys_of(german), keys_of(english)) << "both files hold the same keys in the same order";

  std::map<std::string, int> names_used;
  for (std::size_t i = 0; i < english.size(); ++i) {
    const auto& key = english[i].first;
    EXPECT_FALSE(blank(english[i].second)) << key << " has no English text";
    EXPECT_FALSE(blank(german[i].second)) << key << " has no German text";
    const auto pe = placeholders_of(english[i].second);
    const auto pd = placeholders_of(german[i].second);
    EXPECT_EQ(pe.named, pd.named) << key << ": the languages differ in their names in braces";
    EXPECT_TRUE(pe.sequential.empty() && pe.positional.empty() && pd.sequential.empty() && pd.positional.empty())
        << key << ": the kit's texts take names in braces, not printf placeholders";
    for (const auto& name : std::set<std::string>(pe.named.begin(), pe.named.end())) ++names_used[name];
  }
  const std::map<std::string, int> documented = {
      {"{app}", 14},   {"{count}", 6}, {"{version}", 4}, {"{kinds}", 4}, {"{total}", 3}, {"{title}", 3},
      {"{settings}", 3}, {"{index}", 2}, {"{year}", 2},  {"{quarter}", 2}, {"{host}", 2}, {"{device}", 2},
      {"{when}", 2},   {"{word}", 1},  {"{done}", 1},    {"{week}", 1},  {"{from}", 1},  {"{to}", 1},
      {"{query}", 1},  {"{groups}", 1}, {"{reason}", 1}, {"{time}", 1},  {"{code}", 1},  {"{max}", 1}};
  EXPECT_EQ(names_used, documented) << "texts that use each name";
}

TEST(CatalogueFiles, PlaceholderReadingOfTheCheck) {
  // The check itself must tell the catalogue's forms apart.
  EXPECT_EQ(placeholders_of("%lld % of the time").faults, std::vector<std::string>{});
  EXPECT_EQ(placeholders_of("%lld % of the time").sequential, std::vector<std::string>{"lld"});
  EXPECT_FALSE(placeholders_of("50%.").faults.empty());
  EXPECT_FALSE(placeholders_of("%d").faults.empty());
  EXPECT_FALSE(placeholders_of("%1$@ %@").faults.empty());
  EXPECT_FALSE(placeholders_of("100%%").faults.empty());
  EXPECT_TRUE(placeholders_of("%2$@ %1$lld") == placeholders_of("%1$lld %2$@"));
  EXPECT_FALSE(placeholders_of("%@ %lld") == placeholders_of("%lld %@"));
  EXPECT_EQ(placeholders_of("Q{quarter} {year} {not a name}").named, (std::multiset<std::string>{"{quarter}", "{year}"}));
}

}  // namespace
