#include <algorithm>
#include <system_error>
#include <utility>

#include "tavo_core/log.hpp"
#include "zarvo_remote/base64url.hpp"
#include "zarvo_remote/companion/companion.hpp"
#include "zarvo_remote/companion/share.hpp"
#include "zarvo_remote/companion/shared_files.hpp"

namespace zarvo_remote::companion {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kShareTarget = "zarvo_remote::companion::share";
constexpr std::string_view kPrivateKeyEntry = "zarvo-remote-app-private";
constexpr wire::AppId kSuiteApps[] = {wire::AppId::ranvo, wire::AppId::pelu, wire::AppId::tavo};

std::string pin_entry(wire::AppId app) { return "zarvo-remote-pin-" + std::string(wire::name(app)); }

bool holds(const pairing::SuitePairing& pairing, wire::AppId app) {
  return std::find(pairing.holders.begin(), pairing.holders.end(), app) != pairing.holders.end();
}

}  // namespace

std::optional<seal::AppKeyPair> Companion::app_keypair() {
  std::optional<seal::AppKeyPair> pair;
  {
    // Held through the read and the creation, so that concurrent first calls make one key.
    std::lock_guard lock(keypair_mutex_);
    if (keypair_) return keypair_;
    auto stored = parts_.key_store->get(std::string(kPrivateKeyEntry));
    if (!stored) {
      tavo_core::log::warn(kShareTarget, "zarvo remote: credential store not readable: {}", stored.error());
      return std::nullopt;
    }
    if (*stored) {
      if (auto private_key = decode_key_text(**stored)) {
        if (auto derived = seal::public_key_from_private(*private_key)) pair = *derived;
      }
      if (!pair) tavo_core::log::warn(kShareTarget, "zarvo remote: app key unreadable, creating a new one");
    }
    if (!pair) {
      auto generated = seal::generate_app_keypair();
      if (!generated) {
        tavo_core::log::warn(kShareTarget, "zarvo remote: app key not stored: {}", generated.error());
        return std::nullopt;
      }
      auto saved = parts_.key_store->set(std::string(kPrivateKeyEntry), base64url_encode(generated->private_key));
      if (!saved) {
        tavo_core::log::warn(kShareTarget, "zarvo remote: app key not stored: {}", saved.error());
        return std::nullopt;
      }
      pair = *generated;
    }
    keypair_ = pair;
  }
  if (auto published = share::write_public_key(parts_.shared_folder, parts_.own_app, pair->public_key); !published) {
    tavo_core::log::warn(kShareTarget, "zarvo remote: public key not published: {}", published.error());
  }
  return pair;
}

void Companion::publish_public_key() {
  const auto pair = app_keypair();
  if (!pair) return;
  if (auto published = share::write_public_key(parts_.shared_folder, parts_.own_app, pair->public_key); !published) {
    tavo_core::log::warn(kShareTarget, "zarvo remote: public key not published: {}", published.error());
  }
}

bool Companion::register_holder(const std::string& id) {
  bool added = false;
  auto written = shared_.change_shared_pairings([&](pairing::SuiteFile& file) {
    auto found = std::find_if(file.pairings.begin(), file.pairings.end(),
                              [&](const pairing::SuitePairing& p) { return p.id == id; });
    if (found == file.pairings.end() || holds(*found, parts_.own_app)) return;
    found->holders.push_back(parts_.own_app);
    added = true;
  });
  if (!written) {
    tavo_core::log::warn(kShareTarget, "zarvo remote: holder not registered: {}", written.error());
    return false;
  }
  return added;
}

bool Companion::pin_trusts(wire::AppId app, const Key& published) {
  {
    std::lock_guard lock(pins_mutex_);
    if (auto pin = pins_.find(app); pin != pins_.end()) return pin->second == published;
  }
  auto stored = parts_.key_store->get(pin_entry(app));
  if (!stored) return false;
  Key pin{};
  if (!*stored) {
    // The first key seen for an application is trusted from then on.
    if (!parts_.key_store->set(pin_entry(app), base64url_encode(published))) return false;
    pin = published;
  } else {
    auto decoded = decode_key_text(**stored);
    if (!decoded) return false;
    pin = *decoded;
  }
  std::lock_guard lock(pins_mutex_);
  pins_[app] = pin;
  return pin == published;
}

void Companion::forget_pins() {
  std::lock_guard lock(pins_mutex_);
  for (const wire::AppId app : kSuiteApps) {
    if (auto removed = parts_.key_store->remove(pin_entry(app)); !removed) {
      tavo_core::log::warn(kShareTarget, "zarvo remote: pin of {} not removed: {}", wire::name(app), removed.error());
    }
    pins_.erase(app);
  }
}

bool Companion::sync_shared_pairings() {
  std::lock_guard writer(writer_mutex_);
  if (!keys_available()) return false;
  std::error_code time_error;
  auto modified = fs::last_write_time(parts_.shared_folder / "pairings.json", time_error);
  auto file = read_shared_pairings(parts_.shared_folder);
  if (!file) {
    tavo_core::log::warn(kShareTarget, "zarvo remote: shared pairings not readable, skipping this round: {}",
                         file.error());
    return false;
  }
  const pairing::SuiteFile view = *file;
  const SharedPairingsView previous = shared_.exchange_view(
      SharedPairingsView{std::move(file).value(), time_error ? std::nullopt : std::optional(modified)});
  bool changed = previous.file != view;

  // Pairings new in the file join the cache; one whose keys cannot all be read waits a round.
  std::vector<std::string> missing;
  {
    std::lock_guard lock(key_cache_mutex_);
    for (const auto& pairing : view.pairings) {
      if (key_cache_ && !key_cache_->contains(pairing.id)) missing.push_back(pairing.id);
    }
  }
  for (const auto& id : missing) {
    bool readable = true;
    PairingKeys keys{read_pairing_secret(id, kQrLabel, readable), read_pairing_secret(id, kPendingLabel, readable),
                     read_pairing_secret(id, kKeyLabel, readable)};
    if (!readable) continue;
    std::lock_guard lock(key_cache_mutex_);
    if (key_cache_) key_cache_->emplace(id, keys);
  }

  for (const auto& revoked : view.revoked) {
    share::remove_sealed(parts_.shared_folder, revoked.id);
    const PairingKeys keys = find_pairing(revoked.id);
    if (keys.qr || keys.pending || keys.key) {
      forget_pairing_keys(revoked.id);
      changed = true;
    }
  }

  const std::int64_t cutoff = parts_.clock->now() - kRevocationKept;
  const bool aged = std::any_of(view.revoked.begin(), view.revoked.end(),
                                [&](const pairing::SuiteRevoked& r) { return r.at < cutoff; });
  if (aged) {
    auto pruned = shared_.change_shared_pairings([&](pairing::SuiteFile& shared) {
      std::erase_if(shared.revoked, [&](const pairing::SuiteRevoked& r) { return r.at < cutoff; });
    });
    if (!pruned) tavo_core::log::warn(kShareTarget, "zarvo remote: old revocations not pruned: {}", pruned.error());
  }

  prune_locked();
  receive_sealed_keys(changed);
  share_keys();
  return changed;
}

void Companion::receive_sealed_keys(bool& changed) {
  const auto pair = app_keypair();
  if (!pair) return;
  const wire::AppId own = parts_.own_app;
  std::vector<std::pair<std::string, bool>> claimed;
  for (const auto& pairing : shared_.shared_view().file.pairings) {
    if (pairing.claimed_at) claimed.emplace_back(pairing.id, holds(pairing, own));
  }
  for (const auto& [id, holder] : claimed) {
    const PairingKeys keys = find_pairing(id);
    if (keys.key) {
      // A copy sent before this application held the key is of no use any more.
      if (share::sealed_waiting(parts_.shared_folder, id, own)) (void)share::take_sealed(parts_.shared_folder, id, own);
      if (!holder) changed = register_holder(id) || changed;
      continue;
    }
    if (!share::sealed_waiting(parts_.shared_folder, id, own)) continue;
    auto sealed = share::take_sealed(parts_.shared_folder, id, own);
    if (!sealed) continue;
    auto opened = seal::open_sealed_key(pair->private_key, *sealed, id, own);
    if (!opened) {
      tavo_core::log::warn(kShareTarget, "zarvo remote: sealed pairing key could not be opened");
      continue;
    }
    if (auto stored = set_pairing_key(id, kKeyLabel, *opened); stored) {
      register_holder(id);
      changed = true;
      continue;
    } else {
      tavo_core::log::warn(kShareTarget, "zarvo remote: pairing key not stored: {}", stored.error());
    }
    // Sealed again to this application, the key comes back in the next round.
    if (auto again = seal::seal_key(pair->public_key, *opened, id, own)) {
      (void)share::write_sealed(parts_.shared_folder, id, own, *again);
    }
  }
}

void Companion::share_keys() {
  const auto pairings = shared_.shared_view().file.pairings;
  std::vector<wire::AppId> others = share::apps_with_public_key(parts_.shared_folder);
  std::erase(others, parts_.own_app);
  for (const auto& pairing : pairings) {
    if (!pairing.claimed_at) continue;
    const auto key = find_pairing(pairing.id).key;
    if (!key) continue;
    for (const wire::AppId app : others) {
      if (holds(pairing, app) || share::sealed_waiting(parts_.shared_folder, pairing.id, app)) continue;
      const auto published = share::read_public_key(parts_.shared_folder, app);
      if (!published) continue;
      if (!pin_trusts(app, *published)) {
        tavo_core::log::warn(kShareTarget, "zarvo remote: public key of {} changed; not sharing the pairing with it",
                             wire::name(app));
        continue;
      }
      auto sealed = seal::seal_key(*published, *key, pairing.id, app);
      tavo_core::Result<void, std::string> written =
          sealed ? share::write_sealed(parts_.shared_folder, pairing.id, app, *sealed)
                 : tavo_core::Result<void, std::string>(tavo_core::err(std::move(sealed).error()));
      if (!written) {
        tavo_core::log::warn(kShareTarget, "zarvo remote: pairing key not sealed for {}: {}", wire::name(app),
                             written.error());
      }
    }
  }
}

}  // namespace zarvo_remote::companion
