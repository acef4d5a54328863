#include "tavo_core/file_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>
#include <thread>
#include <utility>

#include "tavo_core/unicode.hpp"

namespace tavo_core::file_io {
namespace {

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

int system_rename(const char* from, const char* to) { return ::rename(from, to); }
int system_fsync(int fd) { return ::fsync(fd); }

std::atomic<int (*)(const char*, const char*)> g_rename{&system_rename};
std::atomic<int (*)(int)> g_fsync{&system_fsync};

// A file system that cannot flush (EINVAL, ENOTSUP) still gets the file.
bool flush_failed(int fd) {
  return g_fsync.load()(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP;
}

constexpr std::string_view kDefaultInfix = ".tmp-";
constexpr std::string_view kNameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kUniqueLength = 6;

// "<prefix>" followed by exactly six letters or digits: a temporary of the default naming.
bool is_default_temporary(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kUniqueLength) return false;
  return name.substr(prefix.size()).find_first_not_of(kNameLetters) == std::string_view::npos;
}

// Removes the regular files of the folder whose names the test picks, except the name about to
// be written. Entries that vanish or cannot be removed are passed over: they cost nothing but
// space, and the save itself does not depend on them.
void remove_strays(const std::filesystem::path& folder, const std::function<bool(std::string_view)>& is_stray,
                   const std::optional<std::string>& keep) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || (keep && name == *keep) || !is_stray(name)) continue;
    struct stat info {};
    if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    (void)::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

using Created = Result<TempFile, std::error_code>;

// A temporary whose name the caller fixed: created or truncated, never through a link that
// someone left at that name.
Created create_named(const std::filesystem::path& temporary) {
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return err(last_os_error());
  return TempFile{temporary, Descriptor(fd)};
}

// A file that did not exist before, never through a link.
Created create_exclusive(const std::filesystem::path& temporary) {
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return err(last_os_error());
  return TempFile{temporary, Descriptor(fd)};
}

// ".<name>.tmp-XXXXXX" with a name no other file has. Opened like any new file (0644 less the
// umask), which mkstemp's fixed 0600 would not give.
Created create_unique(const std::filesystem::path& folder, const std::string& file_name) {
  std::error_code last = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint8_t random[kUniqueLength];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return err(last_os_error());
    std::string name = "." + file_name + std::string(kDefaultInfix);
    for (const std::uint8_t byte : random) name += kNameLetters[byte % kNameLetters.size()];
    const std::filesystem::path temporary = folder / name;
    auto created = create_exclusive(temporary);
    if (created) return created;
    last = created.error();
    if (last != std::errc::file_exists) break;
  }
  return err(last);
}

// The file a chain of symbolic links ends at; the path itself when it is no link or the chain is
// broken (then the save creates the file the last link names).
std::filesystem::path resolve_links(const std::filesystem::path& target) {
  std::filesystem::path current = target;
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) return current;
    auto next = std::filesystem::read_symlink(current, ec);
    if (ec) return current;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

std::uint32_t system_subsecond() {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return static_cast<std::uint32_t>(now.tv_nsec);
}

std::atomic<SubsecondClock> g_subsecond{&system_subsecond};
std::atomic<std::uint64_t> g_temporary_attempts{0};

constexpr int kTemporaryAttempts = 16;
constexpr std::size_t kBaseCharacters = 64;

// The target's last component as valid UTF-8, cut after its 64th character.
std::string temporary_base(const std::filesystem::path& target) {
  const std::string name = target.filename().string();
  if (name.empty()) return "file";
  const std::string valid = tavo_core::unicode::to_valid_utf8(name);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(valid[i]) & 0xC0) != 0x80;
    if (starts_character && ++characters > kBaseCharacters) return valid.substr(0, i);
  }
  return valid;
}

}  // namespace

std::error_code last_os_error() { return {errno, std::system_category()}; }

std::error_code write_file(const std::filesystem::path& path, std::string_view text) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return last_os_error();
  auto failed = write_all(fd.get(), text);
  if (fd.close() != 0 && !failed) failed = last_os_error();
  return failed;
}

Result<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  // Non-blocking, so that a pipe at the path cannot hold up the caller.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return err(last_os_error());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return err(last_os_error());
  if (S_ISDIR(info.st_mode)) return err(std::error_code(EISDIR, std::system_category()));
  if (!S_ISREG(info.st_mode)) return err(std::error_code(EINVAL, std::system_category()));
  std::string bytes;
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_os_error());
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

Result<void, std::error_code> write_atomically(const std::filesystem::path& target, std::string_view bytes,
                                               const AtomicWrite& how) {
  const auto file = resolve_links(target);
  auto folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const std::string file_name = file.filename().string();

  std::optional<std::string> given;
  if (!how.beside_unique) {
    if (how.temporary_name) given = how.temporary_name(file_name);
    if (how.is_stray) {
      remove_strays(folder, how.is_stray, given);
    } else if (!given) {
      const std::string prefix = "." + file_name + std::string(kDefaultInfix);
      remove_strays(folder, [&](std::string_view name) { return is_default_temporary(name, prefix); }, given);
    }
  }

  auto created = how.beside_unique ? create_temp_file_beside(folder, file)
                 : given            ? create_named(folder / *given)
                                    : create_unique(folder, file_name);
  if (!created) return err(created.error());
  Descriptor fd = std::move(created->file);
  const std::filesystem::path temporary = std::move(created->path);
  auto fail = [&](std::error_code why) -> Result<void, std::error_code> {
    ::unlink(temporary.c_str());
    return err(why);
  };

  // The temporary takes the file's permission bits before any byte of the new content lands.
  struct stat existing {};
  if (how.mode) {
    if (::fchmod(fd.get(), static_cast<mode_t>(*how.mode & 07777)) != 0) return fail(last_os_error());
  } else if (::stat(file.c_str(), &existing) == 0 && ::fchmod(fd.get(), existing.st_mode & 07777) != 0) {
    return fail(last_os_error());
  }
  if (auto failed = write_all(fd.get(), bytes)) return fail(failed);
  if (how.flush && flush_failed(fd.get())) return fail(last_os_error());
  if (fd.close() != 0) return fail(last_os_error());
  if (how.before_rename && !how.before_rename()) return fail(std::make_error_code(std::errc::operation_canceled));

  const int tries = std::max(how.rename_tries, 1);
  for (int attempt = 1;; ++attempt) {
    if (g_rename.load()(temporary.c_str(), file.c_str()) == 0) break;
    const std::error_code failed = last_os_error();
    if (attempt >= tries) return fail(failed);
    std::this_thread::sleep_for(how.rename_pause);
  }

  if (!how.flush) return ok;
  // The rename is durable only once the folder entry is on disk; the new content already is.
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)flush_failed(dir.get());
  return ok;
}

Result<void, std::error_code> edit_file(const std::filesystem::path& path, const FileEdit& edit, AtomicWrite how,
                                        int rounds) {
  auto read_bytes = [&]() -> Result<std::optional<std::string>, std::error_code> {
    auto bytes = read_file(path);
    if (bytes) return std::optional<std::string>(std::move(*bytes));
    if (bytes.error() == std::errc::no_such_file_or_directory) return std::optional<std::string>{};
    return err(bytes.error());
  };
  for (int round = 0; round < rounds; ++round) {
    TAVO_ASSIGN_OR_RETURN(const auto bytes, read_bytes());
    const auto next = edit(bytes);
    if (!next) return ok;
    how.before_rename = [&] {
      auto again = read_bytes();
      return again && *again == bytes;
    };
    auto written = write_atomically(path, *next, how);
    if (written || written.error() != std::errc::operation_canceled) return written;
  }
  return err(std::make_error_code(std::errc::resource_unavailable_try_again));
}

WriterCalls set_writer_calls(WriterCalls calls) {
  return WriterCalls{g_rename.exchange(calls.rename), g_fsync.exchange(calls.fsync)};
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int Descriptor::close() {
  const int result = ::close(fd_);
  fd_ = -1;
  return result;
}

Result<TempFile, std::error_code> create_temp_file_beside(const std::filesystem::path& folder,
                                                          const std::filesystem::path& target) {
  const std::string prefix = "." + temporary_base(target) + "." + std::to_string(::getpid()) + "-";
  std::error_code last;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::uint64_t counter = g_temporary_attempts.fetch_add(1);
    const std::string name =
        prefix + std::to_string(counter) + "-" + std::to_string(g_subsecond.load()()) + ".tmp";
    const std::filesystem::path temporary = folder / name;
    auto created = create_exclusive(temporary);
    if (created) return created;
    last = created.error();
    if (last != std::errc::file_exists) break;
  }
  return err(last);
}

Result<void, std::error_code> write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  return write_atomically(target, bytes, AtomicWrite{.beside_unique = true});
}

SubsecondClock set_temporary_clock(SubsecondClock clock) { return g_subsecond.exchange(clock); }

Result<bool, std::error_code> rotate_file_if_larger(const std::filesystem::path& path, std::uint64_t limit) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (static_cast<std::uint64_t>(st.st_size) <= limit) return false;
  const std::filesystem::path previous = path.string() + ".1";
  if (g_rename.load()(path.c_str(), previous.c_str()) != 0) return err(last_os_error());
  return true;
}

void prune_prefixed_files(const std::filesystem::path& folder, std::string_view prefix, std::size_t keep) {
  std::vector<std::filesystem::path> family;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (it->path().filename().native().starts_with(prefix)) family.push_back(it->path());
  }
  if (family.size() <= keep) return;
  std::sort(family.begin(), family.end());
  // unlink, not remove: a sub-folder of the family's name is not a file of it and stays.
  for (std::size_t i = family.size() - keep; i-- > 0;) (void)::unlink(family[i].c_str());
}

}  // namespace tavo_core::file_io
