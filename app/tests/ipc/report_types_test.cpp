// The report's TypeScript description names the keys the report's writer writes, in its order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "ipc/report_types.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_core/calc/report.hpp"

namespace {

namespace rep = tavo_core::calc::report;

// A report with every list holding one element and every optional record present, so each
// record's keys show up in the text.
rep::ReportData full_report() {
  rep::ReportData report;
  report.kpis.earnings_by_currency.push_back({"EUR", 10});
  report.previous_kpis = report.kpis;
  rep::ReportClientRow client;
  client.projects.push_back({});
  report.clients.push_back(client);
  report.timeline.buckets.push_back({});
  report.budgets.push_back({});
  report.open_items.totals_by_currency.push_back({"EUR", 1});
  report.open_items.aging = rep::AgingTotals{};
  report.invoiced_this_year.push_back({"EUR", 2});
  report.open_by_client.push_back({});
  return report;
}

std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(ReportTypes, EachRecordListsTheKeysTheWriterWritesInOrder) {
  const auto report = nlohmann::ordered_json::parse(tavo_app::ipc::result_text(full_report()));
  const std::map<std::string, nlohmann::ordered_json> written = {
      {"Report", report},
      {"CurrencyAmount", report["kpis"]["earningsByCurrency"][0]},
      {"ReportKpis", report["previousKpis"]},
      {"ReportClientRow", report["clients"][0]},
      {"ReportProjectRow", report["clients"][0]["projects"][0]},
      {"ReportTimeline", report["timeline"]},
      {"TimelineBucket", report["timeline"]["buckets"][0]},
      {"ReportBudgetRow", report["budgets"][0]},
      {"OpenItems", report["openItems"]},
      {"AgingTotals", report["openItems"]["aging"]},
      {"OpenClientRow", report["openByClient"][0]},
  };
  ASSERT_EQ(tavo_app::ipc::report_record_types().size(), written.size());
  for (const auto& record : tavo_app::ipc::report_record_types()) {
    const auto found = written.find(std::string(record.name));
    ASSERT_NE(found, written.end()) << record.name;
    std::vector<std::string> described;
    for (const auto& field : record.fields) described.emplace_back(field.key);
    EXPECT_EQ(described, keys_of(found->second)) << record.name;
  }
}

TEST(ReportTypes, InterfacesAreWrittenInTheirOrder) {
  const auto text = tavo_app::ipc::report_ts_interfaces();
  EXPECT_EQ(text.find("\nexport interface CurrencyAmount {\n  code: string;\n  amount: number;\n}\n"), 0u);
  EXPECT_LT(text.find("export interface ReportKpis {"), text.find("export interface Report {"));
}

}  // namespace
