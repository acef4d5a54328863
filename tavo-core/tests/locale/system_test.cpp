#include "tavo_core/locale/system.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <map>

using namespace tavo_core::locale;

namespace {

// A machine described by its environment, installed locales and files.
class FakeSource final : public SystemSource {
 public:
  std::map<std::string, std::string, std::less<>> vars;
  std::map<std::string, LocaleTimeInfo> locales;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> links;

  std::optional<std::string> env(std::string_view name) const override { return find(vars, std::string(name)); }
  std::optional<LocaleTimeInfo> locale_time_info(const std::string& name) const override {
    return find(locales, name);
  }
  std::optional<std::string> read_file(const std::string& path) const override { return find(files, path); }
  std::optional<std::string> read_link(const std::string& path) const override { return find(links, path); }

 private:
  template <class M>
  static std::optional<typename M::mapped_type> find(const M& m, const std::string& key) {
    const auto it = m.find(key);
    if (it == m.end()) return std::nullopt;
    return it->second;
  }
};

// glibc's usual forms: week counted from Sunday 1997-11-30 or Monday 1997-12-01.
const LocaleTimeInfo kGerman{19971130, 2, "%T"};
const LocaleTimeInfo kAmerican{19971130, 1, "%r"};

std::string zone_name(const date::time_zone* zone) { return zone ? std::string(zone->name()) : "(none)"; }

}  // namespace

TEST(SystemLocale, LocaleNameComesFromLcAllThenLcTimeThenLang) {
  struct Case {
    std::map<std::string, std::string, std::less<>> vars;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {{{"LC_ALL", "de_DE.UTF-8"}, {"LC_TIME", "fr_FR.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "de_DE.UTF-8"},
      {{{"LC_ALL", " "}, {"LC_TIME", "fr_FR.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "fr_FR.UTF-8"},
      {{{"LC_ALL", ""}, {"LANG", " en_US.UTF-8\n"}}, "en_US.UTF-8"},
      {{{"LANGUAGE", "de"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeSource os;
    os.vars = c.vars;
    EXPECT_EQ(system_locale_name(os), c.name);
  }
}

TEST(SystemLocale, ReadsTheFirstWeekdayAndClockOfTheInstalledLocale) {
  struct Case {
    const char* lang;
    std::optional<LocaleTimeInfo> info;
    const char* tag;
    std::uint8_t first_weekday;
    bool h24;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", kGerman, "de-DE", 2, true},
      {"en_US.UTF-8", kAmerican, "en-US", 1, false},
      // Not installed: the region's defaults.
      {"en_US.UTF-8", std::nullopt, "en-US", 1, false},
      {"en_GB.UTF-8", std::nullopt, "en-GB", 2, true},
      // The system's values win over the region's.
      {"en_US.UTF-8", LocaleTimeInfo{19971201, 1, "%H:%M:%S"}, "en-US", 2, true},
      {"de_DE.UTF-8", LocaleTimeInfo{19971130, 7, "%l:%M:%S %p"}, "de-DE", 7, false},
      {"de_DE.UTF-8", LocaleTimeInfo{19971201, 7, "%I.%M %p"}, "de-DE", 1, false},
      {"en_US.UTF-8", LocaleTimeInfo{19971130, 1, "%OH:%OM"}, "en-US", 1, true},
      {"en_US.UTF-8", LocaleTimeInfo{19971130, 1, "%k Hours"}, "en-US", 1, true},
      // Letters of literal text never count as hour marks.
      {"de_DE.UTF-8", LocaleTimeInfo{19971130, 2, "h%H:%M"}, "de-DE", 2, true},
      // Unreadable values keep the region's day and clock.
      {"en_US.UTF-8", LocaleTimeInfo{0, 9, ""}, "en-US", 1, false},
      {"en_US.UTF-8", LocaleTimeInfo{19971130, 1, "%M:%S"}, "en-US", 1, false},
      {"C.UTF-8", LocaleTimeInfo{19971130, 1, "%H:%M:%S"}, "en-US", 1, true},
  };
  for (const auto& c : cases) {
    FakeSource os;
    os.vars["LANG"] = c.lang;
    if (c.info) os.locales[c.lang] = *c.info;
    const auto l = Locale::from_system(os);
    ASSERT_TRUE(l) << c.lang;
    EXPECT_EQ(l->tag, c.tag);
    EXPECT_EQ(l->first_weekday, c.first_weekday) << c.lang << " " << (c.info ? c.info->time_format : "-");
    EXPECT_EQ(l->uses_24_hour_clock, c.h24) << c.lang << " " << (c.info ? c.info->time_format : "-");
  }
}

TEST(SystemLocale, FallsBackToTheInterfaceLanguagesThenEnUs) {
  FakeSource os;
  os.vars["LANGUAGE"] = ":de_AT:en";
  EXPECT_FALSE(Locale::from_system(os));
  EXPECT_EQ(preferred_ui_languages(os), (std::vector<std::string>{"de_AT", "en"}));
  EXPECT_EQ(system_locale(os), Locale::from_tag("de-AT"));

  os.vars["LANGUAGE"] = " : ";
  EXPECT_EQ(system_locale(os), Locale::from_tag("en-US"));
  os.vars.clear();
  const Locale last = system_locale(os);
  EXPECT_EQ(last, Locale::from_tag("en-US"));
  EXPECT_EQ(default_currency_for_locale(last), "USD");

  os.vars["LANG"] = "sv_SE.UTF-8";
  os.vars["LANGUAGE"] = "de";
  EXPECT_EQ(system_locale(os).tag, "sv-SE");
}

TEST(SystemTimeZone, TzThenTheSystemZoneThenUtc) {
  struct Case {
    std::optional<std::string> tz;
    std::optional<std::string> timezone_file;
    std::optional<std::string> localtime_link;
    const char* zone;
  };
  const Case cases[] = {
      {":Europe/Berlin", "Asia/Tokyo\n", std::nullopt, "Europe/Berlin"},
      {"::America/New_York", std::nullopt, std::nullopt, "America/New_York"},
      {"UTC", "Asia/Tokyo\n", std::nullopt, "UTC"},
      {"Mars/Olympus", "Asia/Tokyo\n", std::nullopt, "Asia/Tokyo"},
      {"europe/berlin", std::nullopt, "/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
      {"", " Europe/Paris \nignored\n", std::nullopt, "Europe/Paris"},
      {":", std::nullopt, "../usr/share/zoneinfo/Australia/Sydney", "Australia/Sydney"},
      {"\xff\xfe", "Europe/Paris", std::nullopt, "Europe/Paris"},
      {std::nullopt, "Nowhere/Town", "/usr/share/zoneinfo/Europe/Rome", "Europe/Rome"},
      {std::nullopt, std::nullopt, "/etc/some-file", "UTC"},
      {std::nullopt, "", "/usr/share/zoneinfo/Not/AZone", "UTC"},
      {std::nullopt, std::nullopt, std::nullopt, "UTC"},
  };
  for (const auto& c : cases) {
    FakeSource os;
    if (c.tz) os.vars["TZ"] = *c.tz;
    if (c.timezone_file) os.files["/etc/timezone"] = *c.timezone_file;
    if (c.localtime_link) os.links["/etc/localtime"] = *c.localtime_link;
    EXPECT_EQ(zone_name(user_time_zone(os)), c.zone) << c.tz.value_or("(unset)");
  }
}

TEST(SystemCurrency, RegionTableGivesTheCurrency) {
  struct Case {
    const char* tag;
    std::optional<std::string> currency;
  };
  const Case cases[] = {
      {"de-CH", "CHF"}, {"fr-BE", "EUR"}, {"en-GB", "GBP"}, {"en-IE", "EUR"}, {"is-IS", "ISK"},
      {"de", "EUR"},    {"pt", std::nullopt}, {"pt-BR", std::nullopt}, {"es-419", std::nullopt},
      {"ja-JP", "JPY"}, {"hr-HR", "EUR"},  {"nb", "NOK"},
  };
  for (const auto& c : cases) EXPECT_EQ(default_currency_for_locale(Locale::from_tag(c.tag)), c.currency) << c.tag;
  Locale raw;
  raw.tag = "de_ch";
  EXPECT_EQ(default_currency_for_locale(raw), "CHF");
}

TEST(SystemSources, TheRunningMachineAlwaysGivesALocaleAndAZone) {
  const Locale l = system_locale();
  EXPECT_FALSE(l.tag.empty());
  EXPECT_GE(l.first_weekday, 1);
  EXPECT_LE(l.first_weekday, 7);
  EXPECT_NE(user_time_zone(), nullptr);
  // The C locale is always installed.
  const auto c = os_system_source().locale_time_info("C");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->time_format, "%H:%M:%S");
  EXPECT_EQ(c->week_1stday, 19971130u);
  EXPECT_EQ(c->first_weekday, 1);
  EXPECT_FALSE(os_system_source().locale_time_info("xx_NOWHERE.UTF-8"));
}
