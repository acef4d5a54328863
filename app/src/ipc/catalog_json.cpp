#include "tavo_app/ipc/catalog_json.hpp"

#include "json_fields.hpp"
#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/settings/sections.hpp"
#include "tavo_core/time.hpp"

namespace tavo_app::ipc {

namespace {

using json_fields::Json;

Json instant_or_null(const std::optional<tavo_core::Instant>& at) {
  return at ? Json(tavo_core::format_rfc3339_utc(*at)) : Json(nullptr);
}

template <class E>
Json enum_or_null(const std::optional<E>& value) {
  return value ? Json(std::string(enum_text(*value))) : Json(nullptr);
}

}  // namespace

Json client_json(const tavo_core::Client& c) {
  Json out = Json::object();
  out["id"] = c.id;
  out["name"] = json_fields::optional_text_json(c.name);
  out["color"] = json_fields::optional_text_json(c.color);
  out["currencyCode"] = json_fields::optional_text_json(c.currency_code);
  out["hourlyRate"] = json_fields::number_json(c.hourly_rate);
  out["isActive"] = c.is_active;
  out["zgOrgId"] = json_fields::optional_text_json(c.zg_org_id);
  out["roundingIncrementMinutes"] = c.rounding_increment_minutes;
  out["roundingMode"] = enum_or_null(tavo_core::rounding_mode_of(c.rounding_mode));
  out["createdAt"] = instant_or_null(c.created_at);
  out["updatedAt"] = instant_or_null(c.updated_at);
  return out;
}

Json project_json(const tavo_core::Project& p) {
  Json out = Json::object();
  out["id"] = p.id;
  // The row keeps an empty text for a project without client.
  out["clientId"] = p.client_id.empty() ? Json(nullptr) : Json(p.client_id);
  out["name"] = json_fields::optional_text_json(p.name);
  out["projectDescription"] = json_fields::optional_text_json(p.project_description);
  out["hourlyRate"] = json_fields::number_json(p.hourly_rate);
  out["billableDefault"] = p.billable_default;
  out["isActive"] = p.is_active;
  out["zgEngagementId"] = json_fields::optional_text_json(p.zg_engagement_id);
  out["roundingIncrementMinutes"] = p.rounding_increment_minutes;
  out["roundingMode"] = enum_or_null(tavo_core::rounding_mode_of(p.rounding_mode));
  out["budgetType"] = enum_or_null(tavo_core::budget_type_of(p.budget_type));
  out["budgetAmount"] = json_fields::number_json(p.budget_amount);
  out["budgetPeriod"] = enum_or_null(tavo_core::budget_period_of(p.budget_period));
  out["createdAt"] = instant_or_null(p.created_at);
  out["updatedAt"] = instant_or_null(p.updated_at);
  return out;
}

std::string catalog_result_text(const std::vector<tavo_core::Client>& clients,
                                const std::vector<tavo_core::Project>& projects) {
  Json out = Json::object();
  out["clients"] = Json::array();
  for (const auto& c : clients) out["clients"].push_back(client_json(c));
  out["projects"] = Json::array();
  for (const auto& p : projects) out["projects"].push_back(project_json(p));
  return json_fields::compact(out);
}

}  // namespace tavo_app::ipc
