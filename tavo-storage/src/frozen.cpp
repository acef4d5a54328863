#include "tavo_storage/frozen.hpp"

#include "entry_tx.hpp"
#include "ops/rows.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/store.hpp"
#include "tx_support.hpp"

namespace tavo_storage::frozen {

namespace {

namespace sqlite = zarvo_graph::sqlite;
namespace earnings = tavo_core::calc::earnings;

constexpr std::string_view kLogTarget = "tavo_storage::frozen";

TxResult<std::int64_t> backfill_frozen_earnings_tx(const Store& store, const SuiteContainer& container,
                                                   const earnings::RoundingRule& default_rule, tavo_core::Instant now) {
  return db::guarded_write(container, store, [&](sqlite::Connection& db) -> StoreResult<std::int64_t> {
    TAVO_ASSIGN_OR_RETURN(auto entries,
                          tx::query_entries(db,
                                            " FROM time_entry WHERE zg_invoice_ref IS NOT NULL AND zg_invoice_ref != "
                                            "'' AND frozen_earnings IS NULL"));
    TAVO_ASSIGN_OR_RETURN(auto related, ops::entries_with_relations(db, entries));
    std::int64_t frozen = 0;
    for (auto& item : related) {
      std::vector<tavo_core::Client> clients;
      std::vector<tavo_core::Project> projects;
      if (item.client) clients.push_back(*item.client);
      if (item.project) projects.push_back(*item.project);
      const earnings::EarningsContext context(std::move(clients), std::move(projects), std::string(), default_rule);
      item.entry.frozen_earnings = context.entry_earnings(item.entry, now);
      TAVO_TRY(ops::write_entry(db, item.entry));
      ++frozen;
    }
    return frozen;
  });
}

}  // namespace

StoreResult<std::int64_t> backfill_frozen_earnings(const Store& store, tavo_core::Instant now,
                                                   const earnings::RoundingRule& default_rule) {
  auto frozen = db::deliver(store, backfill_frozen_earnings_tx(store, store.suite_container(), default_rule, now),
                            {ChangeArea::TimeEntries});
  if (!frozen) {
    tavo_core::log::error(kLogTarget, "FrozenEarnings-Backfill fehlgeschlagen: {}", frozen.error().message());
    return frozen;
  }
  if (*frozen > 0) tavo_core::log::info(kLogTarget, "FrozenEarnings-Backfill: {} Einträge eingefroren", *frozen);
  return frozen;
}

}  // namespace tavo_storage::frozen
