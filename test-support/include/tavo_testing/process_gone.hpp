#pragma once
// Whether a process a test started (or one its child started) has ended.

#include <signal.h>
#include <sys/types.h>

#include <fstream>
#include <string>

namespace tavo_testing {

// True when no process has the id, or it has ended and only waits to be reaped by its new
// parent (a zombie).
inline bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace tavo_testing
