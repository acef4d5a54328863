#pragma once
// The events a webhook can subscribe to, and the test of a webhook's stored events list.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavo_core {

struct WebhookEvent {
  // The order is fixed: the value is the index into the table of names.
  enum Value : std::uint8_t {
    TimeEntryCreated = 0,
    TimeEntryUpdated = 1,
    TimeEntryDeleted = 2,
    TimeEntryStarted = 3,
    TimeEntryStopped = 4,
    ProjectCreated = 5,
    ProjectUpdated = 6,
    ClientCreated = 7,
    ClientUpdated = 8,
  };
  static constexpr std::size_t kCount = 9;

  constexpr WebhookEvent(Value v) : value(v) {}  // NOLINT: events are written as their values

  // The event whose name equals the text without its surrounding white space (case matters).
  static std::optional<WebhookEvent> parse(std::string_view text);
  // Its name, for example "time_entry_started".
  std::string_view name() const;

  Value value;
  friend bool operator==(WebhookEvent, WebhookEvent) = default;
};

// The events a stored events list names: comma-separated names, each trimmed; pieces that
// name no event are dropped; each event once, in the fixed order. No list gives none.
std::vector<WebhookEvent> events_from_text(std::optional<std::string_view> events);

// Whether the stored events list names the event. No list, or an empty one, subscribes to
// nothing.
bool webhook_subscribes_to(std::optional<std::string_view> events, WebhookEvent event);

}  // namespace tavo_core
