#include "tavo_app/persisted/nudge_runtime.hpp"

#include "json/instant_fields.hpp"

namespace tavo_app::state {

using namespace json_fields;

tavo_core::Result<NudgeRuntime, DecodeError> NudgeRuntime::decode_strict(const Tree& tree) {
  using R = NudgeRuntime;
  static const std::array<Field<R>, 7> fields = {
      field("lastShownAt", &R::last_shown_at, read_optional_instant),
      field("snoozedUntil", &R::snoozed_until, read_optional_instant),
      field("mutedUntil", &R::muted_until, read_optional_instant),
      field("suppressedApps", &R::suppressed_apps, read_text_list),
      field("ignoreCounts", &R::ignore_counts, read_count_map),
      field("lastDayStartDate", &R::last_day_start_date, read_optional_instant),
      field("lastReviewDate", &R::last_review_date, read_optional_instant),
  };
  return decode_record<R>(tree, std::span<const Field<R>>(fields), "NudgeRuntime");
}

void to_json(Json& out, const NudgeRuntime& value) {
  out = Json::object();
  out["lastShownAt"] = optional_instant_json(value.last_shown_at);
  out["snoozedUntil"] = optional_instant_json(value.snoozed_until);
  out["mutedUntil"] = optional_instant_json(value.muted_until);
  out["suppressedApps"] = text_list_json(value.suppressed_apps);
  out["ignoreCounts"] = map_json(value.ignore_counts);
  out["lastDayStartDate"] = optional_instant_json(value.last_day_start_date);
  out["lastReviewDate"] = optional_instant_json(value.last_review_date);
}

}  // namespace tavo_app::state
