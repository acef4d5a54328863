#pragma once
// The report that `get_report` answers, as the page's TypeScript types. The report's records are
// written by the report calculation's own writer; this is their one description on the wire
// side, checked against that writer by the tests and printed by the wire types generator.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_fields.hpp"

namespace tavo_app::ipc {

// One record of the report: its interface name and its keys in the order they are written.
struct ReportRecordType {
  std::string_view name;
  std::vector<json_fields::TsField> fields;
};

// Every record of the report, the answer itself ("Report") last.
std::span<const ReportRecordType> report_record_types();

// Their interfaces, each preceded by a blank line.
std::string report_ts_interfaces();

}  // namespace tavo_app::ipc
