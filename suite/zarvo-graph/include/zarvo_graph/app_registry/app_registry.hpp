#pragma once
// The application registry in <container>/runtime/apps: each running suite application leaves
// its registration <id>.json (executable and version) and holds an exclusive lock on <id>.alive
// for as long as it runs. Other processes probe that lock to tell whether it runs, and claim a
// launch (marker <id>.launching under the lock <id>.launch.oslock) so that it is started once.
// Plain file-system work; every exclusion is an operating-system file lock.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "tavo_core/result.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/migration_lock.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::app_registry {

// The wait for the own presence lock at registration.
inline constexpr std::chrono::milliseconds kPresenceWait{500};
// The wait for an application's launch lock.
inline constexpr std::chrono::seconds kLaunchLockWait{2};

// The registration file's content.
struct AppRegistration {
  std::string executable;  // absolute path of the program to start
  std::string version;

  friend bool operator==(const AppRegistration&, const AppRegistration&) = default;
};
void to_json(nlohmann::json& out, const AppRegistration& registration);

// Why a registration file did not decode; no caller shows it.
struct RegistrationDecodeError {};
// Decodes a registration file like node properties: an object ("executable" required, a
// missing "version" empty, other keys skipped) or the array of both in order, each a string;
// nothing but white space after it.
tavo_core::Result<AppRegistration, RegistrationDecodeError> parse_registration(std::string_view bytes);

// <container>/runtime/apps.
std::filesystem::path registry_dir(const std::filesystem::path& container);
std::filesystem::path alive_file_path(const std::filesystem::path& container, SuiteApp app);
std::filesystem::path registration_file_path(const std::filesystem::path& container, SuiteApp app);
std::filesystem::path launching_marker_path(const std::filesystem::path& container, SuiteApp app);

// The path this process registers as its executable: the running program, or the AppImage
// file it was started from when it runs inside that image's mount.
tavo_core::Result<std::filesystem::path, std::error_code> registration_executable();

// Proof that this process holds an application's presence. Dropping it ends the presence.
class AppPresence {
 public:
  AppPresence(migration_lock::HeldLock file, SuiteApp app) : file_(std::move(file)), app_(app) {}
  SuiteApp app() const { return app_; }

 private:
  migration_lock::HeldLock file_;  // <id>.alive, locked exclusively
  SuiteApp app_;
};

class AppRegistry {
 public:
  explicit AppRegistry(std::filesystem::path container) : container_(std::move(container)) {}
  const std::filesystem::path& container() const { return container_; }

  // Takes the application's presence within 500 ms (LockTimeout "<id>.alive" when another
  // handle keeps it, the caller's sign of a second instance), removes its launch marker and
  // writes its registration. A registration that cannot be written is logged and does not fail
  // the call. A relative executable fails with Io before anything is created.
  GraphResult<AppPresence> register_app(SuiteApp app, const std::filesystem::path& executable,
                                        const std::string& version) const;

  // Whether some process holds the application's presence right now. Creates nothing.
  bool is_alive(SuiteApp app) const;

  // The application's registration; nothing when there is no readable, well-formed file.
  std::optional<AppRegistration> registration(SuiteApp app) const;

  // Under the launch lock (2 s): true when the caller may start the application and has
  // recorded so in the launch marker; false while it runs or while another claim younger than
  // the staleness age stands.
  GraphResult<bool> claim_launch(SuiteApp app, std::chrono::nanoseconds staleness_age) const;

  // Removes the launch marker after a failed start; every error is ignored.
  void clear_launching(SuiteApp app) const;

 private:
  std::filesystem::path container_;
};

// Whether the application runs, has a registration whose executable exists, or is present at
// one of its usual install locations.
bool is_installed(const std::filesystem::path& container, SuiteApp app);

}  // namespace zarvo_graph::app_registry
