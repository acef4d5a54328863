#include "tavo_core/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tavo_core::file_io {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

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

// A file system that cannot flush (EINVAL, ENOTSUP) still gets the file.
bool flush_failed(int fd) {
  return ::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP;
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

}  // namespace

std::error_code last_os_error() { return {errno, std::system_category()}; }

std::error_code write_file(const std::filesystem::path& path, std::string_view text) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) return last_os_error();
  auto failed = write_all(fd.get(), text);
  if (fd.close() != 0 && !failed) failed = last_os_error();
  return failed;
}

Result<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  // Non-blocking, so that a pipe at the path cannot hold up the caller.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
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

Result<void, std::error_code> write_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const auto file = resolve_links(target);
  auto folder = file.parent_path();
  if (folder.empty()) folder = ".";

  std::string name = (folder / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
  Fd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.valid()) return err(last_os_error());
  const std::filesystem::path temporary = name;
  auto fail = [&](std::error_code why) -> Result<void, std::error_code> {
    ::unlink(temporary.c_str());
    return err(why);
  };

  struct stat existing {};
  mode_t mode = 0;
  if (::stat(file.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0644 & ~mask;
  }
  if (::fchmod(fd.get(), mode) != 0) return fail(last_os_error());
  if (auto failed = write_all(fd.get(), bytes)) return fail(failed);
  if (flush_failed(fd.get())) return fail(last_os_error());
  if (fd.close() != 0) return fail(last_os_error());
  if (::rename(temporary.c_str(), file.c_str()) != 0) return fail(last_os_error());

  // The rename is durable only once the folder entry is on disk; the new content already is.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) (void)flush_failed(dir.get());
  return ok;
}

Result<Rotation, std::error_code> rotate_log_if_larger(const std::filesystem::path& path, std::uintmax_t threshold) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Rotation::not_rotated;
  if (static_cast<std::uintmax_t>(st.st_size) <= threshold) return Rotation::not_rotated;
  const std::filesystem::path previous = path.string() + ".1";
  if (::rename(path.c_str(), previous.c_str()) != 0) return err(last_os_error());
  return Rotation::rotated;
}

}  // namespace tavo_core::file_io
