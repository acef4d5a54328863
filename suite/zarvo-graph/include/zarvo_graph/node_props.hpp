#pragma once
// The key names of the properties of invoice and call nodes (their propsJSON objects), in the
// records' declared order. Keys match byte for byte; any other key is unknown and skipped.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zarvo_graph {

struct InvoiceProps {
  static constexpr std::array<std::string_view, 10> kKeys = {
      "number", "state", "netCents", "grossCents", "currencyCode", "orgId", "engagementId", "issueDate",
      "deliveryStart", "deliveryEnd"};
  // The field's position, or nothing for a key no field has.
  static std::optional<std::size_t> field_for_key(std::string_view key);
};

struct CallProps {
  static constexpr std::array<std::string_view, 7> kKeys = {"title",  "start",        "end",         "durationSeconds",
                                                            "roomId", "engagementId", "participants"};
  static std::optional<std::size_t> field_for_key(std::string_view key);
};

}  // namespace zarvo_graph
