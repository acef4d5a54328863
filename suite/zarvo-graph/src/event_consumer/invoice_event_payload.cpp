#include "zarvo_graph/event_consumer/invoice_event_payload.hpp"

#include <cmath>
#include <limits>

#include "tavo_core/json_reader.hpp"

namespace zarvo_graph::event_consumer {
namespace {

using Tree = tavo_core::json_reader::Tree;

const Tree* member(const Tree& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string text_or_empty(const Tree& object, const char* key) {
  const Tree* value = member(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::string> optional_text(const Tree& object, const char* key) {
  const Tree* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::int64_t cents(const Tree* value) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  if (!value) return 0;
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(n);
  }
  if (value->is_number_float()) {
    const double d = std::trunc(value->get<double>());
    if (d >= 9223372036854775807.0) return kMax;
    if (d <= -9223372036854775808.0) return kMin;
    return static_cast<std::int64_t>(d);
  }
  return 0;
}

std::vector<std::string> strings(const Tree* value) {
  if (!value || !value->is_array()) return {};
  std::vector<std::string> out;
  for (const Tree& item : *value) {
    if (!item.is_string()) return {};
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

InvoiceEventPayload InvoiceEventPayload::parse(std::string_view payload_json) {
  InvoiceEventPayload payload;
  const auto tree = tavo_core::json_reader::read(payload_json);
  if (!tree || !tree->is_object()) return payload;
  payload.entry_urns = strings(member(*tree, "entryURNs"));
  payload.invoice_urn = text_or_empty(*tree, "invoiceURN");
  payload.number = text_or_empty(*tree, "number");
  payload.org_urn = text_or_empty(*tree, "orgURN");
  payload.gross_cents = cents(member(*tree, "grossCents"));
  payload.currency_code = text_or_empty(*tree, "currencyCode");
  payload.idempotency_key = optional_text(*tree, "idempotencyKey");
  payload.storno_number = optional_text(*tree, "stornoNumber");
  return payload;
}

}  // namespace zarvo_graph::event_consumer
