#pragma once
// The independent Noise the tests compare with: Debian python3-dissononce, driven through the
// scripts in test-support/programs, and the hexadecimal text they speak.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zarvo_remote::python_peer {

// The command's standard output without its final line breaks.
inline std::string output_of(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

inline bool dissononce_present() { return output_of("/usr/bin/python3 -c 'import dissononce' 2>&1; echo $?") == "0"; }

// "/usr/bin/python3 <programs>/<script> ".
inline std::string python_script(const std::string& script) {
  return "/usr/bin/python3 " TAVO_TEST_PROGRAMS_DIR "/" + script + " ";
}

inline std::vector<std::uint8_t> from_hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

}  // namespace zarvo_remote::python_peer
