#pragma once
// The records kept in node properties (a node's propsJSON), and the key names of the invoice
// and call records in their declared order. Each decodes strictly: an object whose keys name
// fields byte for byte (any other key skipped with its value, a field named twice refused), or
// an array of the field values in order; values of exactly their field's JSON form, null only
// for optional fields, nothing but white space after the value.

#include <array>
#include <cstddef>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The properties of a meeting node; every field optional.
struct MeetingProps {
  std::optional<std::string> title;
  std::optional<std::string> start;
  std::optional<std::string> end;
  std::optional<std::int64_t> duration_seconds;
  std::optional<std::vector<std::string>> attendees;
  std::optional<std::string> engagement_id;

  static std::optional<MeetingProps> decode(std::string_view props_json);
};

// The properties of an invoice node; every field optional, amounts in cents.
struct InvoiceProps {
  std::optional<std::string> number;
  std::optional<std::string> state;
  std::optional<std::int64_t> net_cents;
  std::optional<std::int64_t> gross_cents;
  std::optional<std::string> currency_code;
  std::optional<std::string> org_id;
  std::optional<std::string> engagement_id;
  std::optional<std::string> issue_date;
  std::optional<std::string> delivery_start;
  std::optional<std::string> delivery_end;

  static std::optional<InvoiceProps> decode(std::string_view props_json);

  static constexpr std::array<std::string_view, 10> kKeys = {
      "number", "state", "netCents", "grossCents", "currencyCode", "orgId", "engagementId", "issueDate",
      "deliveryStart", "deliveryEnd"};
  // The field's position, or nothing for a key no field has.
  static std::optional<std::size_t> field_for_key(std::string_view key);
};

// The properties of a call node; every field optional.
struct CallProps {
  std::optional<std::string> title;
  std::optional<std::string> start;
  std::optional<std::string> end;
  std::optional<std::int64_t> duration_seconds;
  std::optional<std::string> room_id;
  std::optional<std::string> engagement_id;
  std::optional<std::vector<std::string>> participants;

  static std::optional<CallProps> decode(std::string_view props_json);

  static constexpr std::array<std::string_view, 7> kKeys = {"title",  "start",        "end",         "durationSeconds",
                                                            "roomId", "engagementId", "participants"};
  static std::optional<std::size_t> field_for_key(std::string_view key);
};

}  // namespace zarvo_graph
