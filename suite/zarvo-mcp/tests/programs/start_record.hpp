#pragma once
// How a test owner was started, as the tests read it back: its arguments, folder, container,
// process ids, session, group and open descriptors.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarvo_mcp::testing {

inline nlohmann::json start_record(int argc, char** argv) {
  namespace fs = std::filesystem;
  nlohmann::json start;
  start["argv"] = std::vector<std::string>(argv + 1, argv + argc);
  start["cwd"] = fs::current_path().string();
  const char* container = std::getenv("ZARVO_CONTAINER_DIR");
  start["container"] = container ? nlohmann::json(container) : nlohmann::json(nullptr);
  start["pid"] = ::getpid();
  start["ppid"] = ::getppid();
  start["sid"] = ::getsid(0);
  start["pgid"] = ::getpgid(0);
  nlohmann::json open = nlohmann::json::object();
  std::error_code failed;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", failed)) {
    std::error_code unreadable;
    open[entry.path().filename().string()] = fs::read_symlink(entry.path(), unreadable).string();
  }
  start["fds"] = std::move(open);
  return start;
}

}  // namespace zarvo_mcp::testing
