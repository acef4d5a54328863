#pragma once
// Small file-system helpers on POSIX descriptors, with errors as std::error_code values.
// Nothing here throws: every read or write of an outside file goes through these.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// How one kind of file is saved by write_atomically. The defaults suit a file whose temporary
// name nobody relies on; a caller whose file format fixes the temporary's name, its retries or
// its flushing says so here.
struct AtomicWrite {
  // The temporary's name in the file's folder, given the file's name (after links are
  // followed); asked once per save, before is_stray. Unset: "." + name + ".tmp-" + six random letters or
  // digits, new for each save. A given name is created or truncated (never through a link).
  std::function<std::string(const std::string& file_name)> temporary_name{};
  // Tells, by its name, a temporary that an earlier save of this kind left in the folder (a
  // process ended mid-save); each save first removes those. Unset with a temporary_name set:
  // nothing is removed (a fixed name is simply overwritten by the next save). Unset without:
  // the default name's leftovers of the same file, ".<name>.tmp-XXXXXX".
  std::function<bool(std::string_view entry_name)> is_stray{};
  // Renames tried before the save fails, with this pause between two tries.
  int rename_tries = 1;
  std::chrono::milliseconds rename_pause{0};
  // Whether the bytes, and after the rename the folder entry, are flushed to the disk. A file
  // system that cannot flush (EINVAL, ENOTSUP) still gets the file.
  bool flush = true;
  // Asked once the bytes are in the temporary, just before the first rename: false gives the
  // save up (the temporary is removed, the file untouched) with ECANCELED. A caller whose file
  // another program may change meanwhile checks here that it still holds what was read.
  std::function<bool()> before_rename{};
};

// Replaces the file's content as one step: the bytes go to a temporary beside the file (named as
// `how` says), are flushed when asked, and the temporary is renamed over the file. A failure
// leaves the old content and removes the temporary. A file that exists keeps its permission
// bits (a new file gets 0644 less the umask); a symbolic link is followed, so the file it names
// receives the bytes and the link stays. Two saves of one file with a fixed temporary name
// must not run at the same time. Any thread may call it; it blocks for the rename pauses.
Result<void, std::error_code> write_atomically(const std::filesystem::path& target, std::string_view bytes,
                                               const AtomicWrite& how = {});

// The rename and flush calls of write_atomically, replaceable so that tests can count their
// tries or make them fail. Installs the calls for every later save and returns the previous.
struct WriterCalls {
  int (*rename)(const char* from, const char* to);
  int (*fsync)(int fd);
};
WriterCalls set_writer_calls(WriterCalls calls);

enum class Rotation { rotated, not_rotated };

// Renames the file to the same path with ".1" appended (replacing an older one) when it is
// larger than the threshold (strictly); a file that cannot be looked at is not rotated.
Result<Rotation, std::error_code> rotate_log_if_larger(const std::filesystem::path& path, std::uintmax_t threshold);

}  // namespace tavo_core::file_io
