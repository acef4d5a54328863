#include "tavo_app/text/translate.hpp"

#include "tavo_app/settings/catalog.hpp"
#include "tavo_core/calc/l10n.hpp"

namespace tavo_app::text {

std::string translate_with_args(std::string_view language, std::string_view key, const std::vector<std::string>& args) {
  return tavo_core::calc::l10n::format_placeholders(settings::translate(language, key), args);
}

std::string localized_store_error(std::string_view language, const tavo_storage::StoreError& error) {
  const auto key = error.locale_key();
  if (!key) return error.message();
  return translate_with_args(language, key->key, key->args);
}

}  // namespace tavo_app::text
