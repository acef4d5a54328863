#include "zarvo_remote/companion/core_session_handler.hpp"

#include <algorithm>

#include "zarvo_remote/companion/share.hpp"

namespace zarvo_remote::companion {

std::vector<wire::AppId> CoreSessionHandler::holder_apps() const {
  std::vector<wire::AppId> apps = share::apps_with_public_key(companion_->shared_folder());
  if (std::find(apps.begin(), apps.end(), companion_->own_app()) == apps.end()) {
    apps.push_back(companion_->own_app());
    std::sort(apps.begin(), apps.end());
  }
  return apps;
}

std::vector<std::pair<wire::AppId, std::uint16_t>> CoreSessionHandler::app_ports() const {
  return share::app_ports(companion_->shared_folder());
}

tavo_core::Result<void, std::string> CoreSessionHandler::revoke_from_phone(const desktop::PairingId& pairing) {
  auto revoked = companion_->revoke_pairing(pairing_id_text(pairing));
  if (!revoked) return revoked;
  companion_->notify_change();
  return tavo_core::ok;
}

desktop::StoreOutcome CoreSessionHandler::store_item(const desktop::PairingId& pairing, const wire::ItemMeta& item,
                                                     const std::filesystem::path& staged) {
  const std::string id = pairing_id_text(pairing);
  const auto pairings = companion_->current_pairings().pairings;
  const bool known = std::any_of(pairings.begin(), pairings.end(), [&](const pairing::SuitePairing& p) { return p.id == id; });
  if (!known) return {desktop::StoreOutcome::Rejected{"rejected.gone"}};
  if (!companion_->host().accepts_kind(item.kind)) return {desktop::StoreOutcome::Rejected{"rejected.notAccepted"}};
  desktop::StoreOutcome outcome = companion_->host().import_staged_entry(item, staged);
  if (std::holds_alternative<desktop::StoreOutcome::Stored>(outcome.value)) companion_->record_received(item.item_id);
  return outcome;
}

}  // namespace zarvo_remote::companion
