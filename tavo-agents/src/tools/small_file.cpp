#include "tavo_agents/tools/small_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavo_agents::tools {

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO returns at once; it is refused by its type below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > static_cast<off_t>(kSmallFileLimit))
    return std::nullopt;
  // One byte more than the limit tells a file that grew since the look at its size.
  std::string text(kSmallFileLimit + 1, '\0');
  std::size_t have = 0;
  while (have < text.size()) {
    const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    have += static_cast<std::size_t>(n);
  }
  if (have > kSmallFileLimit) return std::nullopt;
  text.resize(have);
  return text;
}

}  // namespace tavo_agents::tools
