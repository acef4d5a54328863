// Store methods of the activity samples: which application was in front at an instant.

#include <fmt/format.h>

#include "bookkeeping_tx.hpp"
#include "row_queries.hpp"
#include "rows.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_storage {

namespace {

constexpr std::int64_t kSampleRetentionSeconds = 2'592'000;  // 30 days
const std::set<ChangeArea> kSamples = {ChangeArea::ActivitySamples};

}  // namespace

StoreResult<tavo_core::ActivitySample> Store::insert_activity_sample(std::optional<std::string> app_bundle_id,
                                                                     std::optional<std::string> app_name,
                                                                     std::optional<std::string> window_title,
                                                                     tavo_core::Instant at) const {
  tavo_core::ActivitySample sample;
  sample.app_bundle_id = std::move(app_bundle_id);
  sample.app_name = std::move(app_name);
  sample.window_title = std::move(window_title);
  sample.timestamp = at;
  return db::deliver(*this, insert_activity_sample_tx(*this, sample), kSamples);
}

StoreResult<std::vector<tavo_core::ActivitySample>> Store::activity_samples_between(tavo_core::Instant from,
                                                                                    tavo_core::Instant to) const {
  auto connection = lock_connection();
  return tx::query_rows(*connection,
                        fmt::format("SELECT {} FROM activity_sample WHERE timestamp >= ?1 AND timestamp < ?2 ORDER BY "
                                    "timestamp ASC",
                                    rows::ACTIVITY_SAMPLE_COLUMNS),
                        rows::map_activity_sample_row, tavo_core::format_db_timestamp(from),
                        tavo_core::format_db_timestamp(to));
}

StoreResult<std::int64_t> Store::prune_activity_samples(tavo_core::Instant now) const {
  const tavo_core::Instant cutoff = now.plus_seconds(-kSampleRetentionSeconds).value_or(now);
  return db::deliver(*this, prune_activity_samples_tx(*this, cutoff), kSamples);
}

}  // namespace tavo_storage
