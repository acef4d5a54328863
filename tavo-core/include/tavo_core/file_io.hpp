#pragma once
// Small file-system helpers on POSIX descriptors, with errors as std::error_code values.
// Nothing here throws: every read or write of an outside file goes through these.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "tavo_core/result.hpp"

namespace tavo_core::file_io {

// The calling thread's errno as an error code.
std::error_code last_os_error();

// Creates or truncates the file and writes the whole text; empty on success.
std::error_code write_file(const std::filesystem::path& path, std::string_view text);

// The whole content of a regular file. A folder gives EISDIR, anything else that is not a
// regular file (a pipe, a device) gives EINVAL, so a stray object at the path never blocks or
// throws.
Result<std::string, std::error_code> read_file(const std::filesystem::path& path);

// Replaces the file's content as one step: the bytes go to a uniquely named temporary beside the
// file, are flushed, and the temporary is renamed over the file; the folder is flushed too. A
// failure leaves the old content and removes the temporary. A file that exists keeps its
// permission bits (a new file gets 0644 less the umask); a symbolic link is followed, so the file
// it names receives the bytes and the link stays.
Result<void, std::error_code> write_atomically(const std::filesystem::path& target, std::string_view bytes);

enum class Rotation { rotated, not_rotated };

// Renames the file to the same path with ".1" appended (replacing an older one) when it is
// larger than the threshold (strictly); a file that cannot be looked at is not rotated.
Result<Rotation, std::error_code> rotate_log_if_larger(const std::filesystem::path& path, std::uintmax_t threshold);

}  // namespace tavo_core::file_io
