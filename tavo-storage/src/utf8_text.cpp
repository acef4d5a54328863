#include "utf8_text.hpp"

#include <fmt/format.h>

#include "tavo_core/unicode.hpp"

namespace tavo_storage {

StoreStatus require_utf8(std::initializer_list<NamedText> fields) {
  for (const auto& [field, text] : fields) {
    if (!text || tavo_core::unicode::is_valid_utf8(*text)) continue;
    return tavo_core::err(StoreError(zarvo_graph::sqlite::SqliteError{
        SQLITE_MISMATCH, SQLITE_MISMATCH, fmt::format("{} is not valid UTF-8 text", field)}));
  }
  return tavo_core::ok;
}

}  // namespace tavo_storage
