#include "tavo_webhooks/payload.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

namespace payload = tavo_webhooks::payload;
using tavo_core::Instant;
using tavo_core::WebhookEvent;

const Instant kAt = *Instant::from_civil(2026, 2, 3, 10, 20, 30, 987654321);

// Answers from fixed rows and counts what the builder asks for.
class FixedSource : public payload::WebhookDataSource {
 public:
  std::optional<tavo_core::Client> client_row;
  std::optional<tavo_core::Project> project_row;
  std::int32_t total = 0;
  payload::EntryBilling billing{"EUR", 80, 120, 90, 120};
  payload::MonthTotals month{12.5, 1000};
  mutable std::vector<std::string> asked;

  std::optional<tavo_core::Client> client(std::string_view id) const override {
    asked.push_back("client " + std::string(id));
    return client_row;
  }
  std::optional<tavo_core::Project> project(std::string_view id) const override {
    asked.push_back("project " + std::string(id));
    return project_row;
  }
  std::int32_t project_total_minutes(std::string_view id) const override {
    asked.push_back("total " + std::string(id));
    return total;
  }
  payload::EntryBilling entry_billing(const tavo_core::TimeEntry&, Instant) const override {
    asked.push_back("billing");
    return billing;
  }
  payload::MonthTotals month_totals(Instant) const override {
    asked.push_back("month");
    return month;
  }
};

tavo_core::TimeEntry entry(std::int32_t minutes) {
  tavo_core::TimeEntry e;
  e.id = "e1";
  e.entry_description = "Fix \"the\" bug/issue\tnow — ä";
  e.start_time = *Instant::from_civil(2026, 2, 3, 8, 0, 0, 123000000);
  e.end_time = *Instant::from_civil(2026, 2, 3, 9, 30, 0);
  e.duration = minutes;
  e.created_at = e.start_time;
  return e;
}

TEST(WebhookPayload, ATimeEntryWithoutClientOrProjectInFull) {
  FixedSource source;
  const auto body = payload::build_payload(WebhookEvent::TimeEntryStopped, entry(90), source, kAt);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, R"({
  "data" : {
    "billable" : true,
    "billedEarnings" : 120,
    "billedMinutes" : 90,
    "client" : {
      "hourlyRate" : 0,
      "id" : "",
      "name" : ""
    },
    "createdAt" : "2026-02-03T08:00:00Z",
    "currency" : "EUR",
    "description" : "Fix \"the\" bug\/issue\tnow — ä",
    "duration" : 90,
    "durationInHours" : 1.5,
    "earnings" : 120,
    "endTime" : "2026-02-03T09:30:00Z",
    "hourlyRate" : 80,
    "id" : "e1",
    "isManual" : false,
    "isRunning" : false,
    "notes" : "",
    "project" : {
      "description" : "",
      "hourlyRate" : 0,
      "id" : "",
      "name" : "",
      "totalTime" : 0,
      "totalTimeInHours" : 0
    },
    "startTime" : "2026-02-03T08:00:00Z",
    "totalHoursThisMonth" : 12.5,
    "totallyEarnedThisMonth" : 1000,
    "updatedAt" : ""
  },
  "event" : "time_entry_stopped",
  "timestamp" : "2026-02-03T10:20:30Z"
})");
  EXPECT_EQ(source.asked, (std::vector<std::string>{"billing", "month"})) << "no client or project is asked for";
  EXPECT_EQ(payload::payload_timestamp(*body), std::optional<std::string>("2026-02-03T10:20:30Z"));
}

TEST(WebhookPayload, NumbersAsTheyAre) {
  struct Case {
    std::int32_t minutes;
    double rate;
    const char* hours;
    const char* rate_text;
  };
  const Case cases[] = {
      {90, 85, "\"durationInHours\" : 1.5", "\"hourlyRate\" : 85,"},
      {60, 85.5, "\"durationInHours\" : 1,", "\"hourlyRate\" : 85.5,"},
      {20, -0.0, "\"durationInHours\" : 0.3333333333333333,", "\"hourlyRate\" : 0,"},
  };
  for (const auto& c : cases) {
    FixedSource source;
    source.billing.hourly_rate = c.rate;
    const auto body = payload::build_payload(WebhookEvent::TimeEntryCreated, entry(c.minutes), source, kAt).value();
    EXPECT_NE(body.find(c.hours), std::string::npos) << c.minutes << "\n" << body;
    EXPECT_NE(body.find(c.rate_text), std::string::npos) << c.rate << "\n" << body;
  }
}

TEST(WebhookPayload, TheEntrysProjectAndClientAreReadInOrder) {
  FixedSource source;
  source.client_row = tavo_core::Client{};
  source.client_row->id = "c1";
  source.client_row->name = "Acme";
  source.client_row->hourly_rate = 80;
  source.project_row = tavo_core::Project{};
  source.project_row->id = "p1";
  source.project_row->name = "Site";
  source.total = 20;
  auto e = entry(30);
  e.client_id = "c1";
  e.project_id = "p1";
  const auto body = payload::build_payload(WebhookEvent::TimeEntryUpdated, e, source, kAt).value();
  EXPECT_EQ(source.asked, (std::vector<std::string>{"client c1", "project p1", "total p1", "billing", "month"}));
  EXPECT_NE(body.find("\"client\" : {\n      \"hourlyRate\" : 80,\n      \"id\" : \"c1\",\n      \"name\" : \"Acme\""),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("\"totalTime\" : 20,\n      \"totalTimeInHours\" : 0.3333333333333333"), std::string::npos) << body;
}

TEST(WebhookPayload, AnInfiniteNumberGivesNoBodyButTheLogLine) {
  FixedSource source;
  source.client_row = tavo_core::Client{};
  source.client_row->id = "c1";
  source.client_row->hourly_rate = std::numeric_limits<double>::infinity();
  tavo_core::Project project;
  project.id = "p1";
  project.client_id = "c1";
  const auto body = payload::build_payload(WebhookEvent::ProjectCreated, project, source, kAt);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error(), "JSON serialization failed: non-finite number");
  payload::ClientUpdate change{*source.client_row, "Old", "", 70};
  change.client.hourly_rate = 75;
  change.old_hourly_rate = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(payload::build_payload(WebhookEvent::ClientUpdated, change, source, kAt));
}

TEST(WebhookPayload, ChangedRowsCarryBothValues) {
  FixedSource source;
  tavo_core::Project project;
  project.id = "p1";
  project.name = "Site";
  project.project_description = "Web";
  project.hourly_rate = 95;
  const auto body =
      payload::build_payload(WebhookEvent::ProjectUpdated, payload::ProjectUpdate{project, "Site", "Web", 90}, source, kAt)
          .value();
  EXPECT_NE(body.find(R"("newValues" : {
      "description" : "Web",
      "hourlyRate" : 95,
      "name" : "Site"
    },
    "oldValues" : {
      "description" : "Web",
      "hourlyRate" : 90,
      "name" : "Site"
    },)"),
            std::string::npos)
      << body;
  EXPECT_TRUE(source.asked.empty()) << "a project without client reads nothing";

  tavo_core::Client client;
  client.id = "c1";
  client.name = "Acme";
  const auto created = payload::build_payload(WebhookEvent::ClientCreated, client, source, kAt).value();
  EXPECT_EQ(created, R"({
  "data" : {
    "color" : "",
    "createdAt" : "",
    "hourlyRate" : 0,
    "id" : "c1",
    "isActive" : true,
    "name" : "Acme",
    "updatedAt" : ""
  },
  "event" : "client_created",
  "timestamp" : "2026-02-03T10:20:30Z"
})");
}

TEST(WebhookPayload, TheTestBodyIsCompactWithANumberTimestamp) {
  EXPECT_EQ(payload::build_test_payload(*Instant::from_civil(2026, 2, 3, 10, 20, 30)),
            R"({"event":"test","message":"Test webhook delivery from Tavo","timestamp":1770114030})");
  EXPECT_EQ(payload::build_test_payload(kAt),
            R"({"event":"test","message":"Test webhook delivery from Tavo","timestamp":1770114030.987654})");
  EXPECT_EQ(payload::payload_timestamp(payload::build_test_payload(kAt)), std::nullopt);
  EXPECT_EQ(payload::payload_timestamp("{}"), std::nullopt);
  EXPECT_EQ(payload::payload_timestamp("[1]"), std::nullopt);
  EXPECT_EQ(payload::payload_timestamp("not json"), std::nullopt);
}

}  // namespace
