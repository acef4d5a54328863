#include "tavo_app/settings/catalog.hpp"

#include <nlohmann/json.hpp>

#include "embedded_catalogues.hpp"
#include "tavo_core/calc/l10n.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::settings {

namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";

const CatalogTables& native_tables() {
  static const CatalogTables tables(ui_catalog());
  return tables;
}

}  // namespace

const UiCatalog& ui_catalog() {
  static const UiCatalog documents{embedded::german_document(), embedded::english_document()};
  return documents;
}

CatalogTable parse_catalog(std::string_view document) {
  // The strict parser refuses trailing characters other than white space and ill-formed UTF-8.
  const auto parsed = nlohmann::json::parse(document, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return {};
  CatalogTable table;
  table.reserve(parsed.size());
  for (const auto& [key, value] : parsed.items()) {
    if (!value.is_string()) return {};
    table.insert_or_assign(key, value.get<std::string>());
  }
  return table;
}

CatalogTables::CatalogTables(UiCatalog documents) {
  german_.document = documents.german;
  english_.document = documents.english;
}

const CatalogTable& CatalogTables::LazyTable::get() const {
  std::call_once(once, [this] { table = parse_catalog(document); });
  return table;
}

const CatalogTable& CatalogTables::table(std::string_view language) const {
  return language == "de" ? german_.get() : english_.get();
}

std::optional<std::string> CatalogTables::lookup(std::string_view language, std::string_view key) const {
  const auto& chosen = table(language);
  if (auto it = chosen.find(key); it != chosen.end()) return it->second;
  const auto& english = english_.get();
  if (&english == &chosen) return std::nullopt;
  if (auto it = english.find(key); it != english.end()) return it->second;
  return std::nullopt;
}

std::string CatalogTables::translate(std::string_view language, std::string_view key) const {
  std::string desktop_key;
  desktop_key.reserve(key.size() + kDesktopSuffix.size());
  desktop_key.append(key).append(kDesktopSuffix);
  if (auto text = lookup(language, desktop_key)) return std::move(*text);
  if (auto text = lookup(language, key)) return std::move(*text);
  return std::string(key);
}

std::optional<std::string> catalog_lookup(std::string_view language, std::string_view key) {
  return native_tables().lookup(language, key);
}

std::string translate(std::string_view language, std::string_view key) {
  return native_tables().translate(language, key);
}

tavo_core::calc::Translate translator(std::string language) {
  return [language = std::move(language)](std::string_view key) { return translate(language, key); };
}

std::string plural_key(std::string_view base, std::int64_t count) {
  std::string key(base);
  key += count == 1 ? ".one" : ".other";
  return key;
}

std::string working_on_label(std::string_view language, std::optional<std::string_view> project_name) {
  namespace l10n = tavo_core::calc::l10n;
  std::string name;
  if (project_name) name = tavo_core::unicode::trim(*project_name);
  if (name.empty()) name = l10n::format_placeholders(translate(language, "quickadd.project.fallback"), {});
  return l10n::format_placeholders(translate(language, "menubar.workingOn"), {name});
}

}  // namespace tavo_app::settings
