#include "zarvo_graph/event_consumer/file_name_safe.hpp"

#include <unicode/utf8.h>

namespace zarvo_graph::event_consumer {

std::string file_name_safe(std::string_view text) {
  std::string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
    out += kept ? static_cast<char>(c) : '_';
  }
  return out;
}

}  // namespace zarvo_graph::event_consumer
