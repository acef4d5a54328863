// The report command and the exports. Their handlers are not in this program yet.

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands::reports {

namespace {

using enum Executor;

constexpr CommandRow kRows[] = {
    {"export_csv", blocking, kNoWindow},
    {"export_report_csv", blocking, kMain},
    {"export_timesheet_pdf", blocking, kMain},
    {"get_report", blocking, kMain},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::reports
