#include "tavo_app/text/translate.hpp"

#include <atomic>

#include "tavo_app/settings/catalog.hpp"
#include "tavo_core/calc/l10n.hpp"

namespace tavo_app::text {

namespace {

std::atomic<bool> g_ui_german{false};

}  // namespace

std::string translate_with_args(std::string_view language, std::string_view key, const std::vector<std::string>& args) {
  return tavo_core::calc::l10n::format_placeholders(settings::translate(language, key), args);
}

void set_ui_german(bool german) { g_ui_german.store(german, std::memory_order_relaxed); }
bool ui_is_german() { return g_ui_german.load(std::memory_order_relaxed); }
std::string_view flagged_ui_language() { return ui_is_german() ? "de" : "en"; }

std::string localized_store_error(std::string_view language, const tavo_storage::StoreError& error) {
  const auto key = error.locale_key();
  if (!key) return error.message();
  return translate_with_args(language, key->key, key->args);
}

}  // namespace tavo_app::text
