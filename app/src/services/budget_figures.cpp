#include "tavo_app/services/budget_figures.hpp"

#include "tavo_core/calc/budget.hpp"
#include "tavo_core/calc/l10n.hpp"

namespace tavo_app::services {

namespace cal = tavo_core::calc::calendar;

namespace {

using tavo_core::calc::report::BudgetRow;
using tavo_core::calc::report::BudgetState;

constexpr double kTightFraction = 0.85;
constexpr double kDaySeconds = 86400;

std::string translated(const tavo_core::calc::Translate& translate, std::string_view key) {
  return tavo_core::calc::l10n::format_placeholders(translate(key), {});
}

}  // namespace

std::optional<BudgetRow> project_budget_figures(const tavo_core::Project& project,
                                                std::span<const tavo_core::TimeEntry> entries, tavo_core::Instant now,
                                                const cal::Calendar& calendar,
                                                const tavo_core::calc::earnings::EarningsContext& context,
                                                const tavo_core::calc::Translate& translate) {
  namespace budget = tavo_core::calc::budget;
  const auto type = tavo_core::budget_type_of(project.budget_type);
  const auto status = budget::project_budget_status(project, entries, now, calendar, context);
  if (!status || !type) return std::nullopt;

  BudgetRow row;
  row.project_id = project.id;
  row.project_name = project.name ? *project.name : translated(translate, "project.unknown");
  const tavo_core::Client* client = project.client_id.empty() ? nullptr : context.client_by_id(project.client_id);
  row.client_name = client && client->name ? *client->name : translated(translate, "client.unknown");
  row.currency_code = client && client->currency_code && !client->currency_code->empty() ? *client->currency_code
                                                                                         : context.default_currency();
  row.budget_type = *type;
  row.consumed = status->consumed;
  row.limit = status->limit;
  row.pace_fraction = status->pace;
  row.daily_average = budget::budget_daily_average(entries, project, *type, now, context);
  row.fraction = row.consumed / row.limit;
  row.state = row.fraction > 1 ? BudgetState::over : row.fraction >= kTightFraction ? BudgetState::tight
                                                                                      : BudgetState::on_track;
  const double left = row.limit - row.consumed;
  if (row.daily_average > 0 && left > 0) {
    row.runway = tavo_core::add_seconds_f64(now, left / row.daily_average * kDaySeconds);
  }
  return row;
}

}  // namespace tavo_app::services
