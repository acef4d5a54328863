#pragma once
// The translation catalogues built into the program and the native lookups over them. A
// catalogue is one flat JSON object from dotted key to text; its table is parsed once, on the
// first lookup that needs it, and only read afterwards.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tavo_core/calc/translation.hpp"

namespace tavo_app::settings {

// The embedded catalogue documents (UTF-8 JSON): the very bytes of the front end's files.
struct UiCatalog {
  std::string_view german;
  std::string_view english;
};
const UiCatalog& ui_catalog();

struct CatalogKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
using CatalogTable = std::unordered_map<std::string, std::string, CatalogKeyHash, std::equal_to<>>;

// The members of a document that is one JSON object of texts; an empty table for anything else
// (malformed JSON or UTF-8, a value that is no text, anything but white space after the object).
CatalogTable parse_catalog(std::string_view document);

// A German and an English table over two documents, each parsed on its first use under a
// one-time initialisation, so any number of threads may ask at once. "de" selects German,
// every other language English.
class CatalogTables {
 public:
  explicit CatalogTables(UiCatalog documents);
  CatalogTables(const CatalogTables&) = delete;
  CatalogTables& operator=(const CatalogTables&) = delete;

  const CatalogTable& table(std::string_view language) const;
  // The key in the language's table, then in the English one.
  std::optional<std::string> lookup(std::string_view language, std::string_view key) const;
  // The key followed by ".desktop", then the key, each by `lookup`; else the key itself.
  std::string translate(std::string_view language, std::string_view key) const;

 private:
  struct LazyTable {
    std::string_view document;
    mutable std::once_flag once;
    mutable CatalogTable table;
    const CatalogTable& get() const;
  };
  LazyTable german_;
  LazyTable english_;
};

// The lookups of native dialogs, errors, notifications and PDF/CSV texts, over their own pair of
// tables from the embedded catalogues.
std::optional<std::string> catalog_lookup(std::string_view language, std::string_view key);
// Never fails: a missing text shows its key.
std::string translate(std::string_view language, std::string_view key);
// `translate` bound to a language, as the calculations that produce texts take it.
tavo_core::calc::Translate translator(std::string language);

// The key of a plural pair for a count: "<base>.one" for exactly 1, "<base>.other" for every
// other count (0 included); the count is then the text's first argument.
std::string plural_key(std::string_view base, std::int64_t count);

// The description a started timer gets when it needs a generated one: "menubar.workingOn"
// filled with the trimmed project name, or with "quickadd.project.fallback" when the name is
// missing or blank.
std::string working_on_label(std::string_view language, std::optional<std::string_view> project_name);

}  // namespace tavo_app::settings
