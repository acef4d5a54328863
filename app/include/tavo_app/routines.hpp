#pragma once
// Small routines other parts share: the month around an instant in a zone, the mini timer's
// placement after its content changed width, the key an item takes from the learned
// associations, a project's budget figures in a report, the desktop's name for the phone
// companion and the text of a companion session's end, the agent tools' cached text, and
// the store as the activity capture writes into it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "tavo_app/surface/rect.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/calc/report.hpp"
#include "tavo_core/calc/translation.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"
#include "tavo_core/time.hpp"
#include "tavo_platform/capture/activity_capture.hpp"

namespace tavo_storage {
class Store;
}
namespace tavo_app::state {
class AppState;
}

namespace tavo_app::routines {

// [first instant of the local month, first instant of the next); none when either is missing.
std::optional<tavo_core::Span> month_range_in_zone(const tavo_core::calc::calendar::Calendar& zone,
                                                   tavo_core::Instant instant);

// Local midnight of day 1; a midnight that does not exist moves on by quarter hours up to
// 03:00; a repeated one takes the earlier instant. None for a month outside 1 to 12.
std::optional<tavo_core::Instant> first_instant_of_month(const tavo_core::calc::calendar::Calendar& zone,
                                                         std::int32_t year, std::int32_t month);

using surface::Rect;

// The monitor's work area and its scale factor (0 or less counts as 1).
struct WorkArea {
  Rect area;
  double scale = 1;
};

// The new rectangle (physical pixels) for a requested content width (logical, 32 to 320):
// anchored at the edge nearest the area's centre, kept inside, snapped 8 px from close edges.
Rect mini_resize_placement(const Rect& window, double requested_width, const WorkArea& work_area);

// An item with an application id and a second id.
struct AssociationItem {
  std::optional<std::string> app_id;
  std::optional<std::string> other_id;
};

// The mapped value of the lower-cased application id, else the lower-cased second id.
std::optional<std::string> lookup_app_association(const std::map<std::string, std::string>& associations,
                                                  const AssociationItem& item);

// A project's budget in a report: none without a budget type or a positive amount. The use
// of the last 14 days per day gives the runway; "over" above 100 %, "tight" from 85 %; a
// missing project or client name is the translated "project.unknown" / "client.unknown"; the
// currency is the project's client's, else the default.
std::optional<tavo_core::calc::report::BudgetRow> project_budget_figures(
    const tavo_core::Project& project, std::span<const tavo_core::TimeEntry> entries, tavo_core::Instant now,
    const tavo_core::calc::calendar::Calendar& calendar, const tavo_core::calc::earnings::EarningsContext& context,
    const tavo_core::calc::Translate& translate);

// The phone companion's rule for the name it shows of a computer (given the host name, or
// none when there is no usable one); the companion provides it.
class DesktopNaming {
 public:
  virtual ~DesktopNaming() = default;
  virtual std::string desktop_label(const std::optional<std::string>& host_name) const = 0;
};

// The name the phone companion shows for this computer: its host name, when the system gives
// one that is valid text, through the companion's naming rule.
std::string companion_desktop_name(const DesktopNaming& naming);

// How a companion session ended with an error: the companion protocol's error (its own text),
// refused by the desktop, or a failure of the local storage.
struct CompanionProtocolError {
  std::string text;
};
struct RefusedByDesktop {
  std::string reason;
};
struct LocalStorageError {
  std::string error;
};
using CompanionSessionError = std::variant<CompanionProtocolError, RefusedByDesktop, LocalStorageError>;

// The text of the log line "companion session ended: {error}".
std::string companion_session_error_text(const CompanionSessionError& error);

// Drops the agent tools' cached text, so that its next reader works it out afresh.
void clear_agent_tools_cache(const state::AppState& state);

// The activity capture's view over the application's store: a sample is stored as given; a prune
// removes exactly the samples before the cutoff.
std::shared_ptr<tavo_platform::capture::ActivityStore> store_activity_store(const tavo_storage::Store& store);

}  // namespace tavo_app::routines
