#include "zarvo_graph/node_props.hpp"

#include <array>

#include "props_decoder.hpp"

namespace zarvo_graph {
namespace {

template <std::size_t N>
std::optional<std::size_t> position_of(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i)
    if (keys[i] == key) return i;
  return std::nullopt;
}

constexpr std::array<detail::PropField, 7> kTaskFields = {{
    {"text", detail::PropForm::Text, true},
    {"done", detail::PropForm::Flag},
    {"archived", detail::PropForm::Flag},
    {"assignee", detail::PropForm::OptionalText},
    {"sourceQuote", detail::PropForm::OptionalText},
    {"meetingURN", detail::PropForm::OptionalText},
    {"transcriptOffsetMs", detail::PropForm::OptionalInteger},
}};

constexpr std::array<detail::PropField, 6> kMeetingFields = {{
    {"title", detail::PropForm::OptionalText},
    {"start", detail::PropForm::OptionalText},
    {"end", detail::PropForm::OptionalText},
    {"durationSeconds", detail::PropForm::OptionalInteger},
    {"attendees", detail::PropForm::OptionalTextList},
    {"engagementId", detail::PropForm::OptionalText},
}};

// In the order of InvoiceProps::kKeys.
constexpr std::array<detail::PropField, 10> kInvoiceFields = {{
    {"number", detail::PropForm::OptionalText},
    {"state", detail::PropForm::OptionalText},
    {"netCents", detail::PropForm::OptionalInteger},
    {"grossCents", detail::PropForm::OptionalInteger},
    {"currencyCode", detail::PropForm::OptionalText},
    {"orgId", detail::PropForm::OptionalText},
    {"engagementId", detail::PropForm::OptionalText},
    {"issueDate", detail::PropForm::OptionalText},
    {"deliveryStart", detail::PropForm::OptionalText},
    {"deliveryEnd", detail::PropForm::OptionalText},
}};

// In the order of CallProps::kKeys.
constexpr std::array<detail::PropField, 7> kCallFields = {{
    {"title", detail::PropForm::OptionalText},
    {"start", detail::PropForm::OptionalText},
    {"end", detail::PropForm::OptionalText},
    {"durationSeconds", detail::PropForm::OptionalInteger},
    {"roomId", detail::PropForm::OptionalText},
    {"engagementId", detail::PropForm::OptionalText},
    {"participants", detail::PropForm::OptionalTextList},
}};

template <std::size_t N>
constexpr bool same_keys(const std::array<std::string_view, N>& keys, const std::array<detail::PropField, N>& fields) {
  for (std::size_t i = 0; i < N; ++i)
    if (keys[i] != fields[i].key) return false;
  return true;
}
static_assert(same_keys(InvoiceProps::kKeys, kInvoiceFields));
static_assert(same_keys(CallProps::kKeys, kCallFields));

std::optional<std::string> text_of(detail::PropValue& value) {
  if (auto* s = std::get_if<std::string>(&value)) return std::move(*s);
  return std::nullopt;
}

std::optional<std::int64_t> integer_of(const detail::PropValue& value) {
  if (const auto* n = std::get_if<std::int64_t>(&value)) return *n;
  return std::nullopt;
}

std::optional<std::vector<std::string>> list_of(detail::PropValue& value) {
  if (auto* list = std::get_if<std::vector<std::string>>(&value)) return std::move(*list);
  return std::nullopt;
}

}  // namespace

std::optional<TaskProps> TaskProps::decode(std::string_view props_json) {
  auto values = detail::decode_props(props_json, kTaskFields);
  if (!values) return std::nullopt;
  auto& v = *values;
  TaskProps props;
  props.text = std::get<std::string>(std::move(v[0]));
  props.done = std::get<bool>(v[1]);
  props.archived = std::get<bool>(v[2]);
  props.assignee = text_of(v[3]);
  props.source_quote = text_of(v[4]);
  props.meeting_urn = text_of(v[5]);
  props.transcript_offset_ms = integer_of(v[6]);
  return props;
}

std::optional<MeetingProps> MeetingProps::decode(std::string_view props_json) {
  auto values = detail::decode_props(props_json, kMeetingFields);
  if (!values) return std::nullopt;
  auto& v = *values;
  return MeetingProps{text_of(v[0]), text_of(v[1]), text_of(v[2]), integer_of(v[3]), list_of(v[4]), text_of(v[5])};
}

std::optional<InvoiceProps> InvoiceProps::decode(std::string_view props_json) {
  auto values = detail::decode_props(props_json, kInvoiceFields);
  if (!values) return std::nullopt;
  auto& v = *values;
  return InvoiceProps{text_of(v[0]), text_of(v[1]), integer_of(v[2]), integer_of(v[3]), text_of(v[4]),
                      text_of(v[5]), text_of(v[6]),    text_of(v[7]),    text_of(v[8]), text_of(v[9])};
}

std::optional<CallProps> CallProps::decode(std::string_view props_json) {
  auto values = detail::decode_props(props_json, kCallFields);
  if (!values) return std::nullopt;
  auto& v = *values;
  return CallProps{text_of(v[0]), text_of(v[1]), text_of(v[2]), integer_of(v[3]),
                   text_of(v[4]), text_of(v[5]), list_of(v[6])};
}

std::optional<std::size_t> InvoiceProps::field_for_key(std::string_view key) { return position_of(kKeys, key); }
std::optional<std::size_t> CallProps::field_for_key(std::string_view key) { return position_of(kKeys, key); }

}  // namespace zarvo_graph
