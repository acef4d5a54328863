#include <algorithm>
#include <utility>

#include "tavo_core/log.hpp"
#include "zarvo_remote/base64url.hpp"
#include "zarvo_remote/companion/companion.hpp"
#include "zarvo_remote/companion/sanitize_label.hpp"
#include "zarvo_remote/companion/share.hpp"
#include "zarvo_remote/companion/shared_files.hpp"

namespace zarvo_remote::companion {
namespace {

constexpr std::string_view kKeysTarget = "zarvo_remote::companion";
constexpr std::string_view kPairingKeyLabels[] = {kQrLabel, kPendingLabel, kKeyLabel};

std::string pairing_key_entry(const std::string& id, std::string_view label) {
  return "zarvo-remote-" + id + "-" + std::string(label);
}

std::optional<Key>& key_slot(PairingKeys& keys, std::string_view label) {
  if (label == kQrLabel) return keys.qr;
  if (label == kPendingLabel) return keys.pending;
  return keys.key;
}

pairing::SuitePairing* find_by_id(pairing::SuiteFile& file, const std::string& id) {
  auto found = std::find_if(file.pairings.begin(), file.pairings.end(),
                            [&](const pairing::SuitePairing& p) { return p.id == id; });
  return found == file.pairings.end() ? nullptr : &*found;
}

}  // namespace

std::optional<Key> Companion::read_pairing_secret(const std::string& id, std::string_view label, bool& all_readable) {
  auto text = parts_.key_store->get(pairing_key_entry(id, label));
  if (!text) {
    tavo_core::log::warn(kKeysTarget, "zarvo remote: credential store not readable: {}", text.error());
    all_readable = false;
    return std::nullopt;
  }
  if (!*text) return std::nullopt;
  return decode_key_text(**text);
}

Companion::KeyCache Companion::read_all_keys(bool& complete) {
  const pairing::SuiteFile view = shared_.shared_view().file;
  std::vector<std::string> ids;
  for (const auto& pairing : view.pairings) ids.push_back(pairing.id);
  for (const auto& revoked : view.revoked) ids.push_back(revoked.id);
  KeyCache cache;
  for (const auto& id : ids) {
    PairingKeys keys;
    for (const std::string_view label : kPairingKeyLabels) key_slot(keys, label) = read_pairing_secret(id, label, complete);
    cache[id] = keys;
  }
  return cache;
}

template <class Use>
auto Companion::with_key_cache(Use&& use) {
  {
    std::lock_guard lock(key_cache_mutex_);
    if (key_cache_) return use(*key_cache_);
  }
  // The store is read without a lock held; when two threads load at once the first one wins.
  bool complete = true;
  KeyCache read = read_all_keys(complete);
  std::lock_guard lock(key_cache_mutex_);
  if (key_cache_) return use(*key_cache_);
  if (complete) {
    key_cache_ = std::move(read);
    return use(*key_cache_);
  }
  {
    std::lock_guard failed(failed_load_mutex_);
    last_failed_load_ = monotonic_now();
  }
  return use(read);
}

void Companion::load_key_cache() {
  with_key_cache([](KeyCache&) {});
}

bool Companion::keys_available() {
  {
    std::lock_guard lock(key_cache_mutex_);
    if (key_cache_) return true;
    std::lock_guard failed(failed_load_mutex_);
    if (last_failed_load_ && monotonic_now() - *last_failed_load_ < kKeyLoadRetry) return false;
  }
  load_key_cache();
  std::lock_guard lock(key_cache_mutex_);
  return key_cache_.has_value();
}

PairingKeys Companion::find_pairing(const std::string& id) {
  return with_key_cache([&](KeyCache& cache) {
    auto found = cache.find(id);
    return found == cache.end() ? PairingKeys{} : found->second;
  });
}

tavo_core::Result<void, std::string> Companion::set_pairing_key(const std::string& id, std::string_view label,
                                                                const std::optional<Key>& key) {
  const std::string entry = pairing_key_entry(id, label);
  auto stored = key ? parts_.key_store->set(entry, base64url_encode(*key)) : parts_.key_store->remove(entry);
  if (!stored) return stored;
  with_key_cache([&](KeyCache& cache) { key_slot(cache[id], label) = key; });
  return tavo_core::ok;
}

void Companion::forget_pairing_keys(const std::string& id) {
  for (const std::string_view label : kPairingKeyLabels) (void)parts_.key_store->remove(pairing_key_entry(id, label));
  with_key_cache([&](KeyCache& cache) { cache.erase(id); });
}

tavo_core::Result<void, std::string> Companion::start_pairing(const PairingOffer& offer) {
  std::lock_guard writer(writer_mutex_);
  forget_pins();
  const std::string id = pairing_id_text(offer.id);
  if (auto stored = set_pairing_key(id, kQrLabel, offer.key); !stored) return stored;
  auto added = shared_.change_shared_pairings([&](pairing::SuiteFile& file) {
    file.pairings.push_back(pairing::SuitePairing{id, offer.expires_at - kOfferLifetime, offer.expires_at,
                                                  parts_.own_app, {}, {}, {}, {}, {}});
  });
  if (!added) {
    // No link key may outlive an offer that never reached the file.
    forget_pairing_keys(id);
    return added;
  }
  return tavo_core::ok;
}

tavo_core::Result<void, std::string> Companion::claim_pairing(const PairingId& pairing_id, const Key& new_key,
                                                              const std::string& device_name,
                                                              const std::string& claim_code) {
  const std::string id = pairing_id_text(pairing_id);
  const std::string not_claimable = "pairing no longer claimable";
  std::lock_guard writer(writer_mutex_);
  auto file = read_shared_pairings(parts_.shared_folder);
  if (!file) return tavo_core::err(std::move(file).error());
  const bool claimable = std::any_of(file->pairings.begin(), file->pairings.end(), [&](const pairing::SuitePairing& p) {
    return p.id == id && !p.claimed_at && p.origin_app == parts_.own_app;
  });
  if (!claimable || find_pairing(id).key) return tavo_core::err(not_claimable);
  if (auto stored = set_pairing_key(id, kPendingLabel, new_key); !stored) return stored;

  std::string name = sanitize_label(device_name, 64, false);
  if (name.empty()) name = "Handy";
  bool found = false;
  auto written = shared_.change_shared_pairings([&](pairing::SuiteFile& shared) {
    for (auto& pairing : shared.pairings) {
      if (pairing.id != id || pairing.claimed_at) continue;
      pairing.device_name = name;
      pairing.claim_code = claim_code;
      found = true;
      break;
    }
  });
  // The pending key stays when the write failed: the phone may claim again.
  if (!written) return written;
  if (!found) {
    (void)set_pairing_key(id, kPendingLabel, std::nullopt);
    return tavo_core::err(not_claimable);
  }
  return tavo_core::ok;
}

tavo_core::Result<void, std::string> Companion::confirm_key(const PairingId& pairing_id, const Key& key) {
  const std::string id = pairing_id_text(pairing_id);
  {
    std::lock_guard writer(writer_mutex_);
    auto file = read_shared_pairings(parts_.shared_folder);
    if (!file) return tavo_core::err(std::move(file).error());
    if (!find_by_id(*file, id)) return tavo_core::err(std::string("pairing gone"));
    const PairingKeys keys = find_pairing(id);
    if (keys.key) {
      if (*keys.key == key) return tavo_core::ok;
      return tavo_core::err(std::string("pending key changed"));
    }
    if (!keys.pending || *keys.pending != key) return tavo_core::err(std::string("pending key changed"));
    // The confirmed key is stored before anything that could lose it.
    if (auto stored = set_pairing_key(id, kKeyLabel, key); !stored) return stored;
    if (auto cleared = set_pairing_key(id, kPendingLabel, std::nullopt); !cleared) return cleared;
    auto marked = shared_.mark_claimed(id, parts_.clock->now(), parts_.own_app);
    if (!marked) return tavo_core::err(std::move(marked).error());
    if (!*marked) {
      forget_pairing_keys(id);
      return tavo_core::err(std::string("pairing gone"));
    }
  }
  sync_shared_pairings();
  notify_change();
  return tavo_core::ok;
}

tavo_core::Result<void, std::string> Companion::revoke_pairing(const std::string& id) {
  std::lock_guard writer(writer_mutex_);
  const std::int64_t now = parts_.clock->now();
  bool removed = false;
  auto written = shared_.change_shared_pairings([&](pairing::SuiteFile& file) {
    removed = std::erase_if(file.pairings, [&](const pairing::SuitePairing& p) { return p.id == id; }) > 0;
    const bool listed = std::any_of(file.revoked.begin(), file.revoked.end(),
                                    [&](const pairing::SuiteRevoked& r) { return r.id == id; });
    if (removed && !listed) file.revoked.push_back({id, now});
  });
  if (!written) return written;
  if (!removed) return tavo_core::err(std::string("Diese Kopplung gibt es nicht mehr."));
  forget_pairing_keys(id);
  share::remove_sealed(parts_.shared_folder, id);
  return tavo_core::ok;
}

void Companion::forget_old_pairings() {
  std::vector<std::string> old;
  {
    std::lock_guard lock(local_mutex_);
    old = local_.pairings;
  }
  if (old.empty()) return;
  std::vector<std::string> done;
  for (const auto& id : old) {
    const bool all_deleted = std::all_of(std::begin(kPairingKeyLabels), std::end(kPairingKeyLabels), [&](std::string_view label) {
      return parts_.key_store->remove(pairing_key_entry(id, label)).has_value();
    });
    if (all_deleted) {
      done.push_back(id);
    } else {
      tavo_core::log::warn(kKeysTarget, "zarvo remote: old pairing key not deleted yet");
    }
  }
  if (done.empty()) return;
  std::lock_guard lock(local_mutex_);
  std::erase_if(local_.pairings, [&](const std::string& id) { return std::find(done.begin(), done.end(), id) != done.end(); });
  if (auto saved = save_local(local_); !saved) {
    tavo_core::log::warn(kKeysTarget, "zarvo remote: old pairings not forgotten: {}", saved.error());
  }
}

}  // namespace zarvo_remote::companion
