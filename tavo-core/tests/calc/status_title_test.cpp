#include "tavo_core/calc/status_title.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tavo_core/unicode.hpp"

namespace {

using namespace tavo_core::calc::status_title;
using tavo_core::Instant;

const std::map<std::string, std::string, std::less<>> kEnglishTitles = {
    {"status.tooltip.idle", "Tavo · Today %@ tracked"},
    {"status.tooltip.multi", "Tavo · %lld timers · %@"},
    {"menubar.project.unknown", "Unknown project"},
};
const std::map<std::string, std::string, std::less<>> kGermanTitles = {
    {"status.tooltip.idle", "Tavo · Heute %@ erfasst"},
    {"status.tooltip.multi", "Tavo · %1$lld Timer · %2$@"},
    {"menubar.project.unknown", "Unbekanntes Projekt"},
};

Translate translator(const std::map<std::string, std::string, std::less<>>& table) {
  return [&table](std::string_view key) {
    auto it = table.find(key);
    return it == table.end() ? std::string(key) : it->second;
  };
}

const Instant kStatusNow = *Instant::from_civil(2026, 5, 4, 12, 0, 0, 500'000'000);

Instant minutes_before_now(std::int64_t minutes, std::int64_t extra_seconds = 0) {
  return *Instant::from_unix(kStatusNow.unix_seconds() - minutes * 60 - extra_seconds, kStatusNow.nanos());
}

StatusTimer timer(std::optional<std::string> description, std::optional<std::string> project, Instant start,
                  std::optional<std::string> color = std::nullopt) {
  return {std::move(description), std::move(project), std::move(color), start};
}

TEST(ComposeStatus, IdleShowsTodayInTheTooltip) {
  auto item = compose_status({}, 205, kStatusNow, TrayLabelMode::task_and_time, translator(kEnglishTitles));
  EXPECT_EQ(item, (StatusItem{IconState::idle, "", "Tavo · Today 3:25 tracked", "", "Tavo", {}}));

  struct Case {
    std::int64_t minutes;
    std::string shown;
  };
  for (const auto& c : std::vector<Case>{{0, "0:00"}, {-30, "0:00"}, {1625, "27:05"}, {59, "0:59"}}) {
    EXPECT_EQ(compose_status({}, c.minutes, kStatusNow, TrayLabelMode::off, translator(kGermanTitles)).tooltip,
              "Tavo · Heute " + c.shown + " erfasst");
  }
}

TEST(ComposeStatus, OneTimerNamesItsTask) {
  std::vector<StatusTimer> timers = {timer("  Review ", "Web", minutes_before_now(65), "#3366cc")};
  auto item = compose_status(timers, 999, kStatusNow, TrayLabelMode::task_and_time, translator(kEnglishTitles));
  EXPECT_EQ(item, (StatusItem{IconState::running, "Review - 01:05", "Tavo · Review - 01:05", "Review - 01:05",
                              "Tavo · Review · 01:05", {"#3366CC"}}));
  EXPECT_EQ(compose_status(timers, 0, kStatusNow, TrayLabelMode::time_only, translator(kEnglishTitles)).label, "01:05");
  EXPECT_EQ(compose_status(timers, 0, kStatusNow, TrayLabelMode::off, translator(kEnglishTitles)).label, "");
  EXPECT_EQ(status_title_text(timers, kStatusNow, translator(kEnglishTitles)), "Review - 01:05");
}

TEST(ComposeStatus, LongLabelsAreShortened) {
  const std::string thirty = "abcdefghijklmnopqrstuvw xyz123";  // 23rd character is 'w', then a blank
  ASSERT_EQ(thirty.size(), 30u);
  std::vector<StatusTimer> timers = {timer(thirty, std::nullopt, minutes_before_now(5))};
  auto item = compose_status(timers, 0, kStatusNow, TrayLabelMode::task_and_time, translator(kEnglishTitles));
  EXPECT_EQ(item.label, "abcdefghijklmnopqrstuvw… - 00:05");
  EXPECT_EQ(item.window_title, "Tavo · " + thirty + " · 00:05");

  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += "word ";
  long_text += "end";  // 203 characters
  timers = {timer(long_text, std::nullopt, minutes_before_now(125 * 60 + 7))};
  item = compose_status(timers, 0, kStatusNow, TrayLabelMode::task_and_time, translator(kEnglishTitles));
  EXPECT_LE(tavo_core::unicode::utf16_length(item.tooltip), 127u);
  EXPECT_EQ(tavo_core::unicode::utf16_length(item.tooltip), 126u);  // a blank before the cut is dropped
  EXPECT_TRUE(item.tooltip.starts_with("Tavo · word word"));
  EXPECT_TRUE(item.tooltip.ends_with("word… - 125:07")) << item.tooltip;
  EXPECT_EQ(item.title, long_text + " - 125:07");
}

TEST(ComposeStatus, SeveralTimersShowTheTimeSinceTheEarliestStart) {
  std::vector<StatusTimer> timers;
  const std::vector<std::optional<std::string>> colors = {"#111111", std::nullopt, "fff", "bogus", "#222222"};
  const std::vector<std::int64_t> ages = {10, 90, 30, 5, 1};
  for (std::size_t i = 0; i < colors.size(); ++i) {
    timers.push_back(timer("Task", "P", minutes_before_now(ages[i]), colors[i]));
  }
  auto item = compose_status(timers, 500, kStatusNow, TrayLabelMode::task_and_time, translator(kEnglishTitles));
  EXPECT_EQ(item, (StatusItem{IconState::multi, "01:30", "Tavo · 5 timers · 01:30", "01:30", "Tavo · 5 timers · 01:30",
                              {"#111111", "#E9B949", "#FFFFFF", "#E9B949"}}));
  EXPECT_EQ(compose_status(timers, 0, kStatusNow, TrayLabelMode::off, translator(kEnglishTitles)).label, "");
  EXPECT_EQ(compose_status(timers, 0, kStatusNow, TrayLabelMode::time_only, translator(kGermanTitles)).tooltip,
            "Tavo · 5 Timer · 01:30");
  EXPECT_EQ(status_title_text(timers, kStatusNow, translator(kEnglishTitles)), "01:30");
  EXPECT_EQ(status_title_text({}, kStatusNow, translator(kEnglishTitles)), "");
}

TEST(UnknownProjectLabel, FallsBackToProjectThenCatalogue) {
  struct Case {
    std::optional<std::string> description;
    std::optional<std::string> project;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {" Fix bug ", "Web", "Fix bug"},
      {"   ", "Web", "Web"},
      {std::nullopt, " Web ", " Web "},
      {std::nullopt, "", ""},
      {"", std::nullopt, "Unbekanntes Projekt"},
      {std::nullopt, std::nullopt, "Unbekanntes Projekt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unknown_project_label(timer(c.description, c.project, kStatusNow), translator(kGermanTitles)), c.expected);
  }
  // A translation that is missing shows its key.
  EXPECT_EQ(unknown_project_label(timer(std::nullopt, std::nullopt, kStatusNow), translator({})), "menubar.project.unknown");
}

TEST(ElapsedText, CountsWholeMinutesAndNeverGoesNegative) {
  struct Case {
    Instant start;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {minutes_before_now(65), "01:05"},
      {minutes_before_now(100 * 60), "100:00"},
      {minutes_before_now(0, 59), "00:00"},
      {minutes_before_now(1, 59), "00:01"}, {minutes_before_now(2), "00:02"},
      {*Instant::from_unix(kStatusNow.unix_seconds() - 60, kStatusNow.nanos() + 1), "00:00"},  // 59.999... seconds
      {minutes_before_now(-10), "00:00"},
      {kStatusNow, "00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(elapsed_text(c.start, kStatusNow), c.expected);

  auto item = compose_status({timer("Later", std::nullopt, minutes_before_now(-3))}, 0, kStatusNow,
                             TrayLabelMode::task_and_time, translator(kEnglishTitles));
  EXPECT_EQ(item.title, "Later - 00:00");
}

TEST(Truncate, ShortensByCharactersOrUtf16Units) {
  EXPECT_EQ(truncate_chars("short", 5), "short");
  EXPECT_EQ(truncate_chars("shorter", 5), "shor…");
  EXPECT_EQ(truncate_chars("ab  cd", 4), "ab…");
  EXPECT_EQ(truncate_chars("äöüß", 3), "äö…");
  EXPECT_EQ(truncate_chars("abc", 0), "…");
  EXPECT_EQ(truncate_chars("", 0), "");
  EXPECT_EQ(truncate_chars("abc", 1), "…");

  const std::string s127(127, 'x');
  EXPECT_EQ(truncate_utf16(s127, 127), s127);
  EXPECT_EQ(truncate_utf16(std::string(128, 'x'), 127), std::string(126, 'x') + "…");
  EXPECT_EQ(truncate_utf16("abc", 0), "");
  EXPECT_EQ(truncate_utf16("a😀b", 4), "a😀b");       // 4 units
  EXPECT_EQ(truncate_utf16("ab😀c", 4), "ab…");       // the emoji would cross n - 1
  EXPECT_EQ(truncate_utf16("a😀bc", 4), "a😀…");
  EXPECT_EQ(truncate_utf16("a b c", 3), "a…");
}

TEST(ParseHexColor, ReadsThreeSixAndEightDigits) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> packed;
    std::string shown;  // the dot colour a timer gets
  };
  const std::vector<Case> cases = {
      {"fff", 0xFFFFFFFF, "#FFFFFF"},
      {"#3366cc", 0xFFCC6633, "#3366CC"},
      {"80FF0000", 0x800000FF, "#FF000080"},
      {"  #49b9e9  ", 0xFFE9B949, "#49B9E9"},
      {"(#0a0B0c)", 0xFF0C0B0A, "#0A0B0C"},
      {"#FFFFFFFF", 0xFFFFFFFF, "#FFFFFF"},
      {"#12345", std::nullopt, "#E9B949"},
      {"#12345g", std::nullopt, "#E9B949"},
      {"#1 2 3", std::nullopt, "#E9B949"},
      {"", std::nullopt, "#E9B949"},
      {"##", std::nullopt, "#E9B949"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_hex_color(c.text), c.packed) << c.text;
    auto item = compose_status({timer("x", std::nullopt, kStatusNow, c.text)}, 0, kStatusNow, TrayLabelMode::off,
                               translator(kEnglishTitles));
    EXPECT_EQ(item.dot_colors, std::vector<std::string>{c.shown}) << c.text;
  }
  EXPECT_EQ(color_text(kDefaultColor), "#E9B949");
  auto no_color = compose_status({timer("x", std::nullopt, kStatusNow)}, 0, kStatusNow, TrayLabelMode::off, translator(kEnglishTitles));
  EXPECT_EQ(no_color.dot_colors, std::vector<std::string>{"#E9B949"});
}

TEST(StatusItem, WritesItsKeysInOrder) {
  StatusItem item{IconState::multi, "t", "tip", "l", "w", {"#FFFFFF"}};
  nlohmann::ordered_json j = item;
  EXPECT_EQ(j.dump(),
            R"({"iconState":"multi","title":"t","tooltip":"tip","label":"l","windowTitle":"w","dotColors":["#FFFFFF"]})");
  EXPECT_EQ(nlohmann::ordered_json(IconState::idle).dump(), R"("idle")");
  EXPECT_EQ(nlohmann::ordered_json(IconState::running).dump(), R"("running")");
}

}  // namespace
