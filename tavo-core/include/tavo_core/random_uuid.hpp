#pragma once
// A fresh random (version 4) UUID as lower-case text with hyphens: the ids of records, prompts
// and deliveries. Any thread may call it.

#include <string>

namespace tavo_core {

std::string random_uuid_text();

// The same in the simple form: 32 lower-case hexadecimal digits, no hyphens (the temporary
// names of files that other programs also replace).
std::string random_uuid_digits();

}  // namespace tavo_core
