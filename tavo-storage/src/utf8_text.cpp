#include "utf8_text.hpp"

#include "tavo_core/unicode.hpp"

namespace tavo_storage {

StoreStatus require_utf8(std::initializer_list<NamedText> fields) {
  for (const auto& [field, text] : fields) {
    if (!text || tavo_core::unicode::is_valid_utf8(*text)) continue;
    return tavo_core::err(StoreError(ValidationError::invalid_text(std::string(field))));
  }
  return tavo_core::ok;
}

}  // namespace tavo_storage
