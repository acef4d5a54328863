#include "zarvo_mcp/suite_intent/param_order.hpp"

#include <array>

namespace zarvo_mcp::suite_intent {

std::uint32_t param_rank(std::string_view name) {
  static constexpr std::array<std::string_view, 13> kKnown = {
      "projectId", "projectName", "clientName", "name",     "day",        "duration", "start",
      "end",       "description", "mode",       "billable", "hourlyRate", "notes"};
  for (std::uint32_t i = 0; i < kKnown.size(); ++i)
    if (kKnown[i] == name) return i;
  return 100;
}

bool param_sorts_before(std::string_view a, std::string_view b) {
  const auto rank_a = param_rank(a);
  const auto rank_b = param_rank(b);
  if (rank_a != rank_b) return rank_a < rank_b;
  // string_view compares like memcmp: unsigned bytes, a prefix before what it begins.
  return a < b;
}

}  // namespace zarvo_mcp::suite_intent
