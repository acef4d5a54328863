#include "zarvo_graph/change_bus.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "change_bus_runner.hpp"
#include "random_id.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/unicode.hpp"

namespace zarvo_graph::change_bus {
namespace {

constexpr std::string_view kTarget = "zarvo_graph::change_bus";
using tavo_core::file_io::write_file;

std::optional<std::uint64_t> parse_counter(std::string_view text) {
  text = tavo_core::unicode::trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

constexpr int kRenameTries = 5;
constexpr std::chrono::milliseconds kRenamePause{10};
constexpr std::string_view kTemporaryPrefix = ".graph.changed.";

// A counter temporary ".graph.changed.<pid>.<uuid>.tmp" whose writer is gone: a post cut off by
// the end of its process. Temporaries of running processes (this one too) may be in flight.
bool is_dead_writers_temporary(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(".tmp")) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc() || end == name.data() || *end != '.' || pid <= 0) return false;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// True once per process for each counter: the first post looks for leftovers of dead writers,
// so that they cannot pile up, while every later post stays one write and one rename.
bool first_write_in(const std::filesystem::path& counter) {
  static std::mutex mutex;
  static std::set<std::filesystem::path> seen;
  std::lock_guard lock(mutex);
  return seen.insert(counter).second;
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
  // Without random bytes there is no temporary name; the direct write below still posts.
  if (const auto random = zarvo_graph::detail::random_bytes()) {
    const std::string name = fmt::format(".{}.{}.{}.tmp", counter_path_.filename().string(), ::getpid(),
                                         zarvo_graph::detail::uuid_v4_text(*random, true));
    // Not flushed: the counter only has to change for the watchers, and a flush under the bus
    // lock would hold up every other writer of the suite.
    tavo_core::file_io::AtomicWrite how{
        .temporary_name = [&](const std::string&) { return name; },
        .rename_tries = kRenameTries,
        .rename_pause = kRenamePause,
        .flush = false,
    };
    if (first_write_in(counter_path_)) how.is_stray = is_dead_writers_temporary;
    if (tavo_core::file_io::write_atomically(counter_path_, text, how)) return tavo_core::ok;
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
