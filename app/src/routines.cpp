#include "tavo_app/routines.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "tavo_app/state/app_state.hpp"
#include "tavo_core/calc/budget.hpp"
#include "tavo_core/calc/l10n.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::routines {

namespace cal = tavo_core::calc::calendar;

namespace {

using tavo_core::calc::report::BudgetRow;
using tavo_core::calc::report::BudgetState;

constexpr double kTightFraction = 0.85;
constexpr double kDaySeconds = 86400;
constexpr std::int64_t kSampleKeepSeconds = 30 * 86400;  // what the store's prune keeps

std::string translated(const tavo_core::calc::Translate& translate, std::string_view key) {
  return tavo_core::calc::l10n::format_placeholders(translate(key), {});
}

// The host name the system gives, when it is valid text.
std::optional<std::string> host_name() {
  std::array<char, HOST_NAME_MAX + 1> buffer{};
  if (::gethostname(buffer.data(), buffer.size()) != 0) return std::nullopt;
  buffer.back() = '\0';
  std::string name(buffer.data());
  if (!tavo_core::unicode::is_valid_utf8(name)) return std::nullopt;
  return name;
}

class StoreActivityStore final : public tavo_platform::capture::ActivityStore {
 public:
  explicit StoreActivityStore(tavo_storage::Store store) : store_(std::move(store)) {}

  tavo_core::Result<void, std::string> insert(const tavo_platform::capture::ActivitySample& sample) override {
    auto stored = store_.insert_activity_sample(sample.app_bundle_id, sample.app_name, sample.window_title,
                                                sample.timestamp);
    if (!stored) return tavo_core::err(stored.error().message());
    return {};
  }

  tavo_core::Result<void, std::string> prune(tavo_core::Instant cutoff) override {
    // The store keeps 30 days before the instant it is given.
    auto pruned = store_.prune_activity_samples(*cutoff.plus_seconds(kSampleKeepSeconds));
    if (!pruned) return tavo_core::err(pruned.error().message());
    return {};
  }

 private:
  tavo_storage::Store store_;
};

}  // namespace

std::optional<tavo_core::Instant> first_instant_of_month(const cal::Calendar& zone, std::int32_t year,
                                                         std::int32_t month) {
  if (month < 1 || month > 12) return std::nullopt;
  for (unsigned quarter = 0; quarter <= 12; ++quarter) {
    const auto local = cal::LocalDateTime::from_civil(year, static_cast<unsigned>(month), 1, quarter / 4,
                                                      quarter % 4 * 15, 0);
    if (!local) return std::nullopt;
    const tavo_core::Instant instant = cal::local_to_utc(zone, *local);
    // A skipped wall-clock time reads back as another one.
    if (cal::to_local(zone, instant) == *local) return instant;
  }
  return std::nullopt;
}

std::optional<tavo_core::Span> month_range_in_zone(const cal::Calendar& zone, tavo_core::Instant instant) {
  const tavo_core::Date date = cal::to_local(zone, instant).date;
  const auto month = static_cast<std::int32_t>(date.month());
  const auto start = first_instant_of_month(zone, date.year(), month);
  const auto end = month == 12 ? first_instant_of_month(zone, date.year() + 1, 1)
                               : first_instant_of_month(zone, date.year(), month + 1);
  if (!start || !end) return std::nullopt;
  return tavo_core::Span{*start, *end};
}

Rect mini_resize_placement(const Rect& window, double requested_width, const WorkArea& work_area) {
  const double s = work_area.scale > 0 ? work_area.scale : 1;
  const Rect& a = work_area.area;
  const double logical = std::isfinite(requested_width) ? std::clamp(requested_width, 32.0, 320.0) : 32.0;
  const double width = std::round(logical * s);
  const double height = std::round(32 * s);
  double x = window.x;
  double y = window.y;
  if (window.x + window.width / 2 > a.x + a.width / 2) x = window.x + window.width - width;
  if (window.y + window.height / 2 > a.y + a.height / 2) y = window.y + window.height - height;
  auto keep_inside = [&] {
    x = std::max(a.x, std::min(x, a.x + a.width - width));
    y = std::max(a.y, std::min(y, a.y + a.height - height));
  };
  keep_inside();
  if (x - a.x < 16 * s) {
    x = a.x + 8 * s;
  } else if (a.x + a.width - (x + width) < 16 * s) {
    x = a.x + a.width - 8 * s - width;
  }
  if (y - a.y < 16 * s) {
    y = a.y + 8 * s;
  } else if (a.y + a.height - (y + height) < 16 * s) {
    y = a.y + a.height - 8 * s - height;
  }
  x = std::round(x);
  y = std::round(y);
  keep_inside();
  return Rect{x, y, width, height};
}

std::optional<std::string> lookup_app_association(const std::map<std::string, std::string>& associations,
                                                  const AssociationItem& item) {
  if (item.app_id) {
    if (auto it = associations.find(tavo_core::unicode::to_lower(*item.app_id)); it != associations.end()) {
      return it->second;
    }
  }
  if (item.other_id) return tavo_core::unicode::to_lower(*item.other_id);
  return std::nullopt;
}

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

std::string companion_desktop_name(const DesktopNaming& naming) { return naming.desktop_label(host_name()); }

std::string companion_session_error_text(const CompanionSessionError& error) {
  struct Text {
    std::string operator()(const CompanionProtocolError& e) const { return e.text; }
    std::string operator()(const RefusedByDesktop& e) const { return "refused by the desktop: " + e.reason; }
    std::string operator()(const LocalStorageError& e) const { return "local storage: " + e.error; }
  };
  return std::visit(Text{}, error);
}

void clear_agent_tools_cache(const state::AppState& state) {
  state.with_agent_tools_cache([](std::optional<std::string>& text) { text.reset(); });
}

std::shared_ptr<tavo_platform::capture::ActivityStore> store_activity_store(const tavo_storage::Store& store) {
  return std::make_shared<StoreActivityStore>(store);
}

}  // namespace tavo_app::routines
