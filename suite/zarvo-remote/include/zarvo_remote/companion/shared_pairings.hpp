#pragma once
// The shared pairings file as one companion core keeps it: the shared folder, this
// application, and the in-memory copy of the file (the shared view). Every change of the file
// follows one protocol: the lock file ".lock" in the shared folder is locked exclusively (a new
// descriptor each time, so changes of one process exclude each other too, and the call waits as
// long as another holds it), the file is read, changed, encoded and written atomically, the lock
// is released and the shared view replaced with what was written. A failure changes nothing.
//
// Thread safety: any thread; the changes block on the lock and the disk, so callers on the async
// runtime run them on its blocking pool. The view's lock is taken only to copy it in or out.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "tavo_core/result.hpp"
#include "zarvo_remote/pairing/records.hpp"

namespace zarvo_remote::companion {

struct SharedPairingsView {
  pairing::SuiteFile file;
  // The file's modification time when it was last read; cleared by every write of this
  // process, so the next look at the file reads it again.
  std::optional<std::filesystem::file_time_type> modified;
};

class SharedPairings {
 public:
  SharedPairings(std::filesystem::path shared_folder, wire::AppId own_app, SharedPairingsView view = {});

  const std::filesystem::path& shared_folder() const { return shared_folder_; }
  wire::AppId own_app() const { return own_app_; }
  SharedPairingsView shared_view() const;
  // Puts a fresh read of the file in place of the view; the view it replaced.
  SharedPairingsView exchange_view(SharedPairingsView view);

  // Runs one change of the shared pairings file by the protocol above. `change` sees the records
  // as read and changes them in place; it runs with the lock held.
  tavo_core::Result<void, std::string> change_shared_pairings(const std::function<void(pairing::SuiteFile&)>& change);

  // Records that `app` completed a claim of the pairing `id` at `now`: claimedAt when it has none,
  // the application's lastSeenAt entry, and the application among the holders once. The file is
  // written also when no pairing has the id. Whether the pairing was found, or the error text.
  tavo_core::Result<bool, std::string> mark_claimed(const std::string& id, std::int64_t now, wire::AppId app);

 private:
  std::filesystem::path shared_folder_;
  wire::AppId own_app_;
  mutable std::mutex view_mutex_;
  SharedPairingsView view_;
};

}  // namespace zarvo_remote::companion
