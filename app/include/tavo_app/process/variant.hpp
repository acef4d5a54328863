#pragma once
// Build variants. One program serves the normal application "app.quabil.tavo", the probe
// "app.quabil.tavo.probe" (an isolated run for probes and UI tests) and the spike
// "app.quabil.tavo.spike" (a separately built test flavour); "app.quabil.tavo.ci" must never
// run. The variant is decided once per process, before logging and before any folder is
// resolved.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/process/paths.hpp"
#include "tavo_app/process/path_compare.hpp"
#include "tavo_core/calc/translation.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::variant {

inline constexpr std::string_view kLogTarget = "tavo_app::variant";
inline constexpr std::string_view kNormalIdentifier = "app.quabil.tavo";
inline constexpr std::string_view kProbeIdentifier = "app.quabil.tavo.probe";
inline constexpr std::string_view kSpikeIdentifier = "app.quabil.tavo.spike";
inline constexpr std::string_view kCiIdentifier = "app.quabil.tavo.ci";
inline constexpr std::string_view kProbeNote = "probe build: isolated data, memory secrets, external integrations disabled";

enum class BuildVariant { normal = 0, probe = 1 };

// The build switch of the spike flavour (a build option, off in the shipped build).
bool spike_build();
// The line start-up writes before exiting with 1 when the identifier is the spike's but the
// build is not; nothing otherwise.
std::optional<std::string> spike_identifier_refusal(std::string_view identifier, bool spike_switch);

// What the probe checks read: the environment, the known folders and the home folder.
struct Surroundings {
  paths::EnvLookup env;
  paths::KnownFolders known;  // local (data) and roaming (config) application-data folders
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> default_container;
  paths::PlatformFamily family = paths::PlatformFamily::linux_family;

  static Surroundings of_process();
};

// The decision for an identifier: the variant, or the refusal message.
tavo_core::Result<BuildVariant, std::string> decide(std::string_view identifier, const Surroundings& around);

// Decides and sets the variant once; returns the note of a probe run. A refusal or a second
// call writes "Tavo: ... Nicht gestartet." to standard error and ends the process with 1.
std::optional<std::string> init_variant(std::string_view identifier);
// The variant has been set to probe.
bool is_probe();
// A probe run or any run of a spike build.
bool is_test_build();

// Nothing in a normal run; in a test build logs "test build: <label> refused" and returns the
// text of "probe.disabled" (probe run) or "spike.disabled" (spike build), looked up with the
// translation bound to the current UI language (settings::translator).
std::optional<std::string> refuse_in_test_build(std::string_view label, const tavo_core::calc::Translate& translate);

// Items 1 to 3 of the protected locations: the default data and config folders, the default
// suite container and the home-relative folders of the platform family.
std::vector<std::filesystem::path> protected_locations(paths::PlatformFamily family, const paths::KnownFolders& known,
                                                       const std::optional<std::filesystem::path>& default_container,
                                                       const std::optional<std::filesystem::path>& home);
// True when the path cannot be shown to be free of symbolic links.
bool path_has_links(const std::filesystem::path& path);
// Absolute, without "..", and neither inside nor containing any absolute protected path, both
// sides keyed by the mode and compared component by component. Works on the text alone.
bool is_isolated_path(const std::filesystem::path& path, const std::vector<std::filesystem::path>& protected_paths,
                      orchestrator::PathCompareMode mode);

}  // namespace tavo_app::variant
