#pragma once
// The program's entry: `--build-info` anywhere after the program path prints the build's
// version, architecture and operating system and ends; otherwise the run function runs.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace tavo_app::entry {

inline constexpr std::string_view kBuildInfoFlag = "--build-info";

// An argument after the program path is exactly "--build-info" (bytes compared).
bool build_info_requested(int argc, const char* const* argv);
// "version=<kVersion>\narch=<processor>\nos=<system>\n" with this build's values.
std::string build_info_text();
// Writes the text in one write and flushes it; 0 when both succeed, 1 otherwise (a closed
// pipe included).
int write_build_info(std::FILE* out);

// The whole of main: the build information, or the run function (0 should it return).
int main_entry(int argc, char** argv, const std::function<int(int, char**)>& run);

}  // namespace tavo_app::entry
