#include "zarvo_graph/event_consumer/invoice_event_payload.hpp"

#include <gtest/gtest.h>

namespace zarvo_graph::event_consumer {
namespace {

TEST(InvoiceEventPayload, MalformedTextGivesDefaults) {
  for (const char* text : {"{}", "not json", "[1]", "\"x\"", "{} x", "", "{\"grossCents\":1,}"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(InvoiceEventPayload::parse(text), InvoiceEventPayload{});
  }
}

TEST(InvoiceEventPayload, GrossCentsFromAnyNumber) {
  struct Case {
    const char* value;
    std::int64_t cents;
  };
  const Case cases[] = {
      {"129900", 129900}, {"1299.99", 1299}, {"-5.5", -5},       {"1e3", 1000},
      {"18446744073709551615", INT64_MAX},   {"-1e30", INT64_MIN}, {"1e30", INT64_MAX},
      {"\"129900\"", 0},  {"true", 0},       {"null", 0},        {"-9223372036854775808", INT64_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(InvoiceEventPayload::parse(std::string("{\"grossCents\":") + c.value + "}").gross_cents, c.cents);
  }
}

TEST(InvoiceEventPayload, TextsListsAndOptionalTexts) {
  const auto full = InvoiceEventPayload::parse(
      R"({"entryURNs":["zarvo:tavo/timeentry/a","zarvo:tavo/timeentry/b"],"invoiceURN":"zarvo:ranvo/invoice/i",)"
      R"("number":"R-1","orgURN":"zarvo:core/org/o","currencyCode":"EUR","idempotencyKey":"k","stornoNumber":"",)"
      R"("extra":{"x":1}})");
  EXPECT_EQ(full.entry_urns, (std::vector<std::string>{"zarvo:tavo/timeentry/a", "zarvo:tavo/timeentry/b"}));
  EXPECT_EQ(full.invoice_urn, "zarvo:ranvo/invoice/i");
  EXPECT_EQ(full.number, "R-1");
  EXPECT_EQ(full.org_urn, "zarvo:core/org/o");
  EXPECT_EQ(full.currency_code, "EUR");
  EXPECT_EQ(full.idempotency_key, "k");
  EXPECT_EQ(full.storno_number, "");
  const auto odd = InvoiceEventPayload::parse(
      R"({"entryURNs":["a",1],"invoiceURN":5,"stornoNumber":null,"idempotencyKey":7})");
  EXPECT_TRUE(odd.entry_urns.empty());
  EXPECT_EQ(odd.invoice_urn, "");
  EXPECT_FALSE(odd.storno_number);
  EXPECT_FALSE(odd.idempotency_key);
  EXPECT_TRUE(InvoiceEventPayload::parse(R"({"entryURNs":"a"})").entry_urns.empty());
  EXPECT_TRUE(InvoiceEventPayload::parse(R"({"entryURNs":[]})").entry_urns.empty());
}

}  // namespace
}  // namespace zarvo_graph::event_consumer
