#include "tavo_app/surface/text.hpp"

#include "tavo_app/settings/catalog.hpp"
#include "tavo_core/calc/l10n.hpp"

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

}  // namespace tavo_app::surface::text
