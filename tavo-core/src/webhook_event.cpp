#include "tavo_core/webhook_event.hpp"

#include "tavo_core/unicode.hpp"

namespace tavo_core {
namespace {

constexpr std::array<std::string_view, WebhookEvent::kCount> kNames = {
    "time_entry_created", "time_entry_updated", "time_entry_deleted", "time_entry_started", "time_entry_stopped",
    "project_created",    "project_updated",    "client_created",     "client_updated",
};

}  // namespace

std::optional<WebhookEvent> WebhookEvent::parse(std::string_view text) {
  std::string_view name = unicode::trim(text);
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return WebhookEvent(static_cast<Value>(i));
  }
  return std::nullopt;
}

std::string_view WebhookEvent::name() const { return kNames[value]; }

bool webhook_subscribes_to(std::optional<std::string_view> events, WebhookEvent event) {
  if (!events) return false;
  std::string_view rest = *events;
  while (true) {
    std::size_t comma = rest.find(',');
    std::string_view entry = unicode::trim(rest.substr(0, comma));
    if (!entry.empty() && entry == event.name()) return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace tavo_core
