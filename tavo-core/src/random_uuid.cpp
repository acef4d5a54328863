#include "tavo_core/random_uuid.hpp"

#include <uuid/uuid.h>

#include <string>

namespace tavo_core {

std::string random_uuid_text() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  char text[37];
  uuid_unparse_lower(uuid, text);
  return std::string(text);
}

std::string random_uuid_digits() {
  std::string digits = random_uuid_text();
  std::erase(digits, '-');
  return digits;
}

}  // namespace tavo_core
