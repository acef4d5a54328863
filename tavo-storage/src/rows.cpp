#include "rows.hpp"

#include <limits>
#include <utility>

#include "columns.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"

namespace tavo_storage::rows {

namespace sqlite = zarvo_graph::sqlite;

namespace {

constexpr std::string_view kLogTarget = "tavo_storage::rows";

// Reads the columns of one row in order and remembers the first failure; the values read after
// a failure are defaults and are thrown away with the record.
class RowReader {
 public:
  explicit RowReader(const sqlite::Statement& row) : row_(row) {}

  std::string text() { return take(columns::text(row_, next_++), std::string()); }
  std::optional<std::string> optional_text() { return take(columns::optional_text(row_, next_++), std::optional<std::string>()); }
  bool boolean() { return take(columns::boolean(row_, next_++), false); }
  std::int32_t int32() { return take(columns::int32(row_, next_++), std::int32_t{0}); }
  std::int64_t int64() { return take(columns::int64(row_, next_++), std::int64_t{0}); }
  std::optional<std::int32_t> optional_int32() {
    return take(columns::optional_int32(row_, next_++), std::optional<std::int32_t>());
  }
  double real() { return take(columns::real(row_, next_++), 0.0); }
  std::optional<double> optional_real() { return take(columns::optional_real(row_, next_++), std::optional<double>()); }

  // A time stamp; a text that does not parse is kept under the column's name.
  std::optional<tavo_core::Instant> timestamp(std::string_view name, tavo_core::KeptValues* kept) {
    const int column = next_++;
    // Read in place: a row holds several time stamps, and nearly all of them parse.
    auto text = columns::optional_text_view(row_, column);
    if (!text) return fail(std::move(text).error()), std::nullopt;
    if (!*text) return std::nullopt;
    auto instant = tavo_core::parse_db_timestamp(**text);
    if (!instant && kept) (*kept)[std::string(name)] = std::string(**text);
    return instant;
  }

  // The duration of a time entry: a whole number outside 32 bits is kept and reads as absent,
  // so one such row does not fail a whole list.
  std::optional<std::int32_t> duration(const std::string& entry_id, tavo_core::KeptValues& kept) {
    const int column = next_++;
    auto value = columns::int64(row_, column);
    if (!value) return fail(std::move(value).error()), std::nullopt;
    if (*value >= std::numeric_limits<std::int32_t>::min() && *value <= std::numeric_limits<std::int32_t>::max()) {
      return static_cast<std::int32_t>(*value);
    }
    tavo_core::log::warn(kLogTarget, "tavo-storage: time entry {} has a duration of {} minutes, outside the 32-bit range; read as absent",
                         entry_id, *value);
    kept["duration"] = *value;
    return std::nullopt;
  }

  template <class T>
  sqlite::Result<T> finish(T&& record) {
    if (error_) return tavo_core::err(std::move(*error_));
    return std::move(record);
  }

 private:
  template <class T>
  T take(sqlite::Result<T> result, T fallback) {
    if (result) return std::move(*result);
    fail(std::move(result).error());
    return fallback;
  }
  void fail(sqlite::SqliteError e) {
    if (!error_) error_ = std::move(e);
  }

  const sqlite::Statement& row_;
  int next_ = 0;
  std::optional<sqlite::SqliteError> error_;
};

}  // namespace

sqlite::Result<std::optional<tavo_core::Instant>> read_timestamp_column(const sqlite::Statement& row, int column) {
  TAVO_ASSIGN_OR_RETURN(auto text, columns::optional_text(row, column));
  if (!text) return std::optional<tavo_core::Instant>();
  return tavo_core::parse_db_timestamp(*text);
}

sqlite::Result<tavo_core::Client> map_client_row(const sqlite::Statement& row) {
  RowReader r(row);
  tavo_core::Client c;
  c.id = r.text();
  c.name = r.optional_text();
  c.color = r.optional_text();
  c.currency_code = r.optional_text();
  c.hourly_rate = r.real();
  c.is_active = r.boolean();
  c.zg_org_id = r.optional_text();
  c.rounding_increment_minutes = r.int32();
  c.rounding_mode = r.optional_text();
  c.created_at = r.timestamp("created_at", &c.kept);
  c.updated_at = r.timestamp("updated_at", &c.kept);
  return r.finish(std::move(c));
}

sqlite::Result<tavo_core::Project> map_project_row(const sqlite::Statement& row) {
  RowReader r(row);
  tavo_core::Project p;
  p.id = r.text();
  p.client_id = r.optional_text().value_or(std::string());
  p.name = r.optional_text();
  p.project_description = r.optional_text();
  p.hourly_rate = r.real();
  p.billable_default = r.boolean();
  p.is_active = r.boolean();
  p.zg_engagement_id = r.optional_text();
  p.rounding_increment_minutes = r.int32();
  p.rounding_mode = r.optional_text();
  p.budget_type = r.optional_text();
  p.budget_amount = r.real();
  p.budget_period = r.optional_text();
  p.created_at = r.timestamp("created_at", &p.kept);
  p.updated_at = r.timestamp("updated_at", &p.kept);
  return r.finish(std::move(p));
}

sqlite::Result<tavo_core::TimeEntry> map_entry_row(const sqlite::Statement& row) {
  RowReader r(row);
  tavo_core::TimeEntry e;
  e.id = r.text();
  e.client_id = r.optional_text();
  e.project_id = r.optional_text();
  e.entry_description = r.optional_text();
  e.notes = r.optional_text();
  e.start_time = r.timestamp("start_time", &e.kept);
  e.end_time = r.timestamp("end_time", &e.kept);
  e.duration = r.duration(e.id, e.kept);
  e.is_running = r.boolean();
  e.is_manual = r.boolean();
  e.billable = r.boolean();
  e.zg_invoice_ref = r.optional_text();
  e.frozen_earnings = r.optional_real();
  e.last_heartbeat = r.timestamp("last_heartbeat", &e.kept);
  e.created_at = r.timestamp("created_at", &e.kept);
  e.updated_at = r.timestamp("updated_at", &e.kept);
  return r.finish(std::move(e));
}

sqlite::Result<tavo_core::WebhookConfig> map_webhook_row(const sqlite::Statement& row) {
  RowReader r(row);
  tavo_core::WebhookConfig w;
  w.id = r.text();
  w.name = r.optional_text();
  w.url = r.optional_text();
  w.events = r.optional_text();
  w.is_active = r.boolean();
  w.retry_attempts = r.int32();
  w.timeout = r.int32();
  w.created_at = r.timestamp("created_at", &w.kept);
  w.updated_at = r.timestamp("updated_at", &w.kept);
  return r.finish(std::move(w));
}

sqlite::Result<tavo_core::WebhookDelivery> map_delivery_row(const sqlite::Statement& row) {
  RowReader r(row);
  tavo_core::WebhookDelivery d;
  d.id = r.text();
  d.webhook_id = r.optional_text();
  d.event = r.optional_text();
  d.payload = r.optional_text();
  d.response_body = r.optional_text();
  d.response_code = r.optional_int32();
  d.status = r.optional_text();
  d.attempts = r.int32();
  d.created_at = r.timestamp("created_at", &d.kept);
  d.last_attempt_at = r.timestamp("last_attempt_at", &d.kept);
  d.next_retry_at = r.timestamp("next_retry_at", &d.kept);
  return r.finish(std::move(d));
}

sqlite::Result<tavo_core::ActivitySample> map_activity_sample_row(const sqlite::Statement& row) {
  RowReader r(row);
  tavo_core::ActivitySample s;
  s.id = r.int64();
  s.app_bundle_id = r.optional_text();
  s.app_name = r.optional_text();
  s.timestamp = r.timestamp("timestamp", nullptr);
  s.window_title = r.optional_text();
  return r.finish(std::move(s));
}

}  // namespace tavo_storage::rows

namespace tavo_storage::saved_filters {

zarvo_graph::sqlite::Result<tavo_core::SavedFilterRow> map_saved_filter_row(const zarvo_graph::sqlite::Statement& row) {
  rows::RowReader r(row);
  tavo_core::SavedFilterRow f;
  f.id = r.text();
  f.name = r.text();
  f.chip = r.text();
  f.query = r.text();
  f.client_id = r.optional_text();
  f.period = r.text();
  f.created_at = r.timestamp("created_at", nullptr);
  f.updated_at = r.timestamp("updated_at", nullptr);
  return r.finish(std::move(f));
}

}  // namespace tavo_storage::saved_filters
