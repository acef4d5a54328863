#include "tavo_core/webhook_event.hpp"

#include <algorithm>

#include "tavo_core/enum_count.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_core {
namespace {

constexpr std::array<std::string_view, WebhookEvent::kCount> kNames = {
    "time_entry_created", "time_entry_updated", "time_entry_deleted", "time_entry_started", "time_entry_stopped",
    "project_created",    "project_updated",    "client_created",     "client_updated",
};
static_assert(one_entry_per_value<WebhookEvent::Value>(kNames));

}  // namespace

std::optional<WebhookEvent> WebhookEvent::parse(std::string_view text) {
  std::string_view name = unicode::trim(text);
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return WebhookEvent(static_cast<Value>(i));
  }
  return std::nullopt;
}

std::string_view WebhookEvent::name() const { return kNames[value]; }

std::vector<WebhookEvent> events_from_text(std::optional<std::string_view> events) {
  std::array<bool, WebhookEvent::kCount> named{};
  if (events) {
    std::string_view rest = *events;
    while (true) {
      const std::size_t comma = rest.find(',');
      if (auto event = WebhookEvent::parse(rest.substr(0, comma))) named[event->value] = true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  std::vector<WebhookEvent> out;
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (named[i]) out.emplace_back(static_cast<WebhookEvent::Value>(i));
  }
  return out;
}

bool webhook_subscribes_to(std::optional<std::string_view> events, WebhookEvent event) {
  const std::vector<WebhookEvent> named = events_from_text(events);
  return std::find(named.begin(), named.end(), event) != named.end();
}

}  // namespace tavo_core
