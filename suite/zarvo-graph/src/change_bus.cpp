#include "zarvo_graph/change_bus.hpp"

#include <fcntl.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <thread>

#include "change_bus_runner.hpp"
#include "random_id.hpp"
#include "tavo_core/log.hpp"

namespace zarvo_graph::change_bus {
namespace {

constexpr std::string_view kTarget = "zarvo_graph::change_bus";
constexpr int kRenameTries = 5;
constexpr std::chrono::milliseconds kRenamePause{10};

std::error_code last_os_error() { return {errno, std::system_category()}; }

// Creates or truncates the file and writes the whole text.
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

// Trims Unicode white space at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(s, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::optional<std::uint64_t> parse_counter(std::string_view text) {
  text = trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ChangeBus::ChangeBus(const std::filesystem::path& container)
    : counter_path_(container / "graph.changed"), lock_(migration_lock::MigrationLock::for_store(container, "changebus")) {}

std::optional<std::uint64_t> ChangeBus::read_counter() const {
  const auto text = detail::read_counter_text(counter_path_);
  if (!text) return std::nullopt;
  return parse_counter(*text);
}

GraphStatus ChangeBus::write_counter(std::uint64_t value) const {
  const std::filesystem::path folder = counter_path_.parent_path();
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
  const std::string text = std::to_string(value) + "\n";

  const auto random = zarvo_graph::detail::random_bytes();
  if (!random) {
    tavo_core::log::error(kTarget, "ChangeBus: could not post change: {}", random.error().io_error().message());
    return tavo_core::err(random.error());
  }
  const std::filesystem::path temporary =
      folder / fmt::format(".graph.changed.{}.{}.tmp", ::getpid(), zarvo_graph::detail::uuid_v4_text(*random, true));
  if (!write_file(temporary, text)) {
    for (int attempt = 1; attempt <= kRenameTries; ++attempt) {
      if (::rename(temporary.c_str(), counter_path_.c_str()) == 0) return tavo_core::ok;
      if (attempt < kRenameTries) std::this_thread::sleep_for(kRenamePause);
    }
    ::unlink(temporary.c_str());
  }
  if (const std::error_code failed = write_file(counter_path_, text))
    tavo_core::log::warn(kTarget, "ChangeBus: could not post change: {}", failed.message());
  return tavo_core::ok;
}

GraphStatus ChangeBus::locked_increment() const {
  const auto value = read_counter();
  return write_counter(value ? *value + 1 : 1);
}

GraphStatus ChangeBus::increment_under_lock(std::chrono::nanoseconds wait) const {
  return lock_.with_write_lock(wait, [this] { return locked_increment(); });
}

GraphStatus ChangeBus::post() const {
  if (auto held = lock_.acquire(kPostLockWait)) return locked_increment();
  // Another writer kept the lock (or it could not be opened): the text must still change, and a
  // random step keeps two such writers from writing the same number.
  const auto random = zarvo_graph::detail::random_bytes();
  if (!random) {
    tavo_core::log::error(kTarget, "ChangeBus: could not post change: {}", random.error().io_error().message());
    return tavo_core::err(random.error());
  }
  const std::uint64_t step = std::uint64_t{random->back()} + 1;
  return write_counter(read_counter().value_or(0) + step);
}

}  // namespace zarvo_graph::change_bus
