#pragma once
// The handlers of the report command and the three exports. The dispatcher runs them on the
// blocking pool, never on the GTK main thread: they read the store and the exports wait for
// the save dialog, which the dialog host shows on the main thread. Each gives its value or
// the one text the call is rejected with.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_core/calc/report.hpp"
#include "tavo_core/calc/report_periods.hpp"
#include "tavo_core/locale.hpp"
#include "tavo_core/result.hpp"
#include "tavo_core/time.hpp"
#include "tavo_reports/pdf.hpp"
#include "tavo_reports/save_dialog.hpp"
#include "tavo_reports/text.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::commands::reports {

inline constexpr std::string_view kLogTarget = "tavo_app::commands::reports";

template <class T>
using CommandResult = tavo_core::Result<T, std::string>;

using tavo_core::calc::report_periods::Period;
using tavo_core::calc::report_periods::ReportQuery;
using tavo_reports::save_dialog::ExportDialogHost;

// Everything the reports page shows for the query, at the state's clock; a store error is
// the translated store text.
CommandResult<tavo_core::calc::report::ReportData> get_report(const state::AppState& state, const ReportQuery& query);

// The entries of the period preset as CSV, offered from the tray panel.
CommandResult<ipc::SavedPath> export_csv(const state::AppState& state, ExportDialogHost& dialogs, Period period);
// The entries of the report query (its client only, when it names one) as CSV, from the
// main window.
CommandResult<ipc::SavedPath> export_report_csv(const state::AppState& state, ExportDialogHost& dialogs,
                                                const ReportQuery& query);
// One client's timesheet over the query's range as PDF, from the main window; no dialog and
// a null path when no client has the id.
CommandResult<ipc::SavedPath> export_timesheet_pdf(const state::AppState& state, ExportDialogHost& dialogs,
                                                   const std::string& client_id, const ReportQuery& query);

// "<menubar.export.error>: <error>" in the interface language.
std::string export_error_message(const state::AppState& state, std::string_view error);

// The PDF renderer as the export calls it (tavo_reports::pdf::render_timesheet by default).
using TimesheetRenderer = std::function<tavo_core::Result<std::string, tavo_reports::pdf::PdfError>(
    const tavo_reports::pdf::Timesheet&, const tavo_core::locale::Locale&, const tavo_reports::pdf::Translator&,
    const tavo_core::Date&, std::span<const tavo_reports::text::FallbackFont>)>;

// Renders the timesheet; when that fails with system fallback fonts, logs a warning and
// renders once more without them, whose outcome counts.
tavo_core::Result<std::string, tavo_reports::pdf::PdfError> render_timesheet_pdf(
    const tavo_reports::pdf::Timesheet& timesheet, const tavo_core::locale::Locale& locale,
    const tavo_reports::pdf::Translator& translator, const tavo_core::Date& today,
    std::span<const tavo_reports::text::FallbackFont> fallback_fonts, const TimesheetRenderer& render = {});

// The PDF's texts from the catalogues in the language.
class CatalogueTranslator final : public tavo_reports::pdf::Translator {
 public:
  explicit CatalogueTranslator(std::string language) : language_(std::move(language)) {}
  std::string text(std::string_view key) const override;
  std::string text_with(std::string_view key, std::span<const std::string> args) const override;

 private:
  std::string language_;
};

}  // namespace tavo_app::commands::reports
