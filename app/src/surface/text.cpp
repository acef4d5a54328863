#include "tavo_app/surface/text.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/settings/catalog.hpp"
#include "tavo_app/surface/shortcut.hpp"
#include "tavo_core/calc/l10n.hpp"
#include "tavo_core/locale/system.hpp"

namespace tavo_app::surface::text {

namespace {

// The surfaces keep a pair of tables of their own, built from the same embedded documents.
const settings::CatalogTables& surface_tables() {
  static const settings::CatalogTables tables(settings::ui_catalog());
  return tables;
}

std::string argument_text(const TemplateArg& arg) {
  if (const auto* text = std::get_if<std::string>(&arg)) return *text;
  return std::to_string(std::get<std::int64_t>(arg));
}

}  // namespace

std::string format_template(std::string_view template_text, const std::vector<TemplateArg>& args) {
  std::vector<std::string> texts;
  texts.reserve(args.size());
  for (const auto& arg : args) texts.push_back(argument_text(arg));
  return tavo_core::calc::l10n::format_placeholders(
      template_text, texts, {.fill_percent_i = true, .zero_position_is_first = true});
}

std::string localized_format(std::string_view language, std::string_view key, const std::vector<TemplateArg>& args) {
  const auto found = surface_tables().lookup(language, key);
  return format_template(found ? std::string_view(*found) : key, args);
}

bool has_key(std::string_view language, std::string_view key) {
  const auto& table = surface_tables().table(language);
  return table.find(key) != table.end();
}

std::string local_clock_text(tavo_core::Instant instant) {
  using namespace std::chrono;
  const sys_seconds at{seconds{instant.unix_seconds()}};
  const date::time_zone* zone = tavo_core::locale::user_time_zone();
  const seconds since_epoch = zone ? zone->to_local(at).time_since_epoch() : at.time_since_epoch();
  const auto of_day = since_epoch - floor<days>(since_epoch);
  const auto minutes = duration_cast<std::chrono::minutes>(of_day).count();
  return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
}

ipc::HotkeyState localized_hotkey_state(const shortcut::HotkeyRecord& record, std::string_view language) {
  using Kind = shortcut::HotkeyReason::Kind;
  ipc::HotkeyState state;
  state.accelerator = record.accelerator;
  state.default_accelerator = record.default_accelerator;
  state.status = record.status;
  state.trigger = record.trigger;
  state.configurable = false;
  switch (record.reason.kind) {
    case Kind::none:
      break;
    case Kind::key:
      // Only a text of the language itself: no English text beside a German page.
      if (has_key(language, record.reason.value)) state.message = localized_format(language, record.reason.value, {});
      break;
    case Kind::text:
      state.message = record.reason.value;
      break;
  }
  return state;
}

}  // namespace tavo_app::surface::text
