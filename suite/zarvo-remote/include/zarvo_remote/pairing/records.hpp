#pragma once
// The two files named pairings.json as they are read: the shared file of the suite's
// applications (every pairing and revocation) and this application's local state (old pairing
// ids, the items received, the listener's last port); their written forms; and the status row
// of one pairing. Pure; any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavo_core/result.hpp"
#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::pairing {

using wire::AppId;

struct SuitePairing {
  std::string id;  // 32 lower-case hexadecimal digits as the suite writes it; any text is read
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;  // until when the offer can be claimed
  AppId origin_app = AppId::tavo;
  std::optional<std::string> device_name;
  std::optional<std::int64_t> claimed_at;  // absent while the offer waits
  std::optional<std::string> claim_code;
  std::map<AppId, std::int64_t> last_seen_at;  // per application, its last session with the phone
  std::vector<AppId> holders;                  // the applications holding the key, in file order
  bool operator==(const SuitePairing&) const = default;
};

struct SuiteRevoked {
  std::string id;
  std::int64_t at = 0;
  bool operator==(const SuiteRevoked&) const = default;
};

struct SuiteFile {
  std::vector<SuitePairing> pairings;
  std::vector<SuiteRevoked> revoked;
  bool operator==(const SuiteFile&) const = default;
};

struct Local {
  std::vector<std::string> pairings;  // ids of old per-application pairings
  std::map<wire::ItemId, std::int64_t> received;  // items stored, with the time each was stored
  std::optional<std::uint16_t> port;              // the listener's last port
  bool operator==(const Local&) const = default;
};

enum class PairingState : std::uint8_t { waiting, expired, active };
// "waiting", "expired", "active".
std::string_view pairing_state_name(PairingState state);

struct PairingSummary {
  std::string id;
  std::optional<std::string> device_name;
  std::optional<std::string> claim_code;
  std::int64_t created_at = 0;
  std::int64_t expires_at = 0;
  std::optional<std::int64_t> claimed_at;
  std::optional<std::int64_t> last_seen_at;  // the latest of any application
  PairingState state = PairingState::waiting;
  bool operator==(const PairingSummary&) const = default;
};

// Exactly one JSON value (white space around it), records as objects or arrays of their values;
// the refusal names the problem and ends in " at line L column C".
tavo_core::Result<SuiteFile, std::string> decode_suite_file(std::span<const std::uint8_t> bytes);
tavo_core::Result<Local, std::string> decode_local_state(std::span<const std::uint8_t> bytes);

// Pretty JSON, two spaces a level: "pairings" with all nine keys of every pairing (absent values
// null, {} and []), then "revoked"; no line break at the end.
std::string encode_pairings_file(const SuiteFile& file);
// Pretty JSON: "pairings" only when there are old ids, "received" always, "port" when set.
std::string encode_local_state(const Local& local);

PairingSummary summarize_pairing(const SuitePairing& pairing, std::int64_t now);

}  // namespace zarvo_remote::pairing
