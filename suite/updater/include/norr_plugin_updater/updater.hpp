#pragma once
// The updater and the update it finds. An UpdaterBuilder, filled from the plugin's state and
// the caller's options, builds an Updater (endpoints and the program's folder checked, the
// architecture fixed); Updater::check asks the endpoints in order and yields the Update to
// install, nothing, or an error. check blocks its thread on the network: run it off the async
// threads; the flag it is given cancels the transfer in flight.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norr_plugin_updater/config.hpp"
#include "norr_plugin_updater/error.hpp"
#include "norr_plugin_updater/headers.hpp"
#include "norr_plugin_updater/release.hpp"
#include "tavo_core/result.hpp"
#include "tavo_core/semver.hpp"
#include "zarvo_support/net/url.hpp"

namespace norr_plugin_updater {

// The package format of the running installation, fixed per program file.
enum class BundleType { none, deb, rpm, appimage, msi, nsis };

// "deb", "rpm", "appimage", "msi", "nsis"; "unknown" for none (a URL placeholder only).
std::string_view installer_name(BundleType type);
// The build record's text ("none", "deb", "rpm", "appimage"); an unknown text is none.
BundleType bundle_type_from_text(std::string_view text);

inline constexpr std::string_view kOperatingSystem = "linux";
// The architecture this program is compiled for ("x86_64", "aarch64").
std::string_view build_architecture();

// The running program's path: $APPIMAGE when set, else /proc/self/exe; found once per process.
tavo_core::Result<std::filesystem::path, UpdaterError> running_program_path();

// Whether a release is an update of the running version; shared by every holder.
using VersionComparator = std::function<bool(const tavo_core::SemVer& current, const RemoteRelease& release)>;
using SharedComparator = std::shared_ptr<const VersionComparator>;
// Runs once just before the installation hands over; shared by every holder.
using BeforeExit = std::shared_ptr<const std::function<void()>>;

struct Update {
  std::string current_version;
  std::string version;
  std::optional<ReleaseDate> date;
  std::optional<std::string> body;
  std::string raw_json;  // the whole response document, as JSON text
  std::string target;
  zarvo_support::net::ParsedUrl download_url;
  std::string signature;
  Headers headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<zarvo_support::net::ParsedUrl> proxy;
  bool no_proxy = false;
  std::filesystem::path extract_path;
  std::filesystem::path program_path;  // the file an installation replaces
  Config config;
  std::string app_name;
  std::vector<std::string> installer_args;
  std::vector<std::string> relaunch_args;
  bool pass_relaunch_args = true;
  BeforeExit on_before_exit;
  std::optional<std::filesystem::path> ca_file;  // trusted instead of the system's store (tests)

  // Called per chunk (its length, the response's Content-Length when it states a number) before
  // the chunk is kept; once when the body has ended, before the verification.
  using ChunkCallback = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
  using FinishCallback = std::function<void()>;

  // Fetches the package, verified against the signature and the announced version before it is
  // returned; nothing is written to disk. Blocks its thread like check.
  tavo_core::Result<std::string, UpdaterError> download(const ChunkCallback& on_chunk, const FinishCallback& on_finish,
                                                        const std::atomic<bool>* cancelled = nullptr) const;

  // Replaces the program file with the verified package (an ELF program for this machine, or a
  // zip holding one at its top level): the new program is written and flushed beside it, the
  // old one kept as ".<name>.previous", the hook runs, the new one is renamed over the old, and
  // the program is started again with the relaunch arguments (pass_relaunch_args) or the
  // process exits with 0. Returns only on failure, with the old program back in place and no
  // temporary left. Blocks its thread.
  tavo_core::Result<void, UpdaterError> install(std::string_view package) const;
};

// Removes the ".<name>.previous" copy an earlier installation left beside the program.
void remove_previous_program(const std::filesystem::path& program);

struct Updater {
  std::string app_name;
  tavo_core::SemVer current_version;
  Config config;
  Headers headers;
  std::vector<zarvo_support::net::ParsedUrl> endpoints;  // never empty
  std::string arch;
  std::filesystem::path extract_path;
  std::filesystem::path program_path;
  std::optional<std::string> target;
  BundleType bundle_type = BundleType::none;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<zarvo_support::net::ParsedUrl> proxy;
  bool no_proxy = false;
  std::vector<std::string> installer_args;
  std::vector<std::string> relaunch_args;
  bool pass_relaunch_args = true;
  BeforeExit on_before_exit;
  SharedComparator version_comparator;
  std::optional<std::filesystem::path> ca_file;

  // Blocks until the check ends or `cancelled` turns true (then the transfer ends with an
  // HTTP client error). Not an update whatever its platform entries: nothing.
  tavo_core::Result<std::optional<Update>, UpdaterError> check(const std::atomic<bool>* cancelled = nullptr) const;
};

struct UpdaterBuilder {
  std::string app_name;
  tavo_core::SemVer current_version;
  Config config;
  Headers headers;
  std::optional<std::vector<zarvo_support::net::ParsedUrl>> endpoints;  // replaces the configured ones
  std::optional<std::filesystem::path> executable_path;                 // else the running program's
  std::optional<std::string> target;
  BundleType bundle_type = BundleType::none;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<zarvo_support::net::ParsedUrl> proxy;
  bool no_proxy = false;
  std::vector<std::string> installer_args;
  std::vector<std::string> relaunch_args;
  bool pass_relaunch_args = true;
  BeforeExit on_before_exit;
  SharedComparator version_comparator;
  std::optional<std::filesystem::path> ca_file;

  // Fails with EmptyEndpoints, the I/O error of the program's path, or
  // FailedToDetermineExtractPath for a path without a parent folder.
  tavo_core::Result<Updater, UpdaterError> build() &&;
};

// The endpoint's text with its placeholders filled, both spellings, the percent-encoded first.
std::string fill_endpoint(std::string_view endpoint, const tavo_core::SemVer& current, std::string_view target,
                          std::string_view arch, std::string_view installer);

// The platform keys a check looks up: the override alone, else os-arch-installer (when a
// bundle type is recorded) and os-arch.
std::vector<std::string> platform_keys(const std::optional<std::string>& target, std::string_view arch,
                                       BundleType bundle_type);

}  // namespace norr_plugin_updater
