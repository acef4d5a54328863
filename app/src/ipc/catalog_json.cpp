#include "tavo_app/ipc/catalog_json.hpp"

#include "json/json_fields.hpp"
#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/settings/sections.hpp"
#include "tavo_core/time.hpp"

namespace tavo_app::ipc {

namespace {

using json_fields::Field;
using json_fields::Json;
using json_fields::Kind;
using json_fields::Table;

// A written-only field: its value taken from the record by `get`, written by `kind`; the
// table writes both the JSON value and, straight from the record, its text.
template <class R, class V, class Get>
Field<R> sent(std::string_view key, Kind<V> kind, Get get) {
  struct Data {
    Kind<V> kind;
    Get get;
  };
  std::string ts = kind.ts;
  return Field<R>{key,
                  json_fields::share(Data{std::move(kind), get}),
                  nullptr,
                  false,
                  [](const void* data, const R& record) {
                    const auto& d = *static_cast<const Data*>(data);
                    return d.kind.write(d.get(record));
                  },
                  [](const void* data, std::string& out, const R& record) {
                    const auto& d = *static_cast<const Data*>(data);
                    json_fields::emit_value(d.kind, out, d.get(record));
                  },
                  std::move(ts)};
}

// A stored text that names no value of the enumeration is sent as null.
template <class E>
Kind<std::optional<E>> enum_or_null() {
  return Kind<std::optional<E>>{
      nullptr, [](const std::optional<E>& value) { return value ? Json(std::string(enum_text(*value))) : Json(nullptr); },
      [](std::string& out, const std::optional<E>& value) {
        if (value) json_fields::append_text(out, enum_text(*value));
        else out += "null";
      },
      json_fields::ts_optional(json_fields::enumeration<E>().ts)};
}

const Table<tavo_core::Client>& client_table() {
  using C = tavo_core::Client;
  static const auto* table = new Table<C>{
      "Client",
      {
          sent<C>("id", json_fields::text(), [](const C& c) -> const std::string& { return c.id; }),
          sent<C>("name", json_fields::optional(json_fields::text()), [](const C& c) -> const auto& { return c.name; }),
          sent<C>("color", json_fields::optional(json_fields::text()), [](const C& c) -> const auto& { return c.color; }),
          sent<C>("currencyCode", json_fields::optional(json_fields::text()),
                  [](const C& c) -> const auto& { return c.currency_code; }),
          sent<C>("hourlyRate", json_fields::decimal(), [](const C& c) { return c.hourly_rate; }),
          sent<C>("isActive", json_fields::flag(), [](const C& c) { return c.is_active; }),
          sent<C>("zgOrgId", json_fields::optional(json_fields::text()), [](const C& c) -> const auto& { return c.zg_org_id; }),
          sent<C>("roundingIncrementMinutes", json_fields::int32(), [](const C& c) { return c.rounding_increment_minutes; }),
          sent<C>("roundingMode", enum_or_null<tavo_core::RoundingMode>(),
                  [](const C& c) { return tavo_core::rounding_mode_of(c.rounding_mode); }),
          sent<C>("createdAt", json_fields::optional(json_fields::instant()), [](const C& c) -> const auto& { return c.created_at; }),
          sent<C>("updatedAt", json_fields::optional(json_fields::instant()), [](const C& c) -> const auto& { return c.updated_at; }),
      }};
  return *table;
}

const Table<tavo_core::Project>& project_table() {
  using P = tavo_core::Project;
  static const auto* table = new Table<P>{
      "Project",
      {
          sent<P>("id", json_fields::text(), [](const P& p) -> const std::string& { return p.id; }),
          // The row keeps an empty text for a project without client.
          sent<P>("clientId", json_fields::optional(json_fields::text()),
                  [](const P& p) { return p.client_id.empty() ? std::nullopt : std::optional<std::string>(p.client_id); }),
          sent<P>("name", json_fields::optional(json_fields::text()), [](const P& p) -> const auto& { return p.name; }),
          sent<P>("projectDescription", json_fields::optional(json_fields::text()),
                  [](const P& p) -> const auto& { return p.project_description; }),
          sent<P>("hourlyRate", json_fields::decimal(), [](const P& p) { return p.hourly_rate; }),
          sent<P>("billableDefault", json_fields::flag(), [](const P& p) { return p.billable_default; }),
          sent<P>("isActive", json_fields::flag(), [](const P& p) { return p.is_active; }),
          sent<P>("zgEngagementId", json_fields::optional(json_fields::text()),
                  [](const P& p) -> const auto& { return p.zg_engagement_id; }),
          sent<P>("roundingIncrementMinutes", json_fields::int32(), [](const P& p) { return p.rounding_increment_minutes; }),
          sent<P>("roundingMode", enum_or_null<tavo_core::RoundingMode>(),
                  [](const P& p) { return tavo_core::rounding_mode_of(p.rounding_mode); }),
          sent<P>("budgetType", enum_or_null<tavo_core::BudgetType>(),
                  [](const P& p) { return tavo_core::budget_type_of(p.budget_type); }),
          sent<P>("budgetAmount", json_fields::decimal(), [](const P& p) { return p.budget_amount; }),
          sent<P>("budgetPeriod", enum_or_null<tavo_core::BudgetPeriod>(),
                  [](const P& p) { return tavo_core::budget_period_of(p.budget_period); }),
          sent<P>("createdAt", json_fields::optional(json_fields::instant()), [](const P& p) -> const auto& { return p.created_at; }),
          sent<P>("updatedAt", json_fields::optional(json_fields::instant()), [](const P& p) -> const auto& { return p.updated_at; }),
      }};
  return *table;
}

}  // namespace

Json client_json(const tavo_core::Client& c) { return json_fields::write_with(client_table(), c); }

Json project_json(const tavo_core::Project& p) { return json_fields::write_with(project_table(), p); }

std::string catalog_result_text(const std::vector<tavo_core::Client>& clients,
                                const std::vector<tavo_core::Project>& projects) {
  // Written straight from the rows: a catalog of thousands of projects is loaded whole.
  std::string out = "{\"clients\":[";
  for (std::size_t i = 0; i < clients.size(); ++i) {
    if (i > 0) out += ',';
    json_fields::emit_with(client_table(), clients[i], out);
  }
  out += "],\"projects\":[";
  for (std::size_t i = 0; i < projects.size(); ++i) {
    if (i > 0) out += ',';
    json_fields::emit_with(project_table(), projects[i], out);
  }
  out += "]}";
  return out;
}

}  // namespace tavo_app::ipc
