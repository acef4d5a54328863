#include "tavo_storage/report_store.hpp"

namespace tavo_storage {

StoreResult<std::vector<tavo_core::TimeEntry>> StoreReportSource::entries_between(tavo_core::Instant from,
                                                                       tavo_core::Instant to) const {
  return store_.entries_between(from, to);
}

StoreResult<std::vector<tavo_core::TimeEntry>> StoreReportSource::list_entries() const { return store_.list_entries(); }

StoreResult<std::vector<tavo_core::Project>> StoreReportSource::list_projects() const { return store_.list_projects(); }

StoreResult<std::vector<tavo_core::TimeEntry>> StoreReportSource::project_entries(const std::string& project_id,
                                                                       std::optional<tavo_core::Instant> since) const {
  return store_.project_entries(project_id, since);
}

}  // namespace tavo_storage
