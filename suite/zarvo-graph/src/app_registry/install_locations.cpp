#include "zarvo_graph/app_registry/install_locations.hpp"

#include <cstdlib>
#include <string_view>

namespace zarvo_graph::app_registry {

namespace {

std::optional<std::filesystem::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

constexpr std::string_view build_os() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#elif defined(__linux__)
  return "linux";
#elif defined(__FreeBSD__)
  return "freebsd";
#else
  return "unknown";
#endif
}

}  // namespace

InstallEnvironment install_environment() {
  InstallEnvironment env;
  env.home = env_path("HOME");
  if (!env.home) env.home = env_path("USERPROFILE");
  env.local_app_data = env_path("LOCALAPPDATA");
  env.program_files = env_path("ProgramFiles");
  env.os = std::string(build_os());
  return env;
}

std::vector<std::filesystem::path> install_locations(SuiteApp app, const InstallEnvironment& env) {
  const auto name = app.install_name();
  if (!name) return {};
  const std::string id(app.id());
  std::vector<std::filesystem::path> paths;
  if (env.os == "macos") {
    const std::string bundle = std::string(*name) + ".app";
    paths.push_back(std::filesystem::path("/Applications") / bundle);
    if (env.home) paths.push_back(*env.home / "Applications" / bundle);
    return paths;
  }
  if (env.os == "windows") {
    for (const auto& root : {env.local_app_data, env.program_files})
      if (root) paths.push_back(*root / std::string(*name) / (id + ".exe"));
    return paths;
  }
  paths.push_back(std::filesystem::path("/usr/bin") / id);
  paths.push_back(std::filesystem::path("/usr/local/bin") / id);
  if (env.home) paths.push_back(*env.home / ".local/bin" / id);
  return paths;
}

}  // namespace zarvo_graph::app_registry
