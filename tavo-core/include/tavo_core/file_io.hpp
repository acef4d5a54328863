#pragma once
// Small file-system helpers on POSIX descriptors, with errors as std::error_code values.
// Nothing here throws: every read or write of an outside file goes through these.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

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
  // The temporary is made by create_temp_file_beside instead (temporary_name and is_stray are
  // then not asked): a name no process of the suite can share, so no leftover is looked for.
  bool beside_unique = false;
  // The permission bits the file gets. Unset: an existing file keeps its own, a new one gets
  // 0644 less the umask. A copy of a private file (a backup) passes the original's bits, so the
  // copy is never readable by more users than the original.
  std::optional<unsigned> mode{};
};

// Replaces the file's content as one step: the bytes go to a temporary beside the file (named as
// `how` says), are flushed when asked, and the temporary is renamed over the file. A failure
// leaves the old content and removes the temporary. A file that exists keeps its permission
// bits (a new file gets 0644 less the umask); a symbolic link is followed, so the file it names
// receives the bytes and the link stays. Two saves of one file with a fixed temporary name
// must not run at the same time. Any thread may call it; it blocks for the rename pauses.
Result<void, std::error_code> write_atomically(const std::filesystem::path& target, std::string_view bytes,
                                               const AtomicWrite& how = {});

// From the file's bytes as read (none: no file) to the bytes to write, or none to leave the
// file as it is.
using FileEdit = std::function<std::optional<std::string>(const std::optional<std::string>& bytes)>;

// Reads the file, edits its bytes and writes the result with write_atomically, renaming only
// while the file still holds what was read (how.before_rename is replaced by that check). A
// file that another program saved meanwhile is read and edited again, so that program's change
// is kept; after `rounds` such rounds EAGAIN, and the file is left as the other program wrote
// it. A read failure other than a missing file is returned as it is. An edit that fails in its
// own terms returns none and keeps its reason. Any thread may call it; it blocks for the file work.
Result<void, std::error_code> edit_file(const std::filesystem::path& path, const FileEdit& edit, AtomicWrite how = {},
                                        int rounds = 3);

// An open descriptor, closed when the object ends.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();
  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Closes now; the close call's result (0, or -1 with errno set).
  int close();

 private:
  int fd_;
};

struct TempFile {
  std::filesystem::path path;
  Descriptor file;  // open for writing
};

// A new, empty file in the folder for replacing `target`: named "." + base + "." + process id +
// "-" + counter + "-" + nanoseconds + ".tmp", where base is the target's last component (valid
// UTF-8, cut to its first 64 characters; "file" when it has none), counter a process-wide count of
// attempts and nanoseconds the sub-second part of the wall clock. Created new (an existing file
// or link of that name is never opened); a name taken is tried again, 16 attempts in all, the
// last already-exists error after that. Any other failure (a missing folder) ends the attempts.
Result<TempFile, std::error_code> create_temp_file_beside(const std::filesystem::path& folder,
                                                          const std::filesystem::path& target);

// write_atomically with its temporary from create_temp_file_beside, in the target's folder ("."
// for a bare name; the folder is not created). The form of every file another program of the
// suite may replace too: exports, window sizes, the catalog state.
Result<void, std::error_code> write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// The wall clock's sub-second nanoseconds that create_temp_file_beside names with, replaceable
// so that tests can know the names of the next attempts. Returns the previous clock.
using SubsecondClock = std::uint32_t (*)();
SubsecondClock set_temporary_clock(SubsecondClock clock);

// The rename and flush calls of write_atomically, replaceable so that tests can count their
// tries or make them fail. Installs the calls for every later save and returns the previous.
struct WriterCalls {
  int (*rename)(const char* from, const char* to);
  int (*fsync)(int fd);
};
WriterCalls set_writer_calls(WriterCalls calls);

// Renames the file to the same path with ".1" appended (replacing an older one) when it is
// larger than the limit (strictly): true when it moved. A file that cannot be looked at (missing,
// not readable) gives false; only a failed rename is an error, and the file then stays.
Result<bool, std::error_code> rotate_file_if_larger(const std::filesystem::path& path, std::uint64_t limit);

// Keeps the newest `keep` of a family of files in the folder: the entries whose name starts with
// the prefix (byte for byte, whatever their kind), in name order, of which all but the last
// `keep` are removed. The families name their files prefix + "%Y%m%dT%H%M%SZ" + ..., so name
// order is age order. An unlistable folder, an unreadable entry and a failed removal (a folder
// that is not empty) are passed over.
void prune_prefixed_files(const std::filesystem::path& folder, std::string_view prefix, std::size_t keep);

}  // namespace tavo_core::file_io
