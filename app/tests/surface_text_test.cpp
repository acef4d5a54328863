#include "tavo_app/surface/text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tavo_app/surface/shortcut.hpp"

namespace tavo_app::surface::text {
namespace {

TEST(FormatTemplate, FillsTextAndIntegerArguments) {
  struct Case {
    std::string tpl;
    std::vector<TemplateArg> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"%d and %d", {std::int64_t{3}, std::int64_t{5}}, "3 and 5"},
      {"%d and %d", {std::int64_t{3}}, "3 and "},
      {"%2$@ before %1$@", {std::string("a"), std::string("b")}, "b before a"},
      {"%0$d and %1$d", {std::int64_t{7}, std::int64_t{8}}, "7 and 7"},
      {"%@ %1$@ %@", {std::string("a"), std::string("b")}, "a a b"},
      {"%i|%u|%ld|%lu|%lld|%llu", {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4},
                                   std::int64_t{5}, std::int64_t{6}}, "1|2|3|4|5|6"},
      {"%lld", {std::int64_t{-9223372036854775807 - 1}}, "-9223372036854775808"},
      {"%@", {std::int64_t{-42}}, "-42"},
      {"100%%", {}, "100%"},
      {"ends with %", {}, "ends with %"},
      {"%s and %5d", {std::string("x")}, "%s and %5d"},
      {"%99999999999999999999$@|%@", {std::string("a"), std::string("b")}, "a|b"},
      {"▶ %@ (%@)", {std::string("Straße"), std::string("1:00")}, "▶ Straße (1:00)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_template(c.tpl, c.args), c.expected) << c.tpl;
  }
}

TEST(LocalizedFormat, LooksTheTemplateUpInTheLanguageThenFillsIt) {
  EXPECT_EQ(localized_format("en", "miniTimer.start", {std::string("Website")}), "Start timer for Website");
  EXPECT_EQ(localized_format("de", "miniTimer.start", {std::string("Website")}), "Timer für Website starten");
  EXPECT_EQ(localized_format("fr", "tray.moreRunning", {std::int64_t{3}}), "+3 more…");
  EXPECT_EQ(localized_format("de", "status.tooltip.multi", {std::int64_t{2}, std::string("3:10")}),
            "Tavo · 2 Timer · 3:10");
}

TEST(HasKey, AsksTheLanguagesOwnCatalogueOnly) {
  EXPECT_TRUE(has_key("en", "tray.open"));
  EXPECT_TRUE(has_key("de", "tray.open"));
  EXPECT_TRUE(has_key("fr", "tray.open"));  // English
  EXPECT_FALSE(has_key("en", "tray.open.desktop"));
  EXPECT_FALSE(has_key("en", "no.such.key"));
  EXPECT_FALSE(has_key("en", "Tray.open"));
}

TEST(LocalClockText, ShowsTheSystemZonesWallClock) {
  struct Case {
    const char* zone;
    tavo_core::Instant at;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"Etc/GMT-1", *tavo_core::Instant::from_civil(2026, 3, 4, 13, 5, 0), "14:05"},
      {"Etc/GMT-2", *tavo_core::Instant::from_civil(2026, 3, 4, 23, 30, 59), "01:30"},
      {"America/New_York", *tavo_core::Instant::from_civil(2026, 7, 1, 3, 0, 0), "23:00"},
      {"UTC", *tavo_core::Instant::from_civil(2026, 3, 4, 0, 0, 0), "00:00"},
  };
  const char* before = std::getenv("TZ");
  const std::string kept = before ? before : "";
  for (const auto& c : cases) {
    ::setenv("TZ", c.zone, 1);
    EXPECT_EQ(local_clock_text(c.at), c.text) << c.zone;
  }
  if (before) ::setenv("TZ", kept.c_str(), 1);
  else ::unsetenv("TZ");
}

TEST(HotkeyStateText, AReasonKeyIsShownOnlyInTheLanguageThatHasIt) {
  using shortcut::HotkeyReason;
  auto record = shortcut::HotkeyRecord::make("Ctrl+Alt+T", ipc::HotkeyStatus::unavailable,
                                             HotkeyReason::key("settings.general.shortcut.reason.noPortalSession"));
  EXPECT_EQ(text::localized_hotkey_state(record, "en").message, "No shortcut is bound through the system portal");
  EXPECT_EQ(text::localized_hotkey_state(record, "de").message,
            localized_format("de", "settings.general.shortcut.reason.noPortalSession", {}));
  record.reason = HotkeyReason::key("settings.general.shortcut.reason.none");
  EXPECT_EQ(text::localized_hotkey_state(record, "en").message, std::nullopt);
  record.reason = HotkeyReason::text("taken by another program");
  EXPECT_EQ(text::localized_hotkey_state(record, "de").message, "taken by another program");
  record.reason = {};
  EXPECT_EQ(text::localized_hotkey_state(record, "en").message, std::nullopt);
}

}  // namespace
}  // namespace tavo_app::surface::text
