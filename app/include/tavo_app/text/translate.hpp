#pragma once
// Texts in the user's interface language: the catalogue lookup with its fall-backs, the
// process-wide German flag for code without an application state at hand, the resolution of
// the interface language, and the few text rules the orchestration shares.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/settings/app_settings.hpp"
#include "tavo_storage/error.hpp"

namespace tavo_app::text {

// The embedded German and English catalogue tables. The embedded catalogues provide the one
// source of the process; until one is installed no key has a text.
class CatalogueSource {
 public:
  virtual ~CatalogueSource() = default;
  // The text of the key in the table of the language ("de" or "en"); nothing when missing.
  virtual std::optional<std::string> find(std::string_view language, std::string_view key) const = 0;
};

// Installs the process's catalogue source once; false (and the source dropped) when one is
// installed already.
bool install_catalogues(std::shared_ptr<const CatalogueSource> source);

// The German table for "de", the English one for any other language; a key missing from the
// German table is looked up in the English one.
std::optional<std::string> catalog_lookup(std::string_view language, std::string_view key);

// "<key>.desktop" first, then the key, each through catalog_lookup; else the key itself.
std::string translate(std::string_view language, std::string_view key);

// translate, then the placeholders filled with the arguments in order.
std::string translate_with_args(std::string_view language, std::string_view key,
                                const std::vector<std::string>& args = {});

// The process-wide flag whether the interface language is German; false at start.
void set_ui_german(bool german);
bool ui_is_german();
// "de" or "en" by that flag.
std::string_view flagged_ui_language();

// The operating system's preferred interface language (LANGUAGE, else LC_ALL, LC_MESSAGES,
// LANG); nothing when none is set.
std::optional<std::string> os_ui_language();

// The settings' language when it is exactly "de" or "en"; else "de" when the operating
// system's language, lower-cased, starts with "de"; else "en".
std::string resolve_ui_language(const settings::AppSettings& settings);
// The same with the operating system's language given.
std::string resolve_ui_language(const settings::AppSettings& settings, const std::optional<std::string>& os_language);

// "Working on %@" filled with the trimmed project name, or with the "project" fallback text
// when the name is missing or blank.
std::string working_on_label(std::string_view language, const std::optional<std::string>& project_name);

// A store error as the user reads it: its catalogue key filled with its arguments, or its
// English display text when it has no key.
std::string localized_store_error(std::string_view language, const tavo_storage::StoreError& error);

}  // namespace tavo_app::text
