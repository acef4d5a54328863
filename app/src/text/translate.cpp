#include "tavo_app/text/translate.hpp"

#include <atomic>
#include <cstdlib>

#include "tavo_app/once/set_once.hpp"
#include "tavo_core/calc/l10n.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::text {

namespace {

once::SetOnce<std::shared_ptr<const CatalogueSource>>& catalogue_cell() {
  static once::SetOnce<std::shared_ptr<const CatalogueSource>> cell;
  return cell;
}

std::atomic<bool> g_ui_german{false};

}  // namespace

bool install_catalogues(std::shared_ptr<const CatalogueSource> source) {
  return catalogue_cell().set(std::move(source));
}

std::optional<std::string> catalog_lookup(std::string_view language, std::string_view key) {
  const auto* source = catalogue_cell().get();
  if (!source || !*source) return std::nullopt;
  if (language == "de") {
    if (auto text = (*source)->find("de", key)) return text;
  }
  return (*source)->find("en", key);
}

std::string translate(std::string_view language, std::string_view key) {
  if (auto text = catalog_lookup(language, std::string(key) + ".desktop")) return *text;
  if (auto text = catalog_lookup(language, key)) return *text;
  return std::string(key);
}

std::string translate_with_args(std::string_view language, std::string_view key, const std::vector<std::string>& args) {
  return tavo_core::calc::l10n::format_placeholders(translate(language, key), args);
}

void set_ui_german(bool german) { g_ui_german.store(german, std::memory_order_relaxed); }
bool ui_is_german() { return g_ui_german.load(std::memory_order_relaxed); }
std::string_view flagged_ui_language() { return ui_is_german() ? "de" : "en"; }

std::optional<std::string> os_ui_language() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value) continue;
    std::string_view text = tavo_core::unicode::trim(value);
    // LANGUAGE lists languages by preference; the first one counts.
    if (const auto colon = text.find(':'); colon != std::string_view::npos) text = text.substr(0, colon);
    if (!text.empty()) return std::string(text);
  }
  return std::nullopt;
}

std::string resolve_ui_language(const settings::AppSettings& settings) {
  return resolve_ui_language(settings, os_ui_language());
}

std::string resolve_ui_language(const settings::AppSettings& settings, const std::optional<std::string>& os_language) {
  if (settings.language == "de" || settings.language == "en") return *settings.language;
  if (os_language && tavo_core::unicode::to_lower(*os_language).starts_with("de")) return "de";
  return "en";
}

std::string working_on_label(std::string_view language, const std::optional<std::string>& project_name) {
  std::string name;
  if (project_name) name = std::string(tavo_core::unicode::trim(*project_name));
  if (name.empty()) name = translate_with_args(language, "quickadd.project.fallback");
  return translate_with_args(language, "menubar.workingOn", {name});
}

std::string localized_store_error(std::string_view language, const tavo_storage::StoreError& error) {
  const auto key = error.locale_key();
  if (!key) return error.message();
  return translate_with_args(language, key->key, key->args);
}

}  // namespace tavo_app::text
