#include "zarvo_mcp/setup/runtime.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "tavo_core/file_io.hpp"
#include "tavo_core/random_uuid.hpp"
#include "tavo_core/unicode.hpp"

namespace zarvo_mcp::setup::runtime {
namespace fs = std::filesystem;
namespace {

bool is_regular_file_following_links(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::uint64_t> parse_part(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Names left by an earlier staging that ended early, or moved aside by a swap.
bool is_leftover(std::string_view name) {
  const bool own = name.starts_with("zarvo-mcp.") && (name.ends_with(".old") || name.ends_with(".tmp"));
  const bool bundle = name.starts_with("ZarvoMCP.app.") && name.ends_with(".old");
  return own || bundle;
}

void remove_leftovers(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& entry = it->path();
    if (!is_leftover(tavo_core::unicode::to_valid_utf8(entry.filename().string()))) continue;
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) continue;
    std::error_code ignored;
    if (S_ISDIR(info.st_mode)) fs::remove_all(entry, ignored);
    else fs::remove(entry, ignored);
  }
}

std::error_code rename_over(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return tavo_core::file_io::last_os_error();
}

// A byte copy that keeps the source's permission bits, so the staged file can be run.
std::error_code copy_executable(const fs::path& source, const fs::path& target) {
  auto bytes = tavo_core::file_io::read_file(source);
  if (!bytes) return bytes.error();
  if (auto failed = tavo_core::file_io::write_file(target, *bytes)) return failed;
  std::error_code error;
  fs::permissions(target, fs::status(source).permissions(), fs::perm_options::replace, error);
  return error;
}

// The runtime folder's locks, released the other way round from how they were taken.
struct HeldInOrder {
  std::vector<zarvo_graph::migration_lock::HeldLock> locks;
  ~HeldInOrder() {
    while (!locks.empty()) locks.pop_back();
  }
};

tavo_core::Result<RuntimeOutcome, SetupError> install(const fs::path& folder, const fs::path& source,
                                                      std::string_view version) {
  remove_leftovers(folder);
  const fs::path executable = folder / kExecutableName;
  const fs::path temporary = folder / ("zarvo-mcp." + tavo_core::random_uuid_digits() + ".tmp");
  auto fail = [&](std::error_code error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return tavo_core::err(SetupError::from_io(error));
  };
  if (auto failed = copy_executable(source, temporary)) return fail(failed);
  if (auto failed = rename_over(temporary, executable)) {
    // A folder in the way, or a file that cannot be replaced in place: move it aside, since a
    // server started from it may still be running.
    struct stat info {};
    if (::lstat(executable.c_str(), &info) != 0) return fail(failed);
    const fs::path aside = folder / ("zarvo-mcp." + tavo_core::random_uuid_digits() + ".old");
    if (auto moved = rename_over(executable, aside)) return fail(moved);
    if (auto again = rename_over(temporary, executable)) return fail(again);
  }
  const fs::path version_temporary = folder / ("zarvo-mcp.version." + tavo_core::random_uuid_digits() + ".tmp");
  if (auto failed = tavo_core::file_io::write_file(version_temporary, std::string(version) + "\n"))
    return tavo_core::err(SetupError::from_io(failed));
  if (auto failed = rename_over(version_temporary, folder / kVersionFileName))
    return tavo_core::err(SetupError::from_io(failed));
  return RuntimeOutcome::Installed;
}

}  // namespace

std::string_view outcome_name(RuntimeOutcome outcome) {
  switch (outcome) {
    case RuntimeOutcome::Installed: return "Installed";
    case RuntimeOutcome::Unchanged: return "Unchanged";
    case RuntimeOutcome::KeptNewerRuntime: return "KeptNewerRuntime";
  }
  return "Installed";
}

std::optional<Version> parse_version(std::string_view text) {
  Version version{};
  for (std::size_t index = 0; index < version.size(); ++index) {
    const auto dot = text.find('.');
    const bool last = index + 1 == version.size();
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    auto part = parse_part(text.substr(0, dot));
    if (!part) return std::nullopt;
    version[index] = *part;
    if (!last) text.remove_prefix(dot + 1);
  }
  return version;
}

std::optional<std::string> installed_version(const fs::path& folder) {
  auto bytes = tavo_core::file_io::read_file(folder / kVersionFileName);
  if (!bytes || !tavo_core::unicode::is_valid_utf8(*bytes)) return std::nullopt;
  std::string trimmed(tavo_core::unicode::trim(*bytes));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

tavo_core::Result<RuntimeOutcome, SetupError> install_runtime(const RuntimeDir& dir, const fs::path& source,
                                                              std::string_view version) {
  const auto shipped = parse_version(version);
  if (!shipped) return tavo_core::err(SetupError::of(SetupError::Kind::InvalidRuntimeVersion));
  if (!is_regular_file_following_links(source)) return tavo_core::err(SetupError::of(SetupError::Kind::NotShipped));
  std::error_code error;
  fs::create_directories(dir.path, error);
  if (error) return tavo_core::err(SetupError::from_io(error));

  HeldInOrder held;
  for (const auto& lock : setup::runtime_lock_set(dir.path, {kFirstLock, kSecondLock})) {
    auto taken = lock.acquire(dir.lock_timeout);
    if (!taken) return tavo_core::err(SetupError::of(SetupError::Kind::Lock));
    held.locks.push_back(std::move(*taken));
  }

  const auto installed = installed_version(dir.path);
  const bool present = is_regular_file_following_links(dir.path / kExecutableName);
  if (installed) {
    if (const auto staged = parse_version(*installed)) {
      if (*staged == *shipped && present) return RuntimeOutcome::Unchanged;
      if (*staged > *shipped) return RuntimeOutcome::KeptNewerRuntime;
    }
  }
  return install(dir.path, source, version);
}

}  // namespace zarvo_mcp::setup::runtime

namespace zarvo_mcp::setup {

std::vector<zarvo_graph::migration_lock::MigrationLock> runtime_lock_set(const std::filesystem::path& runtime_folder,
                                                                          const std::vector<std::string_view>& names) {
  std::vector<zarvo_graph::migration_lock::MigrationLock> locks;
  for (const auto name : names) {
    zarvo_graph::migration_lock::MigrationLock lock;
    lock.writer_lock_path = runtime_folder / name;
    locks.push_back(std::move(lock));
  }
  return locks;
}

}  // namespace zarvo_mcp::setup
