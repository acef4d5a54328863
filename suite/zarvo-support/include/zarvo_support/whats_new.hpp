#pragma once
// The media of the what's-new notes: pictures and short videos of one release, fetched from the
// media service once and kept in a cache folder of the program's own, one folder per
// application and release. A download drops the cached media of the application's other
// releases. Every failure is a text; a cache that cannot be read or written only means another
// download.
//
// Threads: fetch_media may be called from any thread and returns at once: the files are read and
// written through the runner it is given, the request waits on the client's thread.
// prune_other_versions blocks on the files: never on the GTK main thread.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tavo_core/result.hpp"
#include "zarvo_support/net/client.hpp"

namespace zarvo_support::whats_new {

inline constexpr std::size_t kMaxMediaBytes = 8388608;

// Whether the three segments may name a media file: an application id of 1 to 64 lower-case
// letters; a version of 1 to 64 letters, digits, "-" and "." with a dot, none first and no two
// together; a file of 1 to 64 letters, digits, "-", "." and "_", not starting with a dot, whose
// last extension is png, jpg, jpeg, gif, webp, mp4 or webm in any letter case.
bool valid_media_name(std::string_view app_id, std::string_view version, std::string_view file);

using MediaDone = std::function<void(tavo_core::Result<std::string, std::string>)>;

// Gives `done` the file's bytes: from cache / app / version / file when it can be read there,
// else by a GET of base / app / version / file (trailing "/" of the base ignored) through a
// client whose body limit is kMaxMediaBytes; a download is cached with the one atomic writer and
// then the application's other releases are pruned. Texts: "invalid media name
// {app}/{version}/{file}", "media request failed: {text}", "media request answered {status}",
// "media file too large", "media download failed: {text}". `done` runs once, on the calling
// thread (a name refused), on the runner or on the client's thread, and must not block; a job
// the runner drops ends the call without it. The client is kept until the answer.
void fetch_media(std::shared_ptr<net::HttpClient> client, net::BlockingRunner files, std::string_view base,
                 const std::filesystem::path& cache, std::string_view app_id, std::string_view version,
                 std::string_view file, MediaDone done);

// Removes every folder in the application's folder but the version's; plain files stay and
// every failure is passed over.
void prune_other_versions(const std::filesystem::path& app_dir, std::string_view version);

}  // namespace zarvo_support::whats_new
