#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "suite_intent/dates.hpp"

namespace zarvo_mcp::suite_intent {
namespace {

using tavo_core::Instant;

Instant utc(int y, unsigned m, unsigned d, unsigned h, unsigned mi, unsigned s = 0) {
  return *Instant::from_civil(y, m, d, h, mi, s);
}

// Wednesday 12 March 2025, 15:37:20 in Berlin (+01:00).
const Instant kWednesday = utc(2025, 3, 12, 14, 37, 20);

std::string read(const std::string& text, const Instant& now = kWednesday) {
  const auto value = read_date_time(text, now);
  if (value.time) return format_fixed(*value.time);
  if (value.date) return "date " + std::to_string(value.date->year()) + "-" + std::to_string(value.date->month()) + "-" +
                         std::to_string(value.date->day());
  return "unreadable";
}

TEST(IntentDates, OneValueAtATime) {
  struct Case {
    const char* text;
    const char* read;
  };
  const Case cases[] = {
      {"montag 9:15", "2025-03-10T09:15:00+01:00"},
      {"mittwoch", "date 2025-3-12"},
      {"Wednesday", "date 2025-3-12"},
      {"donnerstag", "date 2025-3-6"},
      {"sonntag 10", "2025-03-09T10:00:00+01:00"},
      {"heute", "date 2025-3-12"},
      {"vorgestern", "date 2025-3-10"},
      {"morgen 10", "2025-03-13T10:00:00+01:00"},
      {"morgen 10h", "2025-03-13T10:00:00+01:00"},
      {"morgen 10:00h", "2025-03-13T10:00:00+01:00"},
      {"morgen +7", "2025-03-13T07:00:00+01:00"},
      {"morgen 24", "date 2025-3-13"},
      {"morgen -5", "date 2025-3-13"},
      {"morgen +", "date 2025-3-13"},
      {"morgen abends 10", "date 2025-3-13"},
      {"Gestern", "date 2025-3-11"},
      {"  GESTERN\u3000 8:30 später", "2025-03-11T08:30:00+01:00"},
      {"gestern,", "unreadable"},
      {"", "unreadable"},
      {"nächste woche", "unreadable"},
      {"2025-03-30T02:30", "2025-03-30T03:30:00+02:00"},
      {"2025-10-26T02:30", "2025-10-26T02:30:00+02:00"},
      {"2025-10-26 03:30", "2025-10-26T03:30:00+01:00"},
      {"2025-07-01T08:00:05", "2025-07-01T08:00:05+02:00"},
      {"2025-01-10T08:00:00Z", "2025-01-10T08:00:00+00:00"},
      {"2025-01-10t08:00:00z", "2025-01-10T08:00:00+00:00"},
      {"2025-01-10 08:00:00+05:30", "2025-01-10T08:00:00+05:30"},
      {"2025-01-10T08:00:00.999+01:00", "2025-01-10T08:00:00+01:00"},
      {"2025-01-10T08:00:00-03:00", "2025-01-10T08:00:00-03:00"},
      {"2025-01-10", "date 2025-1-10"},
      {"2025-02-30", "unreadable"},
      {"2025-01-10T25:00", "unreadable"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.read) << c.text;
}

TEST(IntentDates, TheBerlinOffsetChangesAtOneUtc) {
  struct Case {
    Instant at;
    std::int32_t offset;
  };
  const Case cases[] = {
      {utc(2025, 3, 30, 0, 59, 59), 3600}, {utc(2025, 3, 30, 1, 0, 0), 7200},
      {utc(2025, 10, 26, 0, 59, 59), 7200}, {utc(2025, 10, 26, 1, 0, 0), 3600},
      {utc(2026, 3, 29, 0, 59, 59), 3600}, {utc(2026, 3, 29, 1, 0, 0), 7200},
      {utc(2024, 12, 31, 23, 0, 0), 3600}, {utc(2025, 6, 30, 23, 30, 0), 7200},
  };
  for (const auto& c : cases) EXPECT_EQ(berlin_offset(c.at), c.offset) << format_fixed({c.at, 0});
}

struct Completed {
  bool kept = false;
  nlohmann::json params;
  std::vector<std::string> assumed;
};

Completed complete(nlohmann::json params, std::optional<std::int64_t> minutes, std::vector<std::string> required = {},
                   const Instant& now = kWednesday) {
  const auto properties = nlohmann::json::parse(
      R"({"start":{"type":"string","format":"date-time"},"end":{"type":"string","format":"date-time"},"notes":{"type":"string"}})");
  Completed out;
  TimeCompletion work{params, out.assumed, {}};
  out.kept = complete_times(work, properties, required, minutes, now);
  out.params = params;
  return out;
}

TEST(IntentDates, StartAndEndCompleteEachOther) {
  struct Case {
    const char* params;
    std::optional<std::int64_t> minutes;
    const char* start;
    const char* end;
    std::vector<std::string> assumed;
  };
  const Case cases[] = {
      {R"({"start":"gestern"})", 90, "2025-03-11T09:00:00+01:00", "2025-03-11T10:30:00+01:00", {"start"}},
      {R"({"start":"heute"})", std::nullopt, "2025-03-12T14:37:00+01:00", "2025-03-12T15:37:00+01:00", {"start", "end"}},
      {R"({"start":"2025-03-03"})", 30, "2025-03-03T09:00:00+01:00", "2025-03-03T09:30:00+01:00", {"start"}},
      {R"({"start":"montag 9:15"})", std::nullopt, "2025-03-10T09:15:00+01:00", "2025-03-10T10:15:00+01:00", {"end"}},
      {R"({"end":"gestern 17:00"})", 120, "2025-03-11T15:00:00+01:00", "2025-03-11T17:00:00+01:00", {}},
      {R"({"start":"2025-03-01","end":"2025-03-03T12:00"})", std::nullopt, "2025-03-03T11:00:00+01:00",
       "2025-03-03T12:00:00+01:00", {"start"}},
      {R"({"start":"2025-03-01","end":"2025-03-04"})", std::nullopt, "2025-03-01T09:00:00+01:00",
       "2025-03-04T09:00:00+01:00", {"start", "end"}},
      {R"({"start":"2025-03-03","end":"2025-03-03"})", 45, "2025-03-03T09:00:00+01:00", "2025-03-03T09:45:00+01:00",
       {"start", "end"}},
      {R"({"start":"heute","end":"heute"})", 30, "2025-03-12T15:07:00+01:00", "2025-03-12T15:37:00+01:00",
       {"start", "end"}},
      {R"({"notes":"x"})", 60, "2025-03-12T14:37:00+01:00", "2025-03-12T15:37:00+01:00", {"start"}},
  };
  for (const auto& c : cases) {
    const auto done = complete(nlohmann::json::parse(c.params), c.minutes);
    ASSERT_TRUE(done.kept) << c.params;
    EXPECT_EQ(done.params["start"], c.start) << c.params;
    EXPECT_EQ(done.params["end"], c.end) << c.params;
    EXPECT_EQ(done.assumed, c.assumed) << c.params;
  }
  // Nothing to complete from: the times stay away.
  const auto untouched = complete(nlohmann::json::parse(R"({"notes":"x"})"), std::nullopt);
  EXPECT_TRUE(untouched.kept);
  EXPECT_EQ(untouched.params, nlohmann::json::parse(R"({"notes":"x"})"));
  EXPECT_EQ(complete(nlohmann::json::parse(R"({"notes":"x"})"), std::nullopt, {"end"}).params["start"],
            "2025-03-12T14:37:00+01:00");
}

TEST(IntentDates, EntriesThatEndBeforeTheyStartAreDropped) {
  for (const char* params : {R"({"start":"2025-03-04","end":"2025-03-03"})", R"({"start":"gestern 10:00","end":"gestern 9:00"})",
                             R"({"start":"gestern 10:00","end":"gestern 10:00"})", R"({"start":"gestern,"})"}) {
    const auto done = complete(nlohmann::json::parse(params), 60);
    EXPECT_FALSE(done.kept) << params;
  }
  // A value that is no text is left for the schema check.
  EXPECT_TRUE(complete(nlohmann::json::parse(R"({"start":5,"end":"gestern 9:00"})"), 60).kept);
}

TEST(IntentDates, OtherDateTimeParametersAreReadOnTheirOwn) {
  const auto properties = nlohmann::json::parse(R"({"due":{"format":"date-time"},"at":{"format":"date"},"start":{"format":"date-time"}})");
  EXPECT_EQ(date_time_params(properties), (std::vector<std::string>{"due", "start"}));
  auto params = nlohmann::json::parse(R"({"due":"morgen","start":"heute 8:00","at":"heute"})");
  std::vector<std::string> assumed;
  TimeCompletion work{params, assumed, {}};
  ASSERT_TRUE(complete_times(work, properties, {}, 30, kWednesday));
  EXPECT_EQ(params, nlohmann::json::parse(
                        R"({"due":"2025-03-13T09:00:00+01:00","start":"2025-03-12T08:00:00+01:00","at":"heute"})"));
  EXPECT_EQ(assumed, std::vector<std::string>{"due"});
}

}  // namespace
}  // namespace zarvo_mcp::suite_intent
