#include "tavo_webhooks/records.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using tavo_core::Instant;
using tavo_core::WebhookDelivery;
using tavo_core::WebhookEvent;
using tavo_webhooks::DeliveryStatus;
using tavo_webhooks::WebhookError;

const Instant kNow = *Instant::from_civil(2026, 3, 14, 12, 0, 0, 500);

Instant ago(std::int64_t seconds) { return *kNow.plus_seconds(-seconds); }

WebhookDelivery delivery(std::optional<std::string> status, std::optional<Instant> created,
                         std::optional<Instant> next_retry = std::nullopt) {
  WebhookDelivery d;
  d.id = "d";
  d.status = std::move(status);
  d.created_at = created;
  d.next_retry_at = next_retry;
  return d;
}

TEST(WebhookRecords, StatusIsItsLowerCaseTextOnly) {
  EXPECT_EQ(tavo_webhooks::delivery_status(delivery("retrying", kNow)), DeliveryStatus::retrying);
  EXPECT_EQ(tavo_webhooks::delivery_status(delivery("Retrying", kNow)), std::nullopt);
  EXPECT_EQ(tavo_webhooks::delivery_status(delivery("sent", kNow)), std::nullopt);
  EXPECT_EQ(tavo_webhooks::delivery_status(delivery(std::nullopt, kNow)), std::nullopt);
  EXPECT_EQ(tavo_webhooks::status_text(DeliveryStatus::failed), "failed");
}

TEST(WebhookRecords, EventsTextInTheFixedOrderEachOnce) {
  EXPECT_EQ(tavo_webhooks::events_to_text({WebhookEvent::ClientUpdated, WebhookEvent::TimeEntryCreated,
                                           WebhookEvent::ClientUpdated}),
            "time_entry_created,client_updated");
  EXPECT_EQ(tavo_webhooks::events_to_text({}), "");
  const auto read = tavo_core::events_from_text("time_entry_started, time_entry_started ,nothing");
  EXPECT_EQ(tavo_webhooks::events_to_text(read), "time_entry_started");
}

TEST(WebhookRecords, DueIsAnOldPendingOrARetryWhoseTimeHasCome) {
  struct Case {
    const char* name;
    WebhookDelivery delivery;
    std::chrono::nanoseconds grace;
    bool due;
  };
  const Case cases[] = {
      {"pending past the grace", delivery("pending", ago(121)), 120s, true},
      {"pending within the grace", delivery("pending", ago(90)), 120s, false},
      {"pending exactly at the grace", delivery("pending", ago(120)), 120s, false},
      {"pending without creation time", delivery("pending", std::nullopt), 0s, false},
      {"a negative grace counts as none", delivery("pending", ago(1)), -3600s, true},
      {"retrying, its time now", delivery("retrying", ago(500), kNow), 120s, true},
      {"retrying, its time later", delivery("retrying", ago(500), *kNow.plus_seconds(1)), 120s, false},
      {"retrying without a time", delivery("retrying", ago(500)), 120s, false},
      {"delivered", delivery("delivered", ago(500), ago(400)), 0s, false},
      {"failed", delivery("failed", ago(500), ago(400)), 0s, false},
      {"no status", delivery(std::nullopt, ago(500), ago(400)), 0s, false},
  };
  for (const auto& c : cases) EXPECT_EQ(tavo_webhooks::is_due(c.delivery, kNow, c.grace), c.due) << c.name;
}

TEST(WebhookRecords, APruneCutoffIsWholeDaysRoundedUpAndNoneAtOrAfterNow) {
  struct Case {
    const char* name;
    Instant cutoff;
    std::optional<std::int64_t> days;
  };
  const Case cases[] = {
      {"36 hours", ago(36 * 3600), 2},
      {"11 hours", ago(11 * 3600), 1},
      {"one second", ago(1), 1},
      {"exactly two days", ago(2 * 86400), 2},
      {"now", kNow, std::nullopt},
      {"in the future", *kNow.plus_seconds(3600), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tavo_webhooks::prune_days(kNow, c.cutoff), c.days) << c.name;
}

TEST(WebhookRecords, ErrorTexts) {
  EXPECT_EQ(WebhookError::not_found().text(), "Webhook not found");
  EXPECT_EQ(WebhookError::invalid_url().text(), "Invalid webhook URL");
  EXPECT_EQ(WebhookError::invalid_secret().text(), "Invalid webhook secret");
  EXPECT_EQ(WebhookError::storage("database is locked").text(), "database is locked");
  EXPECT_EQ(WebhookError::secret("keyring locked").text(), "keyring locked");
}

}  // namespace
