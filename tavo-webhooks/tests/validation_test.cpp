#include "tavo_webhooks/validation.hpp"

#include <gtest/gtest.h>

namespace {

using tavo_core::WebhookEvent;
using tavo_webhooks::validate_webhook_input;

tavo_core::WebhookConfig named(std::string id, std::string name) {
  tavo_core::WebhookConfig config;
  config.id = std::move(id);
  config.name = std::move(name);
  return config;
}

TEST(WebhookValidation, TheFirstFailingCheckInOrder) {
  const std::vector<WebhookEvent> one = {WebhookEvent::TimeEntryStarted};
  const std::vector<tavo_core::WebhookConfig> existing = {named("a", "Zapier Ärger"), named("b", "other")};
  struct Case {
    const char* name;
    std::string hook_name;
    std::string url;
    std::vector<WebhookEvent> events;
    std::optional<std::string_view> id;
    const char* error;
  };
  const Case cases[] = {
      {"blank name", "  \t", "x", {}, std::nullopt, "Webhook name is required"},
      {"101 characters", std::string(100, 'a') + "ä", "", {}, std::nullopt,
       "Webhook name is too long (maximum 100 characters)"},
      {"100 characters pass the length", std::string(99, 'a') + "ä", " ", {}, std::nullopt, "Webhook URL is required"},
      {"no URL", "Hook", "", one, std::nullopt, "Webhook URL is required"},
      {"no URL at all", "Hook", "not a url", one, std::nullopt, "Invalid URL format"},
      {"http", "Hook", "http://hooks.example.com/", one, std::nullopt, "Webhook URL must use HTTPS"},
      {"user information", "Hook", "https://u:p@hooks.example.com/", one, std::nullopt, "Webhook URL must use HTTPS"},
      {"loopback", "Hook", "https://127.0.0.1/", one, std::nullopt, "Webhook URL must use HTTPS"},
      {"localhost", "Hook", "https://api.localhost/", one, std::nullopt, "Webhook URL must use HTTPS"},
      {"no events", "Hook", "https://hooks.example.com/", {}, std::nullopt, "Webhook events is required"},
      {"a name of another in any case", "zapier ärger", "https://hooks.example.com/", one, std::nullopt,
       "A webhook with this name already exists"},
      {"its own name", "ZAPIER ÄRGER", "https://hooks.example.com/", one, std::string_view("a"), nullptr},
      {"a fine webhook", "Hook", "HTTPS://hooks.example.com/in", one, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    const auto error = validate_webhook_input(c.hook_name, c.url, c.events, existing, c.id);
    if (c.error == nullptr) {
      EXPECT_FALSE(error) << c.name << ": " << error->text();
    } else {
      ASSERT_TRUE(error) << c.name;
      EXPECT_EQ(error->text(), c.error) << c.name;
    }
  }
}

}  // namespace
