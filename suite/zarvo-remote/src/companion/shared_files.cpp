#include "zarvo_remote/companion/shared_files.hpp"

#include <unistd.h>

#include <cerrno>

#include "tavo_core/file_io.hpp"
#include "tavo_core/unicode.hpp"

namespace zarvo_remote::companion {

tavo_core::Result<pairing::SuiteFile, std::string> read_shared_pairings(const std::filesystem::path& shared_folder) {
  auto text = tavo_core::file_io::read_file(shared_folder / "pairings.json");
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return pairing::SuiteFile{};
    return tavo_core::err(text.error().message());
  }
  const std::string& bytes = *text;
  auto file = pairing::decode_suite_file(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!file) return tavo_core::err("pairings.json: " + file.error());
  return std::move(file).value();
}

tavo_core::Result<void, std::string> write_atomically(const std::filesystem::path& target, std::string_view bytes) {
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == ".." || !tavo_core::unicode::is_valid_utf8(name)) {
    return tavo_core::err(std::string("bad path"));
  }
  tavo_core::file_io::AtomicWrite how;
  // The suite's applications all name the temporary this way; a leftover of a cut-off write of
  // this process is simply overwritten.
  const std::string temporary = "." + name + "." + std::to_string(::getpid()) + ".tmp";
  how.temporary_name = [temporary](const std::string&) { return temporary; };
  auto written = tavo_core::file_io::write_atomically(target, bytes, how);
  if (!written) return tavo_core::err(written.error().message());
  return tavo_core::ok;
}

}  // namespace zarvo_remote::companion
