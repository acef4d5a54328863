#include "zarvo_graph/app_registry/app_registry.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "path_text.hpp"
#include "random_id.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_graph/app_registry/install_locations.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/error_fmt.hpp"
#include "zarvo_graph/json_writer.hpp"
#include "tavo_core/file_io.hpp"
#include "props_decoder.hpp"

namespace zarvo_graph::app_registry {
namespace {

constexpr std::string_view kTarget = "zarvo_graph::app_registry";
constexpr std::chrono::milliseconds kLockPollInterval{20};
constexpr int kRenameTries = 5;
constexpr std::chrono::milliseconds kRenamePause{20};

using tavo_core::file_io::last_os_error;
using tavo_core::file_io::write_file;

std::filesystem::path app_file(const std::filesystem::path& container, SuiteApp app, std::string_view suffix) {
  return registry_dir(container) / (std::string(app.id()) + std::string(suffix));
}

// One non-blocking try for an exclusive lock over the whole file: 0, EWOULDBLOCK or the error.
int try_exclusive_lock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Something exists at the path (following links), as far as its metadata can be read.
bool exists_at(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Path components as a path prefix test sees them: separators collapsed, "." dropped.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.starts_with('/')) parts.emplace_back("/");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto inner = components(path.native());
  const auto outer = components(folder.native());
  return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// "<id>.<32 lower-case hexadecimal digits>.tmp": a temporary of the registration write.
bool is_registration_temporary(std::string_view name, std::string_view id) {
  constexpr std::size_t kHexDigits = 32;
  if (!name.starts_with(id) || !name.ends_with(".tmp")) return false;
  name.remove_prefix(id.size());
  name.remove_suffix(4);
  return name.size() == kHexDigits + 1 && name.front() == '.' &&
         name.substr(1).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The registration write of register_app; its failure is only logged.
GraphStatus write_registration(const std::filesystem::path& container, SuiteApp app,
                               const std::filesystem::path& executable, const std::string& version) {
  const auto executable_text = detail::exact_path_text(executable);
  if (!executable_text) return tavo_core::err(GraphError::json("path contains invalid UTF-8 characters"));
  const std::string text = json_to_string(AppRegistration{*executable_text, version}, kPretty);

  const auto random = detail::random_bytes();
  if (!random) return tavo_core::err(random.error());
  const std::string id(app.id());
  const std::string temporary = id + "." + detail::uuid_v4_text(*random, false) + ".tmp";
  // Registrations of one application run one at a time, under its presence lock, so any other
  // temporary of it is a leftover of a registration that was cut off.
  const tavo_core::file_io::AtomicWrite how{
      .temporary_name = [&](const std::string&) { return temporary; },
      .is_stray = [&](std::string_view name) { return is_registration_temporary(name, id); },
      .rename_tries = kRenameTries,
      .rename_pause = kRenamePause,
      .flush = false,
  };
  if (auto written = tavo_core::file_io::write_atomically(registration_file_path(container, app), text, how); !written)
    return tavo_core::err(GraphError(written.error()));
  return tavo_core::ok;
}

}  // namespace

void to_json(nlohmann::json& out, const AppRegistration& registration) {
  out = nlohmann::json{{"executable", registration.executable}, {"version", registration.version}};
}

tavo_core::Result<AppRegistration, RegistrationDecodeError> parse_registration(std::string_view bytes) {
  static constexpr std::array<detail::PropField, 2> kFields = {{
      {"executable", detail::PropForm::Text, true},
      {"version", detail::PropForm::Text},
  }};
  auto values = detail::decode_props(bytes, kFields);
  if (!values) return tavo_core::err(RegistrationDecodeError{});
  auto& v = *values;
  AppRegistration registration{std::get<std::string>(std::move(v[0])), {}};
  if (auto* version = std::get_if<std::string>(&v[1])) registration.version = std::move(*version);
  return registration;
}

std::filesystem::path registry_dir(const std::filesystem::path& container) {
  return core_store::runtime_dir(container) / "apps";
}

std::filesystem::path alive_file_path(const std::filesystem::path& container, SuiteApp app) {
  return app_file(container, app, ".alive");
}

std::filesystem::path registration_file_path(const std::filesystem::path& container, SuiteApp app) {
  return app_file(container, app, ".json");
}

std::filesystem::path launching_marker_path(const std::filesystem::path& container, SuiteApp app) {
  return app_file(container, app, ".launching");
}

tavo_core::Result<std::filesystem::path, std::error_code> registration_executable() {
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return tavo_core::err(ec);
  const auto image = env_text("APPIMAGE");
  const auto mount = env_text("APPDIR");
  if (!image || !mount) return program;
  const std::filesystem::path image_path(*image);
  if (!image_path.is_absolute() || !lies_inside(program, *mount)) return program;
  const auto status = std::filesystem::symlink_status(image_path, ec);
  if (ec || status.type() != std::filesystem::file_type::regular) return program;
  return image_path;
}

GraphResult<AppPresence> AppRegistry::register_app(SuiteApp app, const std::filesystem::path& executable,
                                                   const std::string& version) const {
  if (!executable.is_absolute())
    return tavo_core::err(GraphError::io(std::make_error_code(std::errc::invalid_argument),
                                         "app executable must be an absolute path: " + detail::lossy_path_text(executable)));
  std::error_code ec;
  std::filesystem::create_directories(registry_dir(container_), ec);
  if (ec) return tavo_core::err(GraphError(ec));

  const std::filesystem::path alive = alive_file_path(container_, app);
  const int fd = ::open(alive.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return tavo_core::err(GraphError(last_os_error()));
  migration_lock::HeldLock file(fd);
  const auto deadline = std::chrono::steady_clock::now() + kPresenceWait;
  for (;;) {
    const int failed = try_exclusive_lock(fd);
    if (failed == 0) break;
    if (failed != EWOULDBLOCK) return tavo_core::err(GraphError(std::error_code(failed, std::system_category())));
    if (std::chrono::steady_clock::now() >= deadline)
      return tavo_core::err(GraphError::lock_timeout(std::string(app.id()) + ".alive"));
    std::this_thread::sleep_for(kLockPollInterval);
  }

  // The launch claimed for this application has arrived.
  ::unlink(launching_marker_path(container_, app).c_str());

  if (auto written = write_registration(container_, app, executable, version); !written)
    tavo_core::log::warn(kTarget, "AppRegistry: could not write the registration: {} app={}", written.error(), app);
  return AppPresence(std::move(file), app);
}

bool AppRegistry::is_alive(SuiteApp app) const {
  const int fd = ::open(alive_file_path(container_, app).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // Closing the descriptor also drops a lock this probe took.
  const migration_lock::HeldLock file(fd);
  const int failed = try_exclusive_lock(fd);
  if (failed == 0) return false;
  if (failed == EWOULDBLOCK) return true;
  tavo_core::log::debug(kTarget, "AppRegistry: presence probe failed: {} app={}",
                        std::error_code(failed, std::system_category()).message(), app);
  return false;
}

std::optional<AppRegistration> AppRegistry::registration(SuiteApp app) const {
  const auto text = tavo_core::file_io::read_file(registration_file_path(container_, app));
  if (!text) return std::nullopt;
  auto parsed = parse_registration(*text);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

GraphResult<bool> AppRegistry::claim_launch(SuiteApp app, std::chrono::nanoseconds staleness_age) const {
  const std::filesystem::path dir = registry_dir(container_);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return tavo_core::err(GraphError(ec));
  const auto lock = migration_lock::MigrationLock::for_store(dir, std::string(app.id()) + ".launch");
  return lock.with_write_lock(kLaunchLockWait, [&]() -> GraphResult<bool> {
    if (is_alive(app)) return false;
    const std::filesystem::path marker = launching_marker_path(container_, app);
    struct stat info {};
    if (::stat(marker.c_str(), &info) == 0) {
      const auto written = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
      const auto now = std::chrono::system_clock::now();
      const auto distance = now > written ? now - written : written - now;
      if (distance < staleness_age) return false;
    }
    if (const std::error_code failed = write_file(marker, std::to_string(::getpid())))
      return tavo_core::err(GraphError(failed));
    return true;
  });
}

void AppRegistry::clear_launching(SuiteApp app) const { ::unlink(launching_marker_path(container_, app).c_str()); }

bool is_installed(const std::filesystem::path& container, SuiteApp app) {
  const AppRegistry registry(container);
  if (registry.is_alive(app)) return true;
  if (const auto registered = registry.registration(app)) {
    const std::filesystem::path executable(registered->executable);
    if (executable.is_absolute() && exists_at(executable)) return true;
  }
  for (const auto& location : install_locations(app, install_environment()))
    if (exists_at(location)) return true;
  return false;
}

}  // namespace zarvo_graph::app_registry
