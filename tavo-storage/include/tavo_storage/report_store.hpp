#pragma once
// The report's four store reads answered by the application store, so the report inputs
// can be gathered from the real database.

#include <optional>
#include <string>
#include <vector>

#include "tavo_core/calc/report_periods.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_storage {

class StoreReportSource final : public tavo_core::calc::report_periods::ReportStore<StoreError> {
 public:
  // Copies of a Store share one connection, so this holds no second one.
  explicit StoreReportSource(Store store) : store_(std::move(store)) {}

  StoreResult<std::vector<tavo_core::TimeEntry>> entries_between(tavo_core::Instant from, tavo_core::Instant to) const override;
  StoreResult<std::vector<tavo_core::TimeEntry>> list_entries() const override;
  StoreResult<std::vector<tavo_core::Project>> list_projects() const override;
  StoreResult<std::vector<tavo_core::TimeEntry>> project_entries(const std::string& project_id,
                                                      std::optional<tavo_core::Instant> since) const override;

 private:
  Store store_;
};

}  // namespace tavo_storage
