#pragma once
// A fresh random (version 4) UUID as lower-case text with hyphens: the ids of records, prompts
// and deliveries. Any thread may call it.

#include <string>

namespace tavo_core {

std::string random_uuid_text();

}  // namespace tavo_core
