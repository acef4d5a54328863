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

std::optional<std::string> text_of(detail::PropValue& value) {
  if (auto* s = std::get_if<std::string>(&value)) return std::move(*s);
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
  if (const auto* n = std::get_if<std::int64_t>(&v[6])) props.transcript_offset_ms = *n;
  return props;
}

std::optional<std::size_t> InvoiceProps::field_for_key(std::string_view key) { return position_of(kKeys, key); }
std::optional<std::size_t> CallProps::field_for_key(std::string_view key) { return position_of(kKeys, key); }

}  // namespace zarvo_graph
