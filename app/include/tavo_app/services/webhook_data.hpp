#pragma once
// What the webhook bodies read of the application: the event data of a store write's change
// record, and the rows and amounts of the moment a body is built, over the application's store
// and billing defaults. Nothing is cached; any thread but the main one (the reads block).

#include <memory>

#include "tavo_app/services/billing.hpp"
#include "tavo_storage/records.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_webhooks/payload.hpp"

namespace tavo_app::services::webhooks_ipc {

// The change's row and previous values as the body's data; the client and project a record
// carries beside its row are left out (the body reads them itself). Copies; checks nothing.
tavo_webhooks::payload::WebhookData change_to_webhook_data(const tavo_storage::ChangeRecord::Content& change);

// Rows and amounts from the store. A failed read counts as not found, or as zero.
class StoreWebhookDataSource final : public tavo_webhooks::payload::WebhookDataSource {
 public:
  StoreWebhookDataSource(tavo_storage::Store store, std::shared_ptr<const SharedBillingDefaults> billing)
      : store_(std::move(store)), billing_(std::move(billing)) {}

  std::optional<tavo_core::Client> client(std::string_view id) const override;
  std::optional<tavo_core::Project> project(std::string_view id) const override;
  std::int32_t project_total_minutes(std::string_view project_id) const override;
  tavo_webhooks::payload::EntryBilling entry_billing(const tavo_core::TimeEntry& entry,
                                                     tavo_core::Instant at) const override;
  tavo_webhooks::payload::MonthTotals month_totals(tavo_core::Instant at) const override;

 private:
  tavo_storage::Store store_;
  std::shared_ptr<const SharedBillingDefaults> billing_;
};

}  // namespace tavo_app::services::webhooks_ipc
