#pragma once
// The companion core as a session sees it, for the tests of the intake and the session: each
// operation answers from a field the test sets and records its calls for the test to look at.

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zarvo_remote/desktop/item_inbox.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"

namespace zarvo_remote::desktop::testing_handler {

class FakeHandler final : public CompanionSessionHandler {
 public:
  FakeHandler(ItemInbox& inbox, asio::any_io_executor executor) : inbox_(inbox), executor_(std::move(executor)) {}

  wire::AppId own_app() const override { return wire::AppId::tavo; }
  std::vector<wire::AppId> holder_apps() const override { return {wire::AppId::tavo}; }
  std::vector<std::pair<wire::AppId, std::uint16_t>> app_ports() const override { return {}; }
  tavo_core::Result<void, std::string> revoke_from_phone(const PairingId& pairing) override {
    revoked.push_back(pairing);
    if (revoke_error) return tavo_core::err(*revoke_error);
    return tavo_core::ok;
  }
  std::string desktop_name() const override { return "Desk"; }
  std::int64_t now() const override { return clock; }
  std::vector<HandshakePairing> handshake_pairings() override { return pairings; }
  bool keys_available() override {
    if (before_keys) before_keys();
    return keys_ready;
  }
  bool begin_claim(const PairingId& pairing) override {
    if (claim_busy) return false;
    claims_begun.push_back(pairing);
    return true;
  }
  void end_claim(const PairingId& pairing) override { claims_ended.push_back(pairing); }
  tavo_core::Result<void, std::string> claim_pairing(const PairingId&, const Key& key, const std::string& device_name,
                                                     const std::string& code) override {
    claimed_key = key;
    claimed_device = device_name;
    claimed_code = code;
    if (claim_error) return tavo_core::err(*claim_error);
    return tavo_core::ok;
  }
  tavo_core::Result<void, std::string> confirm_key(const PairingId&, const Key& key) override {
    confirmed.push_back(key);
    if (confirm_error) return tavo_core::err(*confirm_error);
    return tavo_core::ok;
  }
  bool received_at(const wire::ItemId& item) const override { return stored_before.count(item) > 0; }
  bool begin_item(const wire::ItemId& item) override {
    if (busy.count(item)) return false;
    begun.push_back(item);
    return true;
  }
  void end_item(const wire::ItemId& item) override { ended.push_back(item); }
  bool accepts_kind(wire::ItemKind kind) const override { return kind == wire::ItemKind::time_entry; }
  std::uint64_t max_item_size(wire::ItemKind) const override { return max_size; }
  ItemInbox& inbox() override { return inbox_; }
  StoreOutcome store_item(const PairingId&, const wire::ItemMeta&, const std::filesystem::path& staged) override {
    if (keep_stored_bytes) {
      std::ifstream in(staged, std::ios::binary);
      stored_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ++store_calls;
    return outcome;
  }
  std::optional<CatalogSnapshot> catalog_for(const PairingId&, std::optional<std::int64_t> have) override {
    catalog_have = have;
    return catalog;
  }
  asio::any_io_executor blocking_executor() override { return executor_; }

  std::int64_t clock = 1'765'000'000;
  std::vector<HandshakePairing> pairings;
  bool keys_ready = true;
  std::function<void()> before_keys;  // runs on the blocking executor, may wait there
  bool claim_busy = false;
  std::vector<PairingId> claims_begun;
  std::vector<PairingId> claims_ended;
  std::optional<std::string> claim_error;
  std::optional<std::string> confirm_error;
  std::optional<std::string> revoke_error;
  Key claimed_key{};
  std::string claimed_device;
  std::string claimed_code;
  std::vector<Key> confirmed;
  std::vector<PairingId> revoked;
  std::optional<CatalogSnapshot> catalog;
  std::optional<std::optional<std::int64_t>> catalog_have;
  std::set<wire::ItemId> stored_before;
  std::set<wire::ItemId> busy;
  std::vector<wire::ItemId> begun;
  std::vector<wire::ItemId> ended;
  std::uint64_t max_size = 1'000'000'000;
  StoreOutcome outcome{StoreOutcome::Stored{}};
  bool keep_stored_bytes = true;
  std::string stored_bytes;
  int store_calls = 0;

 private:
  ItemInbox& inbox_;
  asio::any_io_executor executor_;
};

}  // namespace zarvo_remote::desktop::testing_handler
