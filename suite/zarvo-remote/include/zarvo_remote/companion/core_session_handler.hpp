#pragma once
// The companion core as every desktop session sees it: each operation of the session's handler
// answered from one shared Companion, the item delivery checked against the shared pairings and
// handed to the application's host. Includes Asio (the blocking executor): for the sources that
// start the listener only.
//
// Thread safety: shared by every session; the blocking operations are called from the blocking
// executor given here.

#include <asio/any_io_executor.hpp>

#include <memory>

#include "zarvo_remote/companion/companion.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"

namespace zarvo_remote::companion {

class CoreSessionHandler final : public desktop::CompanionSessionHandler {
 public:
  CoreSessionHandler(std::shared_ptr<Companion> companion, asio::any_io_executor blocking)
      : companion_(std::move(companion)), blocking_(std::move(blocking)) {}

  wire::AppId own_app() const override { return companion_->own_app(); }
  // The applications with a published key, the own one always among them, ascending.
  std::vector<wire::AppId> holder_apps() const override;
  std::vector<std::pair<wire::AppId, std::uint16_t>> app_ports() const override;
  tavo_core::Result<void, std::string> revoke_from_phone(const desktop::PairingId& pairing) override;
  std::string desktop_name() const override { return companion_->desktop_name(); }
  std::int64_t now() const override { return companion_->now(); }
  std::vector<desktop::HandshakePairing> handshake_pairings() override { return companion_->handshake_pairings(); }
  bool keys_available() override { return companion_->keys_available(); }
  bool begin_claim(const desktop::PairingId& pairing) override { return companion_->begin_claim(pairing); }
  void end_claim(const desktop::PairingId& pairing) override { companion_->end_claim(pairing); }
  tavo_core::Result<void, std::string> claim_pairing(const desktop::PairingId& pairing, const desktop::Key& new_key,
                                                    const std::string& device_name,
                                                    const std::string& claim_code) override {
    return companion_->claim_pairing(pairing, new_key, device_name, claim_code);
  }
  tavo_core::Result<void, std::string> confirm_key(const desktop::PairingId& pairing, const desktop::Key& key) override {
    return companion_->confirm_key(pairing, key);
  }
  bool received_at(const wire::ItemId& item) const override { return companion_->received_at(item); }
  bool begin_item(const wire::ItemId& item) override { return companion_->begin_item(item); }
  void end_item(const wire::ItemId& item) override { companion_->end_item(item); }
  bool accepts_kind(wire::ItemKind kind) const override { return companion_->host().accepts_kind(kind); }
  std::uint64_t max_item_size(wire::ItemKind kind) const override { return companion_->host().max_item_size(kind); }
  desktop::ItemInbox& inbox() override { return companion_->inbox(); }
  // "rejected.gone" for a pairing no longer in the shared file, "rejected.notAccepted" for a kind
  // the host refuses, else the host's import; a stored item is recorded as received.
  desktop::StoreOutcome store_item(const desktop::PairingId& pairing, const wire::ItemMeta& item,
                                   const std::filesystem::path& staged) override;
  std::optional<desktop::CatalogSnapshot> catalog_for(const desktop::PairingId&, std::optional<std::int64_t> have) override {
    return companion_->host().catalog_for(have);
  }
  asio::any_io_executor blocking_executor() override { return blocking_; }

 private:
  std::shared_ptr<Companion> companion_;
  asio::any_io_executor blocking_;
};

}  // namespace zarvo_remote::companion
