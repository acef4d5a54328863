#include "zarvo_remote/companion/shared_pairings.hpp"

#include <algorithm>
#include <utility>

#include "zarvo_graph/migration_lock.hpp"
#include "zarvo_remote/companion/shared_files.hpp"

namespace zarvo_remote::companion {

SharedPairings::SharedPairings(std::filesystem::path shared_folder, wire::AppId own_app, SharedPairingsView view)
    : shared_folder_(std::move(shared_folder)), own_app_(own_app), view_(std::move(view)) {}

SharedPairingsView SharedPairings::shared_view() const {
  std::lock_guard lock(view_mutex_);
  return view_;
}

SharedPairingsView SharedPairings::exchange_view(SharedPairingsView view) {
  std::lock_guard lock(view_mutex_);
  return std::exchange(view_, std::move(view));
}

tavo_core::Result<void, std::string> SharedPairings::change_shared_pairings(
    const std::function<void(pairing::SuiteFile&)>& change) {
  pairing::SuiteFile written;
  {
    auto held = zarvo_graph::migration_lock::lock_file(shared_folder_ / ".lock");
    if (!held) return tavo_core::err(held.error().message());
    auto file = read_shared_pairings(shared_folder_);
    if (!file) return tavo_core::err(std::move(file).error());
    change(*file);
    auto saved = write_atomically(shared_folder_ / "pairings.json", pairing::encode_pairings_file(*file));
    if (!saved) return saved;
    written = std::move(file).value();
  }
  // The lock file is released before the view's lock is taken.
  std::lock_guard lock(view_mutex_);
  view_.file = std::move(written);
  view_.modified.reset();
  return tavo_core::ok;
}

tavo_core::Result<bool, std::string> SharedPairings::mark_claimed(const std::string& id, std::int64_t now, wire::AppId app) {
  bool found = false;
  auto changed = change_shared_pairings([&](pairing::SuiteFile& file) {
    auto pairing = std::find_if(file.pairings.begin(), file.pairings.end(),
                                [&](const pairing::SuitePairing& p) { return p.id == id; });
    if (pairing == file.pairings.end()) return;
    found = true;
    if (!pairing->claimed_at) pairing->claimed_at = now;
    pairing->last_seen_at[app] = now;
    if (std::find(pairing->holders.begin(), pairing->holders.end(), app) == pairing->holders.end()) {
      pairing->holders.push_back(app);
    }
  });
  if (!changed) return tavo_core::err(std::move(changed).error());
  return found;
}

}  // namespace zarvo_remote::companion
