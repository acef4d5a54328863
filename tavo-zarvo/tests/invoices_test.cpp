#include "tavo_zarvo/sync/invoices.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sync_fixture.hpp"
#include "tavo_zarvo/sync/service.hpp"

namespace tavo_zarvo::testing {
namespace {

constexpr const char* kInvoiceA = "zarvo:ranvo/invoice/a";
constexpr const char* kInvoiceB = "zarvo:ranvo/invoice/b";

class InvoicesTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    sync = sync::start(container(), local, pricing);
    add_acme_site();
    add_invoice_entries(kInvoiceB);
  }
  void TearDown() override { sync::stop(*sync); }

  static zarvo_graph::EventRecord event(const std::string& type, const std::string& payload,
                                        const std::string& urn = kInvoiceA) {
    return {1, type, *zarvo_graph::SuiteUrn::parse(urn), payload, zarvo_graph::SuiteApp::Ranvo,
            tavo_testing::utc(2025, 3, 5, 9, 0)};
  }
  std::string entries() {
    return local_text("SELECT group_concat(id || '|' || ifnull(zg_invoice_ref, '-') || '|' || "
                      "ifnull(frozen_earnings, '-'), ';') FROM (SELECT * FROM time_entry ORDER BY id)");
  }

  std::shared_ptr<sync::SuiteSync> sync;
};

const std::string kIssueA = std::string("{\"invoiceURN\":\"") + kInvoiceA +
                            "\",\"entryURNs\":[\"zarvo:tavo/timeentry/e1\",\"zarvo:tavo/timeentry/e1\","
                            "\"zarvo:tavo/timeentry/e2\",\"zarvo:pelu/meeting/m1\",\"zarvo:tavo/timeentry/gone\"]}";

TEST_F(InvoicesTest, AnIssuedInvoiceLocksEachListedEntryOnceAtItsEarnings) {
  ASSERT_TRUE(sync::invoices::handle_invoice_issued(*sync, event("invoice.issued", kIssueA)));
  EXPECT_EQ(entries(), "e1|zarvo:ranvo/invoice/a|120.0;e2|zarvo:ranvo/invoice/a|0.0;e3|zarvo:ranvo/invoice/b|99.5");
  const auto stamped = local_text("SELECT updated_at FROM time_entry WHERE id = 'e1'");
  ASSERT_TRUE(sync::invoices::handle_invoice_issued(*sync, event("invoice.issued", kIssueA)));
  EXPECT_EQ(local_text("SELECT updated_at FROM time_entry WHERE id = 'e1'"), stamped);
  // The store now keeps the entry read-only.
  auto edited = store().update_entry("e1", {}, false, tavo_testing::utc(2025, 3, 5, 10, 0));
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error().message(), "Invoiced — read-only");
}

TEST_F(InvoicesTest, AnInvoiceTakesOverAnEntryOfAnotherAndKeepsItsFrozenAmount) {
  const std::string payload = std::string("{\"invoiceURN\":\"") + kInvoiceA + "\",\"entryURNs\":[\"zarvo:tavo/timeentry/e3\"]}";
  ASSERT_TRUE(sync::invoices::handle_invoice_issued(*sync, event("invoice.issued", payload)));
  EXPECT_EQ(local_text("SELECT zg_invoice_ref || '|' || frozen_earnings FROM time_entry WHERE id = 'e3'"),
            "zarvo:ranvo/invoice/a|99.5");
}

TEST_F(InvoicesTest, CancellingUnlocksOnlyTheEntriesThatInvoiceLocked) {
  ASSERT_TRUE(sync::invoices::handle_invoice_issued(*sync, event("invoice.issued", kIssueA)));
  const std::string cancel = std::string("{\"invoiceURN\":\"") + kInvoiceA +
                             "\",\"entryURNs\":[\"zarvo:tavo/timeentry/e1\",\"zarvo:tavo/timeentry/e2\","
                             "\"zarvo:tavo/timeentry/e3\"]}";
  ASSERT_TRUE(sync::invoices::handle_invoice_canceled(*sync, event("invoice.canceled", cancel)));
  EXPECT_EQ(entries(), "e1|-|-;e2|-|-;e3|zarvo:ranvo/invoice/b|99.5");
  // Without "invoiceURN" the event's own URN names the invoice.
  ASSERT_TRUE(sync::invoices::handle_invoice_canceled(
      *sync, event("invoice.canceled", "{\"entryURNs\":[\"zarvo:tavo/timeentry/e3\"]}", kInvoiceB)));
  EXPECT_EQ(entries(), "e1|-|-;e2|-|-;e3|-|-");
}

TEST_F(InvoicesTest, UnreadableListsAndMissingInvoiceUrnsChangeNothing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"invoice.issued", "{\"entryURNs\":[\"zarvo:tavo/timeentry/e1\"]}"},
      {"invoice.issued", std::string("{\"invoiceURN\":\"") + kInvoiceA + "\",\"entryURNs\":[\"zarvo:tavo/timeentry/e1\",7]}"},
      {"invoice.issued", "not json"},
      {"invoice.canceled", "[]"},
  };
  const auto before = entries();
  for (const auto& [type, payload] : cases) {
    auto handled = type == "invoice.issued" ? sync::invoices::handle_invoice_issued(*sync, event(type, payload))
                                            : sync::invoices::handle_invoice_canceled(*sync, event(type, payload));
    ASSERT_TRUE(handled) << payload;
    EXPECT_EQ(entries(), before) << payload;
  }
}

}  // namespace
}  // namespace tavo_zarvo::testing
