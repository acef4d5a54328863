// The report command and the exports: each gathers its entries the way the report does, the
// exports build their file before the save dialog opens and write it with the one atomic
// writer once a path was chosen.

#include "tavo_app/commands/reports.hpp"

#include <utility>
#include <vector>

#include "commands/report_cache.hpp"
#include "commands/wrappers.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/snapshot/lists.hpp"
#include "tavo_app/services/billing.hpp"
#include "tavo_app/services/budget_figures.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/settings/catalog.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/timesheet.hpp"
#include "tavo_core/log.hpp"
#include "tavo_reports/csv.hpp"
#include "tavo_storage/report_store.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::commands::reports {

namespace {

namespace calc = tavo_core::calc;
namespace rp = tavo_core::calc::report_periods;
namespace sd = tavo_reports::save_dialog;
using calc::calendar::Calendar;
using tavo_core::Instant;

// The clock and calendar every command of this module starts from.
struct Opening {
  Instant now;
  Calendar calendar;
  std::string language;
};

Opening opening(const state::AppState& state) {
  return Opening{state.clock().utc_now(), state.services().calendar->read(), state.ui_language()};
}

// The entries whose start lies within the bounds, and the earnings context.
struct Gathered {
  std::vector<tavo_core::TimeEntry> entries;
  calc::earnings::EarningsContext context;
};

CommandResult<Gathered> gather(const state::AppState& state, const rp::DateRange& bounds) {
  const tavo_storage::StoreReportSource source(state.store());
  auto entries = rp::report_entries<tavo_storage::StoreError>(source, bounds.start, bounds.end);
  if (!entries) return tavo_core::err(state.store_error_text(entries.error()));
  auto context = services::load_earnings_context(state.store(), *state.services().billing);
  if (!context) return tavo_core::err(state.store_error_text(context.error()));
  return Gathered{std::move(*entries), std::move(*context)};
}

ipc::SavedPath saved(const std::optional<std::filesystem::path>& path) {
  return ipc::SavedPath{path ? std::optional<std::string>(path->string()) : std::nullopt};
}

// The CSV of the entries offered under the period's name; `surface` is the asking window
// (none: the panel).
CommandResult<ipc::SavedPath> offer_csv(const state::AppState& state, ExportDialogHost& dialogs, const Opening& at,
                                        const Gathered& gathered, Period period,
                                        std::optional<std::string_view> surface, std::string_view done_text) {
  const auto rows = orchestrator::lists::export_rows(gathered.entries, gathered.context, at.calendar, at.now);
  const auto locale = tavo_core::locale::Locale::with_language(state.services().locale, at.language);
  const auto local_now = calc::calendar::to_local(at.calendar, at.now);
  const std::string bytes = tavo_reports::csv::write_csv_export(rows, local_now, locale, settings::translator(at.language));
  std::string name = tavo_reports::csv::export_file_name(period, local_now, locale);

  auto written = sd::save_export(dialogs, surface, state.translate_with_args("menubar.export.title"), std::move(name),
                                 sd::FileFilter{"CSV", {"csv"}}, bytes);
  if (!written) {
    const std::string why = written.error().message();
    tavo_core::log::error(kLogTarget, "Error writing CSV file: {}", why);
    return tavo_core::err(export_error_message(state, why));
  }
  if (*written) tavo_core::log::info(kLogTarget, "{} ({} entries) → {}", done_text, rows.size(), (*written)->string());
  return saved(*written);
}

calc::report::BudgetRowMaker budget_rows(calc::Translate translate) {
  return [translate = std::move(translate)](const tavo_core::Project& project,
                                            std::span<const tavo_core::TimeEntry> entries, Instant now,
                                            const Calendar& calendar, const calc::earnings::EarningsContext& context) {
    return services::project_budget_figures(project, entries, now, calendar, context, translate);
  };
}

// The title without the ellipsis the menu text ends with.
std::string without_trailing_ellipsis(std::string text) {
  constexpr std::string_view kEllipsis = "\u2026";
  while (text.ends_with(kEllipsis)) text.resize(text.size() - kEllipsis.size());
  return text;
}

}  // namespace

std::string export_error_message(const state::AppState& state, std::string_view error) {
  return state.translate_with_args("menubar.export.error") + ": " + std::string(error);
}

std::string CatalogueTranslator::text(std::string_view key) const { return settings::translate(language_, key); }

std::string CatalogueTranslator::text_with(std::string_view key, std::span<const std::string> args) const {
  return tavo_reports::pdf::fill_placeholders(text(key), args);
}

CommandResult<calc::report::ReportData> get_report(const state::AppState& state, const ReportQuery& query) {
  const Opening at = opening(state);
  const auto range = rp::date_range(query, at.calendar, at.now);
  auto translate = settings::translator(at.language);
  auto report = kept_or_fresh_report(state, query, range, at.calendar, at.now, translate, budget_rows(translate));
  if (!report) return tavo_core::err(state.store_error_text(report.error()));
  return std::move(*report);
}

CommandResult<ipc::SavedPath> export_csv(const state::AppState& state, ExportDialogHost& dialogs, Period period) {
  const Opening at = opening(state);
  TAVO_ASSIGN_OR_RETURN(auto gathered, gather(state, rp::start_date(period, at.calendar, at.now)));
  return offer_csv(state, dialogs, at, gathered, period, std::nullopt, "CSV exported successfully");
}

CommandResult<ipc::SavedPath> export_report_csv(const state::AppState& state, ExportDialogHost& dialogs,
                                                const ReportQuery& query) {
  const Opening at = opening(state);
  TAVO_ASSIGN_OR_RETURN(auto gathered, gather(state, rp::date_range(query, at.calendar, at.now)));
  rp::inputs::keep_client(gathered.entries, query.client_id);
  return offer_csv(state, dialogs, at, gathered, query.period, "main", "report CSV exported");
}

CommandResult<ipc::SavedPath> export_timesheet_pdf(const state::AppState& state, ExportDialogHost& dialogs,
                                                   const std::string& client_id, const ReportQuery& query) {
  const Opening at = opening(state);
  const auto range = rp::date_range(query, at.calendar, at.now);
  TAVO_ASSIGN_OR_RETURN(auto gathered, gather(state, range));
  const auto timesheet = calc::timesheet::timesheet_for_client(client_id, range.start, range.end, gathered.entries,
                                                               gathered.context, at.calendar,
                                                               settings::translator(at.language), at.now);
  if (!timesheet) {
    tavo_core::log::warn(kLogTarget, "timesheet export: client {} not found", client_id);
    return ipc::SavedPath{};
  }

  const auto locale = tavo_core::locale::Locale::with_language(state.services().locale, at.language);
  std::vector<std::string> descriptions;
  descriptions.reserve(timesheet->rows.size());
  for (const auto& row : timesheet->rows) descriptions.push_back(row.description);
  const auto classes = tavo_reports::text::pdf_font_classes(timesheet->client_name, descriptions, locale.tag);
  const auto fonts = tavo_reports::text::load_pdf_fonts(classes);
  const auto today = calc::calendar::to_local(at.calendar, at.now).date;
  const CatalogueTranslator translator(at.language);

  auto pdf = render_timesheet_pdf(*timesheet, locale, translator, today, fonts);
  if (!pdf) {
    const std::string why = pdf.error().text();
    tavo_core::log::error(kLogTarget, "Beleg-Export: PDF-Renderer lieferte keine Daten: {}", why);
    return tavo_core::err(export_error_message(state, why));
  }

  auto written = sd::save_export(dialogs, "main",
                                 without_trailing_ellipsis(state.translate_with_args("reports.timesheet.export")),
                                 tavo_reports::pdf::file_name(timesheet->client_name, timesheet->start.date),
                                 sd::FileFilter{"PDF", {"pdf"}}, *pdf);
  if (!written) {
    const std::string why = written.error().message();
    tavo_core::log::error(kLogTarget, "Beleg-Export fehlgeschlagen: {}", why);
    return tavo_core::err(export_error_message(state, why));
  }
  if (*written) {
    tavo_core::log::info(kLogTarget, "timesheet PDF exported ({} lines, {} bytes) → {}", timesheet->rows.size(),
                         pdf->size(), (*written)->string());
  }
  return saved(*written);
}

tavo_core::Result<std::string, tavo_reports::pdf::PdfError> render_timesheet_pdf(
    const tavo_reports::pdf::Timesheet& timesheet, const tavo_core::locale::Locale& locale,
    const tavo_reports::pdf::Translator& translator, const tavo_core::Date& today,
    std::span<const tavo_reports::text::FallbackFont> fallback_fonts, const TimesheetRenderer& render) {
  const TimesheetRenderer& renderer = render ? render : TimesheetRenderer(tavo_reports::pdf::render_timesheet);
  auto first = renderer(timesheet, locale, translator, today, fallback_fonts);
  if (first || fallback_fonts.empty()) return first;
  tavo_core::log::warn(kLogTarget,
                       "PDF export: the system fallback fonts were refused ({}); rendering again without them fonts={}",
                       first.error().text(), fallback_fonts.size());
  return renderer(timesheet, locale, translator, today, {});
}

namespace {

// The exports need the shell's save dialog.
bool dialogs_ready(const CommandEnv& env) { return env.export_dialogs != nullptr; }

constexpr auto kGetReport = wrap::command(wrap::free_answer("Report"), wrap::state, wrap::arg<ReportQuery>("query"));
Outcome body_get_report(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kGetReport));
  auto& [state, query] = args;
  auto report = get_report(*state, query);
  if (!report) return wrap::rejection(std::move(report).error());
  return ipc::result_text(*report);
}

constexpr auto kExportCsv = wrap::command(wrap::answer<ipc::SavedPath>, wrap::state, wrap::arg<Period>("period"));
Outcome body_export_csv(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kExportCsv));
  auto& [state, period] = args;
  return kExportCsv.reply(export_csv(*state, *env.export_dialogs, period));
}

constexpr auto kExportReportCsv = wrap::command(wrap::answer<ipc::SavedPath>, wrap::state,
                                                wrap::arg<ReportQuery>("query"));
Outcome body_export_report_csv(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kExportReportCsv));
  auto& [state, query] = args;
  return kExportReportCsv.reply(export_report_csv(*state, *env.export_dialogs, query));
}

constexpr auto kExportTimesheetPdf = wrap::command(wrap::answer<ipc::SavedPath>, wrap::state,
                                                   wrap::arg<std::string>("clientId"), wrap::arg<ReportQuery>("query"));
Outcome body_export_timesheet_pdf(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kExportTimesheetPdf));
  auto& [state, client_id, query] = args;
  return kExportTimesheetPdf.reply(export_timesheet_pdf(*state, *env.export_dialogs, client_id, query));
}

using enum Executor;

constexpr CommandRow kRows[] = {
    {"export_csv", blocking, kNoWindow, kExportCsv.signature(), body_export_csv, dialogs_ready},
    {"export_report_csv", blocking, kMain, kExportReportCsv.signature(), body_export_report_csv, dialogs_ready},
    {"export_timesheet_pdf", blocking, kMain, kExportTimesheetPdf.signature(), body_export_timesheet_pdf, dialogs_ready},
    {"get_report", blocking, kMain, kGetReport.signature(), body_get_report},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::reports
