#include "tavo_core/internal_client.hpp"

#include <algorithm>

namespace tavo_core {

bool is_internal_client_id(std::string_view id) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return id.size() == kInternalClientId.size() &&
         std::equal(id.begin(), id.end(), kInternalClientId.begin(),
                    [&](char a, char b) { return lower(a) == lower(b); });
}

}  // namespace tavo_core
