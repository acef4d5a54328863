#include "tavo_core/random_uuid.hpp"

#include <uuid/uuid.h>

namespace tavo_core {

std::string random_uuid_text() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  char text[37];
  uuid_unparse_lower(uuid, text);
  return std::string(text);
}

}  // namespace tavo_core
