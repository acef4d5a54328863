#pragma once
// The files of the suite's shared companion folder as every application reads and writes them:
// the shared pairings file, read whole, and the atomic write of any file there. Both block on
// the file system; callers on the async runtime run them on its blocking pool.

#include <filesystem>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"
#include "zarvo_remote/pairing/records.hpp"

namespace zarvo_remote::companion {

// "<shared folder>/pairings.json": a missing file is an empty SuiteFile; a failed read gives the
// system's text; content that does not decode gives "pairings.json: " and the decoder's text.
tavo_core::Result<pairing::SuiteFile, std::string> read_shared_pairings(const std::filesystem::path& shared_folder);

// Writes the bytes to ".<name>.<pid>.tmp" beside the target, flushes it, renames it over the
// target and flushes the folder. A failure removes the temporary, leaves the target as it was
// and gives the system's text; "bad path" when the target has no file name that is UTF-8 text.
tavo_core::Result<void, std::string> write_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace zarvo_remote::companion
