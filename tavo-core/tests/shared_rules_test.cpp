#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "tavo_core/entry_sets.hpp"
#include "tavo_core/hourly_rate.hpp"
#include "tavo_core/internal_client.hpp"
#include "tavo_core/settings_file_error.hpp"
#include "tavo_core/suite_action.hpp"
#include "tavo_core/webhook_event.hpp"

namespace {

using tavo_core::WebhookEvent;

TEST(WebhookEvent, ParsesTheNineNamesExactly) {
  for (std::uint8_t i = 0; i < WebhookEvent::kCount; ++i) {
    WebhookEvent e(static_cast<WebhookEvent::Value>(i));
    EXPECT_EQ(WebhookEvent::parse(e.name()), e) << e.name();
  }
  EXPECT_EQ(WebhookEvent::parse("time_entry_created").value().value, 0);
  EXPECT_EQ(WebhookEvent::parse("client_updated").value().value, 8);
  EXPECT_EQ(WebhookEvent::parse("  time_entry_started\t").value().value, 3);
  EXPECT_EQ(WebhookEvent::parse("Time_Entry_Started"), std::nullopt);
  EXPECT_EQ(WebhookEvent::parse("time_entry_started,project_created"), std::nullopt);
  EXPECT_EQ(WebhookEvent::parse(""), std::nullopt);
}

TEST(WebhookEvent, SubscriptionListsMatchWholeTrimmedEntries) {
  using tavo_core::webhook_subscribes_to;
  const std::string list = "time_entry_created, project_updated,,";
  for (std::uint8_t i = 0; i < WebhookEvent::kCount; ++i) {
    auto e = static_cast<WebhookEvent::Value>(i);
    EXPECT_EQ(webhook_subscribes_to(list, e), i == 0 || i == 6) << int(i);
  }
  EXPECT_FALSE(webhook_subscribes_to(std::nullopt, WebhookEvent::TimeEntryCreated));
  EXPECT_FALSE(webhook_subscribes_to("", WebhookEvent::TimeEntryCreated));
  EXPECT_FALSE(webhook_subscribes_to(" , ", WebhookEvent::TimeEntryCreated));
  EXPECT_FALSE(webhook_subscribes_to("time_entry", WebhookEvent::TimeEntryCreated));
  EXPECT_FALSE(webhook_subscribes_to("TIME_ENTRY_CREATED", WebhookEvent::TimeEntryCreated));
  EXPECT_TRUE(webhook_subscribes_to("client_updated", WebhookEvent::ClientUpdated));
}

TEST(WebhookEvent, EventsFromTextKeepTheFixedOrderOnce) {
  using tavo_core::events_from_text;
  const auto events = events_from_text(" client_updated,time_entry_started, nonsense,,client_updated ,Time_Entry_Created");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], WebhookEvent::TimeEntryStarted);
  EXPECT_EQ(events[1], WebhookEvent::ClientUpdated);
  EXPECT_TRUE(events_from_text(std::nullopt).empty());
  EXPECT_TRUE(events_from_text("").empty());
}

TEST(InternalClient, MatchesInAnyAsciiCase) {
  using tavo_core::is_internal_client_id;
  EXPECT_TRUE(is_internal_client_id("TAVO-INTERNAL"));
  EXPECT_TRUE(is_internal_client_id("tavo-internal"));
  EXPECT_TRUE(is_internal_client_id("Tavo-Internal"));
  EXPECT_FALSE(is_internal_client_id("TAVO-INTERNAL "));
  EXPECT_FALSE(is_internal_client_id("TAVO_INTERNAL"));
  EXPECT_FALSE(is_internal_client_id(""));
}

TEST(HourlyRateText, ReadsDecimalNumbersWithinLimits) {
  struct Case {
    std::string text;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      {"85", 85.0},
      {"85,50", 85.5},
      {"  1e3 ", 1000.0},
      {"+12.5", 12.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"1000000", 1'000'000.0},
      {"1000000.01", std::nullopt},
      {"1e400", std::nullopt},
      {"1e-400", 0.0},
      {"-5", 0.0},
      {"-0", 0.0},
      {"1.000,50", std::nullopt},
      {"1,000.50", std::nullopt},
      {"abc", std::nullopt},
      {"12abc", std::nullopt},
      {"1e", std::nullopt},
      {".", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = tavo_core::parse_hourly_rate_text(c.text);
    EXPECT_EQ(got, c.expected) << c.text;
    if (got) {
      EXPECT_FALSE(std::signbit(*got)) << c.text;
    }
  }
}

TEST(StartModeForAction, ModeTextDecidesElseBusyDoes) {
  using tavo_core::ActionStartMode;
  using tavo_core::start_mode_for_action;
  struct Case {
    bool busy;
    std::optional<std::string_view> mode;
    ActionStartMode expected;
  };
  const std::vector<Case> cases = {
      {true, "PARALLEL", ActionStartMode::Parallel}, {false, "parallel", ActionStartMode::Parallel},
      {true, "Replace", ActionStartMode::Replace},   {false, "replace", ActionStartMode::Replace},
      {true, "other", ActionStartMode::Undecided},   {false, "other", ActionStartMode::Replace},
      {true, std::nullopt, ActionStartMode::Undecided}, {false, std::nullopt, ActionStartMode::Replace},
      {true, " parallel", ActionStartMode::Undecided},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(start_mode_for_action(c.busy, c.mode), c.expected) << c.mode.value_or("(none)") << c.busy;
  }
}

TEST(SettingsFileError, DisplaysEachVariant) {
  using tavo_core::SettingsFileError;
  EXPECT_EQ(SettingsFileError::message("settings are locked").fmt(), "settings are locked");
  EXPECT_EQ(SettingsFileError::not_found("settings.json").fmt(), "not found: settings.json");
  auto io = SettingsFileError::io(std::error_code(ENOENT, std::generic_category()));
  EXPECT_EQ(io.kind(), SettingsFileError::Kind::Io);
  EXPECT_EQ(io.fmt(), "I/O error: " + std::generic_category().message(ENOENT));
  EXPECT_EQ(SettingsFileError::json("expected value at line 1 column 1").fmt(),
            "JSON error: expected value at line 1 column 1");
}

TEST(EntriesNotIn, KeepsOthersInOrder) {
  std::vector<tavo_core::TimeEntry> entries(4);
  entries[0].id = "a";
  entries[1].id = "B";
  entries[2].id = "c";
  entries[3].id = "d";
  auto kept = tavo_core::entries_not_in(entries, {"b", "c"});
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(&kept[0].get(), &entries[0]);
  EXPECT_EQ(&kept[1].get(), &entries[1]);  // identifiers compare exactly
  EXPECT_EQ(&kept[2].get(), &entries[3]);
  EXPECT_TRUE(tavo_core::entries_not_in({}, {"a"}).empty());
}

}  // namespace
