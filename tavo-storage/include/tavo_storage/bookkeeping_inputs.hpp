#pragma once
// Inputs of the store's bookkeeping writes, which never reach the suite: saved entry filters,
// changes of a webhook configuration, and the AI sessions that wait for the day review.

#include <cstdint>
#include <optional>
#include <string>

#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"

namespace tavo_storage {

// A filter of the entries view as the command decodes it.
struct SavedFilterInput {
  std::string name;
  std::string chip;
  std::string query;
  // Empty counts as none.
  std::optional<std::string> client_id;
  std::string period;
};

// The editable fields of an existing webhook configuration.
struct WebhookInput {
  std::string name;
  std::string url;
  // Event names separated by commas.
  std::string events;
  bool is_active = true;
  std::int32_t retry_attempts = 3;
  // Milliseconds.
  std::int32_t timeout = 30000;
};

// An AI session entry waiting for review, with how long the session was really active.
struct OpenAiReview {
  std::string entry_id;
  std::optional<tavo_core::Instant> active_end;
  std::int64_t active_minutes = 0;
  std::int64_t wallclock_minutes = 0;
};

// A stored open review of a day with its time entry.
struct OpenAiReviewOfDay {
  tavo_core::TimeEntry entry;
  std::optional<tavo_core::Instant> active_end;
  std::int64_t active_minutes = 0;
  std::int64_t wallclock_minutes = 0;
};

}  // namespace tavo_storage
