#include "tavo_app/program/entry.hpp"

#include <csignal>
#include <cstring>

#include <fmt/format.h>

#include "tavo_app/process/config.hpp"

namespace tavo_app::entry {

namespace {

constexpr std::string_view kArch =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#else
    "unknown";
#endif

constexpr std::string_view kOs =
#if defined(__linux__)
    "linux";
#else
    "unknown";
#endif

}  // namespace

bool build_info_requested(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && std::strcmp(argv[i], kBuildInfoFlag.data()) == 0) return true;
  }
  return false;
}

std::string build_info_text() { return fmt::format("version={}\narch={}\nos={}\n", context::kVersion, kArch, kOs); }

int write_build_info(std::FILE* out) {
  // A closed pipe is an error to report with the exit code, not a signal that ends us.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string text = build_info_text();
  ::flockfile(out);
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool flushed = std::fflush(out) == 0;
  ::funlockfile(out);
  return written && flushed ? 0 : 1;
}

int main_entry(int argc, char** argv, const std::function<int(int, char**)>& run) {
  if (build_info_requested(argc, argv)) return write_build_info(stdout);
  run(argc, argv);
  return 0;
}

}  // namespace tavo_app::entry
