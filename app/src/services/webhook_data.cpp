#include "tavo_app/services/webhook_data.hpp"

#include "tavo_webhooks/month_range.hpp"

namespace tavo_app::services::webhooks_ipc {

namespace payload = tavo_webhooks::payload;

payload::WebhookData change_to_webhook_data(const tavo_storage::ChangeRecord::Content& change) {
  struct Convert {
    payload::WebhookData operator()(const tavo_storage::EntryWithRelations& c) const { return c.entry; }
    payload::WebhookData operator()(const tavo_core::Client& c) const { return c; }
    payload::WebhookData operator()(const tavo_storage::ClientUpdated& c) const {
      return payload::ClientUpdate{c.client, c.previous_name.value_or(""), c.previous_color.value_or(""),
                                   c.previous_hourly_rate};
    }
    payload::WebhookData operator()(const tavo_storage::ProjectWithClient& c) const { return c.project; }
    payload::WebhookData operator()(const tavo_storage::ProjectUpdated& c) const {
      return payload::ProjectUpdate{c.project, c.previous_name.value_or(""), c.previous_description.value_or(""),
                                    c.previous_hourly_rate};
    }
  };
  return std::visit(Convert{}, change);
}

std::optional<tavo_core::Client> StoreWebhookDataSource::client(std::string_view id) const {
  auto row = store_.get_client(id);
  return row ? std::move(*row) : std::nullopt;
}

std::optional<tavo_core::Project> StoreWebhookDataSource::project(std::string_view id) const {
  auto row = store_.get_project(id);
  return row ? std::move(*row) : std::nullopt;
}

std::int32_t StoreWebhookDataSource::project_total_minutes(std::string_view project_id) const {
  auto entries = store_.project_entries(project_id, std::nullopt);
  if (!entries) return 0;
  std::int64_t sum = 0;
  for (const auto& entry : *entries) sum += entry.duration.value_or(0);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
}

payload::EntryBilling StoreWebhookDataSource::entry_billing(const tavo_core::TimeEntry& entry, tavo_core::Instant at) const {
  auto client_row = entry.client_id ? client(*entry.client_id) : std::nullopt;
  auto project_row = entry.project_id ? project(*entry.project_id) : std::nullopt;
  const BillingDefaults defaults = read_billing_settings(*billing_);
  payload::EntryBilling billing;
  billing.currency = client_row && client_row->currency_code && !client_row->currency_code->empty()
                         ? *client_row->currency_code
                         : defaults.default_currency_code;
  const auto context = earnings_context_for(std::move(client_row), std::move(project_row), *billing_);
  billing.hourly_rate = context.entry_rate(entry);
  billing.billed_minutes = context.billed_minutes(entry, at);
  const double computed = static_cast<double>(billing.billed_minutes) / 60.0 * billing.hourly_rate;
  const bool frozen = tavo_core::is_invoiced(entry) && entry.frozen_earnings.has_value();
  billing.earnings = frozen ? *entry.frozen_earnings : computed;
  billing.billed_earnings = frozen ? *entry.frozen_earnings : entry.billable ? computed : 0;
  return billing;
}

payload::MonthTotals StoreWebhookDataSource::month_totals(tavo_core::Instant at) const {
  const auto range = payload::month_range(store_.time_zone(), at);
  if (!range) return {};
  auto entries = store_.entries_between(range->first, range->second);
  if (!entries) return {};
  auto context = load_earnings_context(store_, *billing_);
  if (!context) return {};
  std::int64_t minutes = 0;
  double earned = 0;
  for (const auto& entry : *entries) {
    minutes += entry.duration.value_or(0);
    earned += context->entry_earnings(entry, at);
  }
  return payload::MonthTotals{static_cast<double>(minutes) / 60.0, earned};
}

}  // namespace tavo_app::services::webhooks_ipc
