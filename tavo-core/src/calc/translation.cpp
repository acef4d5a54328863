#include "tavo_core/calc/translation.hpp"

#include "tavo_core/calc/l10n.hpp"

namespace tavo_core::calc {

std::string fixed_text(const Translate& translate, std::string_view key) {
  return l10n::format_placeholders(translate(key), {});
}

}  // namespace tavo_core::calc
