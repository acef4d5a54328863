#include "tavo_app/persisted/deferred_idle.hpp"

namespace tavo_app::state {

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<Instant> idle_start_for(const DeferredIdleRecovery& deferred, std::string_view entry_id) {
  for (const auto& id : deferred.entry_ids) {
    if (equals_ignore_ascii_case(id, entry_id)) return deferred.idle_start;
  }
  return std::nullopt;
}

}  // namespace tavo_app::state
