#pragma once
// Agent tracking's replacement of a whole file. A reader in this or another process (the MCP
// server's status line reads the live status files) sees the old or the new content, never a
// part. Any thread may call it; it blocks for the rename pauses (at most 100 ms).

#include <filesystem>
#include <string_view>
#include <system_error>

#include "tavo_core/file_io.hpp"
#include "tavo_core/result.hpp"

namespace tavo_agents {

// The bytes go to ".<name>.<32 hexadecimal digits of a random version-4 UUID>.tmp" beside the
// file, unflushed (the files are small and rewritten often), and the temporary is renamed over
// the file: six tries 20 ms apart, after which the temporary is removed and the last error given.
tavo_core::Result<void, std::error_code> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// How a file of another program (an AI tool's settings) is written: the temporary names above,
// six renames 20 ms apart, the bytes flushed, and a link followed, so the file it names gets
// the bytes.
tavo_core::file_io::AtomicWrite program_file_write();

tavo_core::Result<void, std::error_code> write_program_file_atomically(const std::filesystem::path& path,
                                                                       std::string_view bytes);

}  // namespace tavo_agents
