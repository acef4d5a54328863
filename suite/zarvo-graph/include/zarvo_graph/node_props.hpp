#pragma once
// The records kept in node properties (a node's propsJSON), and the key names of the invoice
// and call records in their declared order. Keys match byte for byte; any other key is unknown
// and skipped.

#include <array>
#include <cstddef>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo_graph {

// The properties of a task or decision node.
struct TaskProps {
  std::string text;
  bool done = false;
  bool archived = false;
  std::optional<std::string> assignee;
  std::optional<std::string> source_quote;
  std::optional<std::string> meeting_urn;
  std::optional<std::int64_t> transcript_offset_ms;

  // Decodes a properties text strictly (see NodeRecord::task_props); nothing when it does not
  // decode, also when "text" is missing.
  static std::optional<TaskProps> decode(std::string_view props_json);
};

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
