#include "zarvo_mcp/remote/remote_command.hpp"

#include <string>
#include <string_view>

#include "tavo_core/unicode.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_remote/companion/switch.hpp"

namespace zarvo_mcp::remote {
namespace {

constexpr std::string_view kUsage = "Aufruf: zarvo-mcp remote on|off|status";

void write_line(std::FILE* stream, std::string_view text) {
  std::fprintf(stream, "%.*s\n", static_cast<int>(text.size()), text.data());
}

std::string folded_word(const char* arg) {
  if (!tavo_core::unicode::is_valid_utf8(arg)) return {};
  std::string word = arg;
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word;
}

}  // namespace

int remote_command(std::span<char* const> args, std::FILE* out, std::FILE* err) {
  if (args.size() != 1) {
    write_line(err, kUsage);
    return 2;
  }
  const std::string word = folded_word(args[0]);
  auto container = zarvo_graph::core_store::container_dir();
  if (!container) {
    write_line(err, "zarvo-mcp: " + container.error().message());
    return 1;
  }
  const std::filesystem::path folder = *container / "remote";
  if (word == "on" || word == "off") {
    if (auto switched = zarvo_remote::companion::set_enabled(folder, word == "on"); !switched) {
      write_line(err, "zarvo-mcp: Zarvo Remote konnte nicht umgeschaltet werden: " + switched.error().message());
      return 1;
    }
  } else if (word != "status") {
    write_line(err, kUsage);
    return 2;
  }
  write_line(out, zarvo_remote::companion::enabled_marker_present(folder)
                      ? "Zarvo Remote ist an (ranvo, pelu und Tavo auf diesem Rechner)."
                      : "Zarvo Remote ist aus. Kopplungen bleiben gespeichert.");
  return 0;
}

}  // namespace zarvo_mcp::remote
