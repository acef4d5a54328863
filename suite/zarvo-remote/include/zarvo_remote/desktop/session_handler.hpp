#pragma once
// What a desktop session knows of the companion core: the records a session hands over and the
// CompanionSessionHandler through which it reaches the core. Includes Asio (the executor of the
// blocking work): for the sources of the session and of the handler's implementation only.
//
// Thread safety: a handler is shared by every running session; its operations are called on the
// runtime's threads, the blocking ones from the blocking executor.

#include <asio/any_io_executor.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_remote/channel/channel_error.hpp"
#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::desktop {

class ItemInbox;

using PairingId = wire::ItemId;
using Key = std::array<std::uint8_t, 32>;

struct HandshakePairing {
  PairingId id;
  Key qr_key{};                    // the key of the pairing link
  std::int64_t expires_at = 0;     // Unix seconds: end of the link's validity
  std::optional<Key> pending_key;  // handed out by new_key, not yet confirmed
  std::optional<Key> key;          // the confirmed key of a claimed pairing
};

struct SessionReport {
  std::vector<wire::ItemId> delivered;
  std::vector<std::pair<wire::ItemId, std::string>> rejected;  // with the reason key
  std::vector<std::pair<wire::ItemId, wire::LaterCode>> later;
  std::optional<std::string> claim_code;
  std::optional<PairingId> pairing_id;
  bool key_stored = false;
  bool catalog_sent = false;
};

struct SessionError {
  enum class Kind : std::uint8_t { channel, refused, storage };
  Kind kind = Kind::channel;
  channel::ChannelError channel;
  wire::RefusalReason refused = wire::RefusalReason::not_allowed;
  std::string storage;

  // The channel error's text, "refused by the desktop: {}" or "local storage: {}".
  std::string text() const;
};

SessionError channel_failure(channel::ChannelError error);
SessionError storage_failure(std::string text);

struct StoreOutcome {
  struct Stored {};
  struct Later {
    wire::LaterCode code;
  };
  struct Rejected {
    std::string reason;  // a "rejected.<reason>" key or a sentence for the user
  };
  std::variant<Stored, Later, Rejected> value;
};

struct CatalogSnapshot {
  std::int64_t generated_at = 0;
  std::string bytes;
};

class CompanionSessionHandler {
 public:
  virtual ~CompanionSessionHandler() = default;

  virtual wire::AppId own_app() const = 0;
  virtual std::vector<wire::AppId> holder_apps() const = 0;
  virtual std::vector<std::pair<wire::AppId, std::uint16_t>> app_ports() const = 0;
  virtual tavo_core::Result<void, std::string> revoke_from_phone(const PairingId& pairing) = 0;  // blocking
  virtual std::string desktop_name() const = 0;
  virtual std::int64_t now() const = 0;
  virtual std::vector<HandshakePairing> handshake_pairings() = 0;  // blocking
  virtual bool keys_available() = 0;                               // blocking
  virtual bool begin_claim(const PairingId& pairing) = 0;
  virtual void end_claim(const PairingId& pairing) = 0;
  virtual tavo_core::Result<void, std::string> claim_pairing(const PairingId& pairing, const Key& new_key,
                                                            const std::string& device_name,
                                                            const std::string& claim_code) = 0;  // blocking
  virtual tavo_core::Result<void, std::string> confirm_key(const PairingId& pairing, const Key& key) = 0;  // blocking
  virtual bool received_at(const wire::ItemId& item) const = 0;
  virtual bool begin_item(const wire::ItemId& item) = 0;
  virtual void end_item(const wire::ItemId& item) = 0;
  virtual bool accepts_kind(wire::ItemKind kind) const = 0;
  virtual std::uint64_t max_item_size(wire::ItemKind kind) const = 0;
  virtual ItemInbox& inbox() = 0;
  virtual StoreOutcome store_item(const PairingId& pairing, const wire::ItemMeta& item,
                                  const std::filesystem::path& staged) = 0;  // blocking
  virtual std::optional<CatalogSnapshot> catalog_for(const PairingId& pairing,
                                                     std::optional<std::int64_t> have) = 0;  // blocking
  // Where the session runs its blocking work, so that the async threads never wait on a file.
  virtual asio::any_io_executor blocking_executor() = 0;
};

}  // namespace zarvo_remote::desktop
