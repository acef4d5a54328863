#include "commands/report_cache.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tavo_app/services/billing.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/report_store.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::commands::reports {

namespace {

namespace calc = tavo_core::calc;
namespace rp = tavo_core::calc::report_periods;

// Everything the kept inputs were read for.
struct Key {
  const state::AppState* state = nullptr;
  std::optional<std::filesystem::path> store_path;
  tavo_storage::ContentVersion version;
  rp::DateRange range;
  std::optional<rp::DateRange> compare;
  std::string client;  // lower-cased; empty for every client
  const date::time_zone* zone = nullptr;
  std::uint8_t first_weekday = 1;
  services::BillingDefaults billing;
  std::int32_t year = 0;  // the local year of the instant (what counts as invoiced this year)
  friend bool operator==(const Key&, const Key&) = default;
};

struct Kept {
  Key key;
  std::shared_ptr<const calc::earnings::EarningsContext> context;  // the inputs point into it
  calc::report::TalliedReportInputs inputs;
};

std::mutex kept_mutex;
std::optional<Kept> kept;

}  // namespace

tavo_storage::StoreResult<calc::report::ReportData> kept_or_fresh_report(
    const state::AppState& state, const rp::ReportQuery& query, const rp::DateRange& range,
    const calc::calendar::Calendar& calendar, tavo_core::Instant now, const calc::Translate& translate,
    const calc::report::BudgetRowMaker& budget_rows) {
  const tavo_storage::Store& store = state.store();
  // Taken before the reads: what they return is of this version or newer, never older.
  const auto version = store.content_version();
  const auto running = store.running_entries();
  const bool keepable = version.has_value() && running.has_value() && running->empty();
  Key key{&state,
          store.path(),
          version ? *version : tavo_storage::ContentVersion{},
          range,
          rp::inputs::comparison_range(query, calendar, now),
          tavo_core::unicode::ascii_lower(query.client_id.value_or("")),
          calendar.zone,
          calendar.first_weekday,
          state.services().billing->read(),
          calc::calendar::to_local(calendar, now).date.year()};

  if (keepable) {
    std::lock_guard lock(kept_mutex);
    if (kept && kept->key == key) {
      calc::report::BillableTally tally(*kept->context, calendar, now);
      for (const auto& item : kept->inputs.billable_items) {
        if (auto again = tally.again(item)) tally.add(*again);
      }
      kept->inputs.billable = std::move(tally).finish();
      return calc::report::build_report(query, range, kept->inputs, *kept->context, calendar, translate, budget_rows,
                                        now);
    }
  }

  TAVO_ASSIGN_OR_RETURN(auto loaded, services::load_earnings_context(store, *state.services().billing));
  auto context = std::make_shared<const calc::earnings::EarningsContext>(std::move(loaded));
  TAVO_ASSIGN_OR_RETURN(auto inputs, tavo_storage::read_report_inputs(store, query, range, calendar, now, *context,
                                                                         state.services().report_rows.get()));
  auto report = calc::report::build_report(query, range, inputs, *context, calendar, translate, budget_rows, now);
  // Kept only when the defaults the context was loaded with are still those of the key.
  if (keepable && state.services().billing->read() == key.billing) {
    std::lock_guard lock(kept_mutex);
    kept = Kept{std::move(key), std::move(context), std::move(inputs)};
  }
  return report;
}

void forget_kept_report() {
  std::lock_guard lock(kept_mutex);
  kept.reset();
}

}  // namespace tavo_app::commands::reports
