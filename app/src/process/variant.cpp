#include "tavo_app/process/variant.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/core_store/container.hpp"

namespace tavo_app::variant {

namespace fs = std::filesystem;

namespace {

// 0 unset, 1 normal, 2 probe.
std::atomic<int> g_variant{0};

[[noreturn]] void refuse(std::string_view message) {
  std::fprintf(stderr, "Tavo: %.*s Nicht gestartet.\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::exit(1);
}

// The components of a comparison key; "." steps and a trailing separator are no components.
std::vector<std::string> key_components(const std::string& key) {
  std::vector<std::string> parts;
  for (const auto& part : fs::path(key)) {
    const std::string text = part.string();
    if (text.empty() || text == ".") continue;
    parts.push_back(text);
  }
  return parts;
}

bool starts_with(const std::vector<std::string>& whole, const std::vector<std::string>& prefix) {
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// A variable's value as valid text; nothing when unset or not valid UTF-8.
std::optional<std::string> text_var(const Surroundings& around, const char* name) {
  auto value = around.env(name);
  if (!value || !tavo_core::unicode::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

tavo_core::Result<BuildVariant, std::string> probe_checks(const Surroundings& around) {
  auto locations = protected_locations(around.family, around.known, around.default_container, around.home);
  const auto& local = around.known.local;
  const auto& roaming = around.known.roaming;
  if (local) {
    for (const char* name : {"pelu", "ranvo"}) locations.push_back(*local / name);
  }
  if (roaming) {
    for (const char* name : {"pelu", "ranvo", "app.quabil.pelu", "app.quabil.ranvo"}) locations.push_back(*roaming / name);
    for (const char* name : {"Code", "Cursor", "Windsurf", "Claude", "Claude Desktop", "Codex"}) locations.push_back(*roaming / name);
  }
  if (around.home) {
    for (const char* name : {".claude", ".claude.json", ".codex", ".gemini", ".cursor", ".codeium"}) locations.push_back(*around.home / name);
  }
  for (const char* name : {"CODEX_HOME", "CLAUDE_CONFIG_DIR"}) {
    if (auto value = around.env(name)) locations.emplace_back(*value);
  }

  if (text_var(around, "TAVO_SECRET_STORE") != std::optional<std::string>("memory"))
    return tavo_core::err(std::string("Tavo Probe und UI-Test benötigen TAVO_SECRET_STORE=memory."));
  if (auto demo = text_var(around, "TAVO_DEMO")) {
    const std::string value(tavo_core::unicode::trim(*demo));
    if (!value.empty() && value != "0")
      return tavo_core::err(std::string("Tavo Probe darf ihre geprüften Verzeichnisse nicht durch TAVO_DEMO ersetzen."));
  }
  std::vector<fs::path> folders;
  for (const char* name : {"TAVO_DATA_DIR", "TAVO_CONFIG_DIR", "ZARVO_CONTAINER_DIR"}) {
    auto value = text_var(around, name);
    if (!value || value->empty())
      return tavo_core::err(std::string("Tavo Probe und UI-Test benötigen TAVO_DATA_DIR, TAVO_CONFIG_DIR und ZARVO_CONTAINER_DIR."));
    if (!is_isolated_path(*value, locations, orchestrator::PathCompareMode::case_insensitive))
      return tavo_core::err(std::string(
          "Probe-/UI-Test-Verzeichnisse müssen absolut sein und außerhalb echter Daten liegen; '..' ist nicht erlaubt."));
    folders.emplace_back(*value);
  }
  constexpr auto kMode = orchestrator::PathCompareMode::case_insensitive;
  if (!is_isolated_path(folders[1], {folders[0]}, kMode) || !is_isolated_path(folders[2], {folders[0], folders[1]}, kMode))
    return tavo_core::err(std::string("Die drei Probe-/UI-Test-Verzeichnisse dürfen sich nicht überschneiden."));
  for (const auto& folder : folders) {
    if (path_has_links(folder))
      return tavo_core::err(std::string(
          "Probe-Verzeichnisse dürfen keine Symlinks oder unlesbaren übergeordneten Verzeichnisse enthalten."));
  }
  return BuildVariant::probe;
}

}  // namespace

bool spike_build() {
#if TAVO_SPIKE_BUILD
  return true;
#else
  return false;
#endif
}

std::optional<std::string> spike_identifier_refusal(std::string_view identifier, bool spike_switch) {
  if (identifier != kSpikeIdentifier || spike_switch) return std::nullopt;
  return fmt::format(
      "Tavo: the identifier {} does not fit this build: the spike switch is off. A spike needs both its own build "
      "switch and the spike configuration.",
      identifier);
}

Surroundings Surroundings::of_process() {
  Surroundings around;
  around.env = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  around.known = paths::app_data_known_folders();
  if (const char* home = std::getenv("HOME"); home && *home) around.home = fs::path(home);
  around.default_container = zarvo_graph::core_store::default_container_dir();
  return around;
}

tavo_core::Result<BuildVariant, std::string> decide(std::string_view identifier, const Surroundings& around) {
  if (identifier == kCiIdentifier) return tavo_core::err(std::string("CI-Builds dürfen nicht als Anwendung gestartet werden."));
  if (identifier == kProbeIdentifier) return probe_checks(around);
  return BuildVariant::normal;
}

std::optional<std::string> init_variant(std::string_view identifier) {
  auto decision = decide(identifier, Surroundings::of_process());
  if (!decision) refuse(decision.error());
  int expected = 0;
  if (!g_variant.compare_exchange_strong(expected, *decision == BuildVariant::probe ? 2 : 1))
    refuse("Die Build-Variante wurde bereits festgelegt.");
  if (*decision == BuildVariant::probe) return std::string(kProbeNote);
  return std::nullopt;
}

bool is_probe() { return g_variant.load() == 2; }
bool is_test_build() { return is_probe() || spike_build(); }

std::optional<std::string> refuse_in_test_build(std::string_view label, const tavo_core::calc::Translate& translate) {
  if (!is_test_build()) return std::nullopt;
  tavo_core::log::warn(kLogTarget, "test build: {} refused", label);
  return translate(is_probe() ? "probe.disabled" : "spike.disabled");
}

std::vector<fs::path> protected_locations(paths::PlatformFamily family, const paths::KnownFolders& known,
                                          const std::optional<fs::path>& default_container,
                                          const std::optional<fs::path>& home) {
  std::vector<fs::path> list;
  const auto defaults = paths::AppPaths::defaults(family, known);
  if (!defaults.data_dir.empty()) list.push_back(defaults.data_dir);
  if (!defaults.config_dir.empty()) list.push_back(defaults.config_dir);
  if (default_container) list.push_back(*default_container);
  if (home) {
    switch (family) {
      case paths::PlatformFamily::linux_family:
        for (const char* p : {".local/share/tavo", ".config/tavo", ".local/share/zarvo"}) list.push_back(*home / p);
        break;
      case paths::PlatformFamily::macos_family:
        for (const char* p : {"Library/Application Support/tavo", "Library/Application Support/app.quabil.tavo",
                              "Library/Containers/app.quabil.tavo"})
          list.push_back(*home / p);
        break;
      case paths::PlatformFamily::windows_family: break;
    }
  }
  return list;
}

bool path_has_links(const fs::path& path) {
  fs::path prefix;
  for (const auto& part : path) {
    prefix /= part;
    if (part == part.root_name() || part == part.root_directory() || part.empty()) continue;
    struct stat st {};
    if (::lstat(prefix.c_str(), &st) != 0) {
      // What does not exist yet has no links below it either.
      return errno != ENOENT;
    }
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

bool is_isolated_path(const fs::path& path, const std::vector<fs::path>& protected_paths,
                      orchestrator::PathCompareMode mode) {
  if (!path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  const auto mine = key_components(orchestrator::path_compare_key(mode, path));
  for (const auto& other : protected_paths) {
    if (!other.is_absolute()) continue;
    const auto theirs = key_components(orchestrator::path_compare_key(mode, other));
    if (starts_with(mine, theirs) || starts_with(theirs, mine)) return false;
  }
  return true;
}

}  // namespace tavo_app::variant
