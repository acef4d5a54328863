#include "tavo_agents/atomic_write.hpp"

#include <chrono>
#include <string>

#include "tavo_core/random_uuid.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_agents {

tavo_core::file_io::AtomicWrite program_file_write() {
  tavo_core::file_io::AtomicWrite how;
  how.temporary_name = [](const std::string& file_name) {
    return "." + tavo_core::unicode::to_valid_utf8(file_name) + "." + tavo_core::random_uuid_digits() + ".tmp";
  };
  how.rename_tries = 6;
  how.rename_pause = std::chrono::milliseconds(20);
  return how;
}

tavo_core::Result<void, std::error_code> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  auto how = program_file_write();
  how.flush = false;
  return tavo_core::file_io::write_atomically(path, bytes, how);
}

tavo_core::Result<void, std::error_code> write_program_file_atomically(const std::filesystem::path& path,
                                                                       std::string_view bytes) {
  return tavo_core::file_io::write_atomically(path, bytes, program_file_write());
}

}  // namespace tavo_agents
