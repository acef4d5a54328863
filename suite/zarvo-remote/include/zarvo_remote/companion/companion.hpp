#pragma once
// The companion core: the one object of a process that owns what the phone companion keeps. It
// holds the application's own companion folder (its local state "pairings.json" and the staging
// folder of received items), the suite's shared folder with the shared pairings file and its
// in-memory view, the cache of pairing keys read from the credential store, the application's
// key pair and its pins of the other applications' public keys, and the clock.
//
// A pairing's keys live in the credential store as "zarvo-remote-<id>-<label>" (labels "qr",
// "pending", "key"), as key texts; a value that is not one key counts as absent.
//
// Thread safety: every operation may be called from any thread at once; all of them are
// synchronous and may block on files and the credential store, so callers on the async runtime
// run them on its blocking pool. Locks, in the order they may be taken: the pairings writer lock,
// the lock file ".lock", the shared view's lock; the key-cache lock (the last-failed-load lock only
// inside it) is never held while another of these is taken, nor during credential-store work.
// Keys never reach a log line or an error text.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_remote/companion/host.hpp"
#include "zarvo_remote/companion/key_store.hpp"
#include "zarvo_remote/companion/shared_pairings.hpp"
#include "zarvo_remote/desktop/item_inbox.hpp"
#include "zarvo_remote/pairing/records.hpp"
#include "zarvo_remote/seal/seal.hpp"
#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::desktop {
struct HandshakePairing;
struct SessionReport;
struct SessionError;
}  // namespace zarvo_remote::desktop

namespace zarvo_remote::companion {

using Key = seal::Key;
using PairingId = wire::ItemId;

// The three credential-store labels of a pairing's keys.
inline constexpr std::string_view kQrLabel = "qr";
inline constexpr std::string_view kPendingLabel = "pending";
inline constexpr std::string_view kKeyLabel = "key";

inline constexpr std::int64_t kOfferLifetime = 600;
inline constexpr std::int64_t kReceivedKept = 15'552'000;      // 180 days
inline constexpr std::int64_t kExpiredOfferKept = 86'400;      // a day past the expiry
inline constexpr std::int64_t kRevocationKept = 2'592'000;     // 30 days
inline constexpr std::chrono::seconds kKeyLoadRetry{60};

struct PairingKeys {
  std::optional<Key> qr;       // the key of the pairing link
  std::optional<Key> pending;  // handed to the phone in a claim, not yet confirmed
  std::optional<Key> key;      // the confirmed key
  bool operator==(const PairingKeys&) const = default;
};

// A new pairing as the pairing link carries it.
struct PairingOffer {
  std::string name;  // the desktop name shown to the phone
  PairingId id;
  Key key{};  // the QR key
  std::int64_t expires_at = 0;
  wire::AppId app = wire::AppId::tavo;

  // A fresh id and QR key from the system's random source, valid for ten minutes from `now`;
  // the error when the random source fails.
  static tavo_core::Result<PairingOffer, std::string> create(std::string name, wire::AppId app, std::int64_t now);
};

// 32 hexadecimal digits of either case; none for anything else.
std::optional<PairingId> pairing_id_from_hex(std::string_view text);
// 32 lower-case hexadecimal digits.
std::string pairing_id_text(const PairingId& id);

using Monotonic = std::function<std::chrono::steady_clock::time_point()>;

struct CompanionParts {
  std::filesystem::path companion_folder;  // the application's own folder
  std::filesystem::path shared_folder;     // the suite's shared folder
  wire::AppId own_app = wire::AppId::tavo;
  std::string desktop_name;
  std::shared_ptr<KeyStore> key_store;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<CompanionHost> host;
  // On: claims are taken only while the suite's switch "enabled" is on (off for loopback use).
  bool claim_gate = true;
  // Told, without arguments and from any thread, after a change the companion display shows.
  std::function<void()> notify;
  // The clock of the retry after a failed key load; unset: the steady clock.
  Monotonic monotonic;
};

class Companion {
 public:
  // Creates the companion folder and its staging folder, reads the local state (missing: empty;
  // undecodable: "pairings.json: <reason>"), prepares the shared folder ("remote folder: <reason>")
  // and reads the shared pairings file (unreadable: a warning and an empty view).
  static tavo_core::Result<std::shared_ptr<Companion>, std::string> open(CompanionParts parts);

  Companion(const Companion&) = delete;
  Companion& operator=(const Companion&) = delete;

  wire::AppId own_app() const { return parts_.own_app; }
  const std::string& desktop_name() const { return parts_.desktop_name; }
  const std::filesystem::path& companion_folder() const { return parts_.companion_folder; }
  const std::filesystem::path& shared_folder() const { return parts_.shared_folder; }
  std::int64_t now() const { return parts_.clock->now(); }
  desktop::ItemInbox& inbox() { return *inbox_; }
  CompanionHost& host() { return *parts_.host; }
  // Whether the companion counts as switched on: the claim gate off, or the switch file present.
  bool switched_on() const;
  SharedPairingsView shared_view() const { return shared_.shared_view(); }
  pairing::Local local_state() const;
  // Tells the application's companion display that something it shows changed.
  void notify_change() const;
  // Items delivered by phones since the core was opened.
  std::uint32_t received_this_session() const;

  // The shared pairings file as stored, or the view when it cannot be read (with a warning).
  pairing::SuiteFile current_pairings() const;
  // Whether the file may differ from the view: true without a remembered time or when the file's
  // time cannot be read or differs.
  bool pairings_file_changed() const;
  // The keys a new session may use, in file order; reconciles first when the file changed.
  std::vector<desktop::HandshakePairing> handshake_pairings();
  // Whether a pending or confirmed key, or a QR key not yet expired, can still open a session.
  bool has_usable_pairing();
  // Drops received items of 180 days, stale part files and this application's offers more than a
  // day past their expiry that no claim is under way for; under the pairings writer lock.
  void prune();
  // The status rows in file order, after a prune.
  std::vector<pairing::PairingSummary> pairing_summaries();

  // Pairings, claims and keys.
  tavo_core::Result<void, std::string> start_pairing(const PairingOffer& offer);
  PairingKeys find_pairing(const std::string& id);
  bool keys_available();
  void load_key_cache();
  tavo_core::Result<void, std::string> set_pairing_key(const std::string& id, std::string_view label,
                                                       const std::optional<Key>& key);
  void forget_pairing_keys(const std::string& id);
  tavo_core::Result<void, std::string> claim_pairing(const PairingId& id, const Key& new_key,
                                                     const std::string& device_name, const std::string& claim_code);
  tavo_core::Result<void, std::string> confirm_key(const PairingId& id, const Key& key);
  tavo_core::Result<void, std::string> revoke_pairing(const std::string& id);
  void forget_old_pairings();
  void session_finished(const tavo_core::Result<desktop::SessionReport, desktop::SessionError>& result);
  // Remembers the listener's port in the local state for the next start; the write's error.
  tavo_core::Result<void, std::string> remember_port(std::uint16_t port);
  // Received items: recorded with the time once stored (the local state is written at once).
  void record_received(const wire::ItemId& item);
  bool received_at(const wire::ItemId& item) const;

  // One claim of a pairing and one delivery of an item at a time: false while one runs (and,
  // for claims, while the companion is switched off).
  bool begin_claim(const PairingId& id);
  void end_claim(const PairingId& id);
  bool begin_item(const wire::ItemId& item);
  void end_item(const wire::ItemId& item);

  // The suite's shared pairings and the application key pair.
  std::optional<seal::AppKeyPair> app_keypair();
  void publish_public_key();
  // Clears `all_readable` when the store cannot be read.
  std::optional<Key> read_pairing_secret(const std::string& id, std::string_view label, bool& all_readable);
  bool register_holder(const std::string& id);
  // One reconciliation round with the other applications; whether the pairing state changed.
  bool sync_shared_pairings();
  void forget_pins();

 private:
  using KeyCache = std::map<std::string, PairingKeys>;

  Companion(CompanionParts parts, std::unique_ptr<desktop::ItemInbox> inbox, pairing::Local local,
            SharedPairingsView view);

  tavo_core::Result<void, std::string> save_local(const pairing::Local& local);  // local lock held
  void prune_locked();
  std::chrono::steady_clock::time_point monotonic_now() const;

  // Reads the keys of every id of the view, pairings first; `complete` is cleared by a failed read.
  KeyCache read_all_keys(bool& complete);
  // Applies `use` to the loaded cache, loading it first when it is not; a load that fails is not
  // installed (and recorded as failed), yet `use` still sees what it read.
  template <class Use>
  auto with_key_cache(Use&& use);
  bool pin_trusts(wire::AppId app, const Key& published);
  void receive_sealed_keys(bool& changed);
  void share_keys();

  CompanionParts parts_;
  std::unique_ptr<desktop::ItemInbox> inbox_;
  SharedPairings shared_;

  std::mutex writer_mutex_;  // the pairings writer lock

  mutable std::mutex local_mutex_;
  pairing::Local local_;

  std::mutex key_cache_mutex_;
  std::optional<KeyCache> key_cache_;
  std::mutex failed_load_mutex_;  // only inside key_cache_mutex_
  std::optional<std::chrono::steady_clock::time_point> last_failed_load_;

  std::mutex keypair_mutex_;
  std::optional<seal::AppKeyPair> keypair_;
  std::mutex pins_mutex_;
  std::map<wire::AppId, Key> pins_;

  std::mutex running_mutex_;
  std::set<PairingId> claims_running_;
  std::set<wire::ItemId> items_running_;

  mutable std::mutex counter_mutex_;
  std::uint32_t received_this_session_ = 0;
};

}  // namespace zarvo_remote::companion
