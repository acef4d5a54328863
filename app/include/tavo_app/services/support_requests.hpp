#pragma once
// The program's requests to the maker's services: the feedback report and the what's-new media.
// Their addresses are fixed when the program is built (TAVO_FEEDBACK_ENDPOINT,
// TAVO_WHATS_NEW_BASE); each request goes through a client of its own for public HTTPS only,
// through the test seam when one is on.
//
// Threads: any. The calls return at once: name lookups and the cache's files go to the
// runtime's blocking pool, the request waits on a thread of its client's own; `done` runs once,
// on one of those threads (on the calling thread for a request that cannot start), and must not
// block. A stopped runtime drops the work without calling `done`.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/services/test_seam.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::services::support {

// The feedback service's address; "/v1/feedback" is the report's path below it.
std::string_view feedback_service();
// The what's-new media service's address, whose path is "/whatsnew".
std::string_view whats_new_base();

inline constexpr std::string_view kMediaAppId = "tavo";

// Posts the report's JSON; "feedback not sent: ..." when it was not taken.
void post_feedback(const webhooks_ipc::DeliveryTestSeam& seam, std::shared_ptr<runtime::Runtime> runtime,
                   std::string body, std::function<void(tavo_core::Result<void, std::string>)> done);

// The media file's bytes from the cache folder or the media service.
void media_file(const webhooks_ipc::DeliveryTestSeam& seam, std::shared_ptr<runtime::Runtime> runtime,
                const std::filesystem::path& cache, std::string_view version, std::string_view file,
                std::function<void(tavo_core::Result<std::string, std::string>)> done);

}  // namespace tavo_app::services::support
