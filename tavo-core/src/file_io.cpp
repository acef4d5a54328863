#include "tavo_core/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tavo_core::file_io {

std::error_code last_os_error() { return {errno, std::system_category()}; }

std::error_code write_file(const std::filesystem::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return last_os_error();
  std::error_code failed;
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed = last_os_error();
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !failed) failed = last_os_error();
  return failed;
}

}  // namespace tavo_core::file_io
