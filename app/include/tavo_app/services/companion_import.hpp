#pragma once
// The import of a time entry a phone delivered: the staged file read and checked, the entry
// written once to the store, and the answer the phone gets. Every refusal is one German
// sentence for the phone; a store that cannot write now (busy, locked, full) and a checkpoint
// that fails answer "later", so that the phone keeps the time and delivers it again.
//
// Threads: any thread but the GTK main thread (file and store work).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/write_results.hpp"

namespace tavo_storage {
class Store;
}  // namespace tavo_storage

namespace zarvo_remote::desktop {
struct StoreOutcome;
}  // namespace zarvo_remote::desktop

namespace tavo_app::services::companion {

inline constexpr std::uint64_t kLargestStagedEntry = 65'536;

// How a stored phone entry reaches the running application (webhooks, windows, a notice).
// Called on the import's thread; does nothing once the application is gone.
class RemoteEntryImporter {
 public:
  virtual ~RemoteEntryImporter() = default;
  virtual void entry_imported(const tavo_storage::ImportedEntry& imported) = 0;
};

// `plain_len` is the item's announced length; `now` the time of the import.
zarvo_remote::desktop::StoreOutcome import_staged_entry(const tavo_storage::Store& store, RemoteEntryImporter& importer,
                                                         std::uint64_t plain_len, const std::filesystem::path& staged,
                                                         tavo_core::Instant now);

// The notice a placement raises: "remote.toast.overlap", "remote.toast.needsProject", or none.
std::optional<std::string_view> remote_toast_key(const tavo_storage::RemoteImportOutcome& outcome);
// The entry's span in the desktop's time zone: "07.03. 08:30–09:45" (the start alone without an end).
std::string remote_entry_span(const tavo_core::TimeEntry& entry);

}  // namespace tavo_app::services::companion
