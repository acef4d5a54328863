#pragma once
// Small file-system helpers on POSIX descriptors, with errors as std::error_code values.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tavo_core::file_io {

// The calling thread's errno as an error code.
std::error_code last_os_error();

// Creates or truncates the file and writes the whole text; empty on success.
std::error_code write_file(const std::filesystem::path& path, std::string_view text);

}  // namespace tavo_core::file_io
