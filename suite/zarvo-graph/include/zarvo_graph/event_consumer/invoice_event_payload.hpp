#pragma once
// The details of the invoicing application's invoice.issued and invoice.canceled events.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo_graph::event_consumer {

struct InvoiceEventPayload {
  std::vector<std::string> entry_urns;  // the time entries the invoice lists, in order
  std::string invoice_urn;
  std::string number;
  std::string org_urn;
  std::int64_t gross_cents = 0;
  std::string currency_code;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> storno_number;

  // Never fails: text that is no JSON object gives every default, and so does each key that is
  // missing or of another JSON type. grossCents takes any number, truncated toward zero and held
  // to the signed 64-bit range; entryURNs is empty unless every element is a string.
  static InvoiceEventPayload parse(std::string_view payload_json);

  friend bool operator==(const InvoiceEventPayload&, const InvoiceEventPayload&) = default;
};

}  // namespace zarvo_graph::event_consumer
