// Store methods of the day review's own lists: dismissed proposals per day and the AI sessions
// that wait for review. Their writes declare no change area, so no listener hears of them.

#include "bookkeeping_tx.hpp"
#include "columns.hpp"
#include "row_queries.hpp"
#include "rows.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_storage {

namespace {

namespace sqlite = zarvo_graph::sqlite;

struct OpenReviewRow {
  std::string entry_id;
  std::optional<tavo_core::Instant> active_end;
  std::int64_t active_minutes = 0;
  std::int64_t wallclock_minutes = 0;
};

sqlite::Result<OpenReviewRow> map_open_review_row(const sqlite::Statement& row) {
  OpenReviewRow out;
  TAVO_ASSIGN_OR_RETURN(out.entry_id, columns::text(row, 0));
  TAVO_ASSIGN_OR_RETURN(out.active_end, rows::read_timestamp_column(row, 1));
  TAVO_ASSIGN_OR_RETURN(out.active_minutes, columns::int64(row, 2));
  TAVO_ASSIGN_OR_RETURN(out.wallclock_minutes, columns::int64(row, 3));
  return out;
}

sqlite::Result<std::string> map_key_row(const sqlite::Statement& row) { return columns::text(row, 0); }

}  // namespace

StoreResult<std::set<std::string>> Store::dismissed_proposal_keys(std::string_view day) const {
  auto connection = lock_connection();
  TAVO_ASSIGN_OR_RETURN(auto keys,
                        tx::query_rows(*connection, "SELECT key FROM dismissed_proposal WHERE day = ?1", map_key_row, day));
  std::set<std::string> lowered;
  for (const auto& key : keys) lowered.insert(tavo_core::unicode::to_lower(key));
  return lowered;
}

StoreResult<std::vector<OpenAiReviewOfDay>> Store::open_ai_reviews_of_day(tavo_core::Instant day_start,
                                                                          tavo_core::Instant day_end) const {
  auto connection = lock_connection();
  TAVO_ASSIGN_OR_RETURN(
      auto reviews,
      tx::query_rows(*connection, "SELECT entry_id, active_end, active_minutes, wallclock_minutes FROM open_ai_review",
                     map_open_review_row));
  const std::string from = tavo_core::format_db_timestamp(day_start);
  const std::string to = tavo_core::format_db_timestamp(day_end);
  std::vector<OpenAiReviewOfDay> out;
  for (auto& review : reviews) {
    TAVO_ASSIGN_OR_RETURN(
        auto entries,
        tx::query_entries(*connection, " FROM time_entry WHERE id = ?1 AND start_time >= ?2 AND start_time < ?3",
                          review.entry_id, from, to));
    if (entries.empty()) continue;  // the entry is gone or starts on another day
    out.push_back(OpenAiReviewOfDay{std::move(entries.front()), review.active_end, review.active_minutes,
                                    review.wallclock_minutes});
  }
  return out;
}

StoreResult<bool> Store::set_day_proposal_dismissed(std::string_view day, std::string_view key, bool dismissed,
                                                    tavo_core::Instant now) const {
  return db::deliver(*this, dismiss_proposal_tx(*this, day, key, dismissed, now), {});
}

StoreStatus Store::upsert_open_ai_review(const OpenAiReview& review, tavo_core::Instant now) const {
  TAVO_TRY(db::deliver(*this, upsert_open_ai_review_tx(*this, review, now), {}));
  return tavo_core::ok;
}

StoreResult<bool> Store::delete_open_ai_review(std::string_view entry_id) const {
  return db::deliver(*this, delete_open_ai_review_tx(*this, entry_id), {});
}

}  // namespace tavo_storage
