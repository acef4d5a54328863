#include "tavo_storage/backup/macos/import_report.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tavo_storage::backup::macos {

namespace {

// A text in double quotes with quotes and backslashes escaped, as the struct form writes it.
std::string debug_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

template <class T, class Format>
std::string list_of(const std::vector<T>& items, Format&& format) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + format(items[i]);
  return out + "]";
}

std::string texts(const std::vector<std::string>& items) {
  return list_of(items, [](const std::string& s) { return debug_text(s); });
}

std::string model(const std::optional<coredata::CoreDataModel>& m) {
  return m ? std::string(coredata::model_name(*m)) : std::string("None");
}

}  // namespace

std::string CountCheck::text() const { return fmt::format("{} {} \u2260 {}", name, expected, actual); }

bool MacosImportReport::needs_attention() const {
  if (reassigned_ids > 0 || !dangling_refs.empty() || !lossy_values.empty() || !unknown_columns.empty() ||
      !unknown_tables.empty() || !unknown_entities.empty() || !missing_tables.empty() || !missing_columns.empty()) {
    return true;
  }
  return summary_check && std::any_of(summary_check->begin(), summary_check->end(),
                                      [](const CountCheck& c) { return !c.matches(); });
}

std::string MacosImportReport::log_form() const {
  const auto& r = reassigned;
  const std::string reassigned_form =
      fmt::format("ReassignedCounts {{ clients: {}, projects: {}, entries: {}, webhooks: {}, deliveries: {} }}",
                  r.clients, r.projects, r.entries, r.webhooks, r.deliveries);
  const std::string columns = list_of(unknown_columns, [](const coredata::UnknownColumn& c) {
    return fmt::format("UnknownColumn {{ table: {}, column: {}, non_null_rows: {} }}", debug_text(c.table), debug_text(c.column),
                       c.values);
  });
  const std::string tables = list_of(unknown_tables, [](const coredata::UnknownTable& t) {
    return fmt::format("UnknownTable {{ table: {}, rows: {} }}", debug_text(t.name), t.rows);
  });
  const std::string lossy = list_of(lossy_values, [](const LossyColumn& l) {
    return fmt::format("LossyColumn {{ table: {}, column: {}, rows: {} }}", debug_text(l.table), debug_text(l.column), l.rows);
  });
  const std::string checks = summary_check ? fmt::format("Some({})", debug_text(join_with_comma(*summary_check))) : "None";
  return fmt::format(
      "MacosImportReport {{ clients: {}, projects: {}, entries: {}, webhooks: {}, deliveries: {}, activity_samples: {}, "
      "reassigned_ids: {}, reassigned: {}, dangling_refs: {}, running_entries: {}, open_deliveries: {}, "
      "claimed_model: {}, detected_model: {}, unknown_columns: {}, unknown_tables: {}, unknown_entities: {}, "
      "missing_tables: {}, missing_columns: {}, lossy_values: {}, summary_check: {}, "
      "legacy_webhook_secrets: <{} redacted> }}",
      clients, projects, entries, webhooks, deliveries, activity_samples, reassigned_ids, reassigned_form,
      dangling_refs.size(), running_entries, open_deliveries, model(claimed_model), model(detected_model), columns,
      tables, texts(unknown_entities), texts(missing_tables), texts(missing_columns), lossy, checks,
      legacy_webhook_secrets.size());
}

std::vector<LegacyWebhookSecret> MacosImportReport::take_legacy_webhook_secrets() {
  std::vector<LegacyWebhookSecret> taken = std::move(legacy_webhook_secrets);
  legacy_webhook_secrets.clear();
  return taken;
}

std::vector<LossyColumn> lossy_columns(const LossyCounts& tally) {
  std::vector<LossyColumn> columns;
  for (const auto& [key, rows] : tally) {
    if (rows > 0) columns.push_back(LossyColumn{key.first, key.second, static_cast<std::uint64_t>(rows)});
  }
  return columns;
}

}  // namespace tavo_storage::backup::macos

namespace tavo_storage::backup {

std::string join_with_comma(const std::vector<macos::CountCheck>& checks) {
  std::string joined;
  for (const auto& check : checks) {
    if (!check.matches()) joined += (joined.empty() ? "" : ", ") + check.text();
  }
  return joined;
}

}  // namespace tavo_storage::backup
