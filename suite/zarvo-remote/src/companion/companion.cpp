#include "zarvo_remote/companion/companion.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_remote/companion/share.hpp"
#include "zarvo_remote/companion/shared_files.hpp"
#include "zarvo_remote/companion/switch.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"
#include "zarvo_remote/hex.hpp"

namespace zarvo_remote::companion {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCoreTarget = "zarvo_remote::companion";

bool fill_random(std::span<std::uint8_t> bytes) { return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1; }

std::optional<fs::file_time_type> modified_time(const fs::path& path) {
  std::error_code error;
  const auto time = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return time;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

tavo_core::Result<PairingOffer, std::string> PairingOffer::create(std::string name, wire::AppId app,
                                                                  std::int64_t now) {
  PairingOffer offer{std::move(name), {}, {}, now + kOfferLifetime, app};
  if (!fill_random(offer.id.bytes) || !fill_random(offer.key)) return tavo_core::err(std::string("random source failed"));
  return offer;
}

std::optional<PairingId> pairing_id_from_hex(std::string_view text) {
  PairingId id;
  if (text.size() != 2 * id.bytes.size()) return std::nullopt;
  for (std::size_t i = 0; i < id.bytes.size(); ++i) {
    const int high = hex_value(text[2 * i]);
    const int low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    id.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return id;
}

std::string pairing_id_text(const PairingId& id) { return hex_encode(id.bytes); }

tavo_core::Result<std::shared_ptr<Companion>, std::string> Companion::open(CompanionParts parts) {
  std::error_code error;
  fs::create_directories(parts.companion_folder, error);
  if (error) return tavo_core::err(error.message());
  auto inbox = desktop::ItemInbox::open(parts.companion_folder / "staging");
  if (!inbox) return tavo_core::err(inbox.error().message());

  pairing::Local local;
  auto local_text = tavo_core::file_io::read_file(parts.companion_folder / "pairings.json");
  if (local_text) {
    const std::string& bytes = *local_text;
    auto decoded = pairing::decode_local_state(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!decoded) return tavo_core::err("pairings.json: " + decoded.error());
    local = std::move(decoded).value();
  } else if (local_text.error() != std::errc::no_such_file_or_directory) {
    return tavo_core::err(local_text.error().message());
  }

  auto shared = share::ensure_folders(parts.shared_folder);
  if (!shared) return tavo_core::err("remote folder: " + shared.error());
  parts.shared_folder = std::move(shared).value();

  SharedPairingsView view;
  const auto modified = modified_time(parts.shared_folder / "pairings.json");
  if (auto file = read_shared_pairings(parts.shared_folder)) {
    view = SharedPairingsView{std::move(file).value(), modified};
  } else {
    tavo_core::log::warn(kCoreTarget, "zarvo remote: shared pairings not readable: {}", file.error());
  }
  if (!parts.monotonic) parts.monotonic = [] { return std::chrono::steady_clock::now(); };
  return std::shared_ptr<Companion>(
      new Companion(std::move(parts), std::move(inbox).value(), std::move(local), std::move(view)));
}

Companion::Companion(CompanionParts parts, std::unique_ptr<desktop::ItemInbox> inbox, pairing::Local local,
                     SharedPairingsView view)
    : parts_(std::move(parts)),
      inbox_(std::move(inbox)),
      shared_(parts_.shared_folder, parts_.own_app, std::move(view)),
      local_(std::move(local)) {}

void Companion::notify_change() const {
  if (parts_.notify) parts_.notify();
}

std::chrono::steady_clock::time_point Companion::monotonic_now() const { return parts_.monotonic(); }

pairing::Local Companion::local_state() const {
  std::lock_guard lock(local_mutex_);
  return local_;
}

std::uint32_t Companion::received_this_session() const {
  std::lock_guard lock(counter_mutex_);
  return received_this_session_;
}

tavo_core::Result<void, std::string> Companion::save_local(const pairing::Local& local) {
  tavo_core::file_io::AtomicWrite how;
  how.temporary_name = [](const std::string&) { return std::string(".pairings.json.tmp"); };
  auto written = tavo_core::file_io::write_atomically(parts_.companion_folder / "pairings.json",
                                                      pairing::encode_local_state(local), how);
  if (!written) return tavo_core::err(written.error().message());
  return tavo_core::ok;
}

pairing::SuiteFile Companion::current_pairings() const {
  auto file = read_shared_pairings(parts_.shared_folder);
  if (file) return std::move(file).value();
  tavo_core::log::warn(kCoreTarget, "zarvo remote: shared pairings not readable: {}", file.error());
  return shared_.shared_view().file;
}

bool Companion::pairings_file_changed() const {
  const auto remembered = shared_.shared_view().modified;
  if (!remembered) return true;
  const auto now = modified_time(parts_.shared_folder / "pairings.json");
  return !now || *now != *remembered;
}

std::vector<desktop::HandshakePairing> Companion::handshake_pairings() {
  if (pairings_file_changed() && sync_shared_pairings()) notify_change();
  const auto pairings = shared_.shared_view().file.pairings;
  std::vector<desktop::HandshakePairing> out;
  for (const auto& pairing : pairings) {
    const PairingKeys keys = find_pairing(pairing.id);
    if (!keys.qr && !keys.pending && !keys.key) continue;
    const auto id = pairing_id_from_hex(pairing.id);
    if (!id) continue;
    desktop::HandshakePairing candidate{*id, {}, pairing.expires_at, keys.pending, keys.key};
    // A pairing without its link key still takes part, with a key nobody knows.
    if (keys.qr) {
      candidate.qr_key = *keys.qr;
    } else if (!fill_random(candidate.qr_key)) {
      continue;
    }
    out.push_back(std::move(candidate));
  }
  return out;
}

bool Companion::has_usable_pairing() {
  const std::int64_t now = parts_.clock->now();
  std::vector<std::pair<std::string, std::int64_t>> pairings;
  for (const auto& pairing : shared_.shared_view().file.pairings) pairings.emplace_back(pairing.id, pairing.expires_at);
  for (const auto& [id, expires_at] : pairings) {
    const PairingKeys keys = find_pairing(id);
    if (keys.pending || keys.key || (keys.qr && now <= expires_at)) return true;
  }
  return false;
}

void Companion::prune() {
  std::lock_guard writer(writer_mutex_);
  prune_locked();
}

void Companion::prune_locked() {
  const std::int64_t now = parts_.clock->now();
  {
    std::lock_guard lock(local_mutex_);
    const auto removed = std::erase_if(local_.received, [&](const auto& entry) { return now - entry.second >= kReceivedKept; });
    if (removed > 0) {
      if (auto saved = save_local(local_); !saved) {
        tavo_core::log::warn(kCoreTarget, "zarvo remote: received list not saved: {}", saved.error());
      }
    }
  }
  (void)inbox_->purge_stale_parts();

  std::vector<std::string> stale;
  for (const auto& pairing : current_pairings().pairings) {
    if (pairing.origin_app == parts_.own_app && !pairing.claimed_at && now > pairing.expires_at + kExpiredOfferKept) {
      stale.push_back(pairing.id);
    }
  }
  std::erase_if(stale, [&](const std::string& id) { return find_pairing(id).pending.has_value(); });
  if (stale.empty()) return;
  auto removed = shared_.change_shared_pairings([&](pairing::SuiteFile& file) {
    std::erase_if(file.pairings, [&](const pairing::SuitePairing& p) {
      return std::find(stale.begin(), stale.end(), p.id) != stale.end();
    });
  });
  if (!removed) {
    tavo_core::log::warn(kCoreTarget, "zarvo remote: stale pairing not removed: {}", removed.error());
    return;
  }
  for (const auto& id : stale) forget_pairing_keys(id);
}

std::vector<pairing::PairingSummary> Companion::pairing_summaries() {
  prune();
  const std::int64_t now = parts_.clock->now();
  std::vector<pairing::PairingSummary> out;
  for (const auto& pairing : current_pairings().pairings) out.push_back(pairing::summarize_pairing(pairing, now));
  return out;
}

void Companion::record_received(const wire::ItemId& item) {
  const std::int64_t now = parts_.clock->now();
  std::lock_guard lock(local_mutex_);
  local_.received[item] = now;
  if (auto saved = save_local(local_); !saved) {
    tavo_core::log::warn(kCoreTarget, "zarvo remote: received list not saved: {}", saved.error());
  }
}

tavo_core::Result<void, std::string> Companion::remember_port(std::uint16_t port) {
  std::lock_guard lock(local_mutex_);
  local_.port = port;
  return save_local(local_);
}

bool Companion::received_at(const wire::ItemId& item) const {
  std::lock_guard lock(local_mutex_);
  return local_.received.contains(item);
}

bool Companion::switched_on() const {
  return !parts_.claim_gate || enabled_marker_present(parts_.shared_folder);
}

bool Companion::begin_claim(const PairingId& id) {
  if (!switched_on()) return false;
  std::lock_guard lock(running_mutex_);
  return claims_running_.insert(id).second;
}

void Companion::end_claim(const PairingId& id) {
  std::lock_guard lock(running_mutex_);
  claims_running_.erase(id);
}

bool Companion::begin_item(const wire::ItemId& item) {
  std::lock_guard lock(running_mutex_);
  return items_running_.insert(item).second;
}

void Companion::end_item(const wire::ItemId& item) {
  std::lock_guard lock(running_mutex_);
  items_running_.erase(item);
}

void Companion::session_finished(const tavo_core::Result<desktop::SessionReport, desktop::SessionError>& result) {
  if (result) {
    const desktop::SessionReport& report = *result;
    if (report.pairing_id) {
      const std::string id = pairing_id_text(*report.pairing_id);
      const std::int64_t now = parts_.clock->now();
      auto saved = shared_.change_shared_pairings([&](pairing::SuiteFile& file) {
        for (auto& pairing : file.pairings) {
          if (pairing.id == id) pairing.last_seen_at[parts_.own_app] = now;
        }
      });
      if (!saved) tavo_core::log::warn(kCoreTarget, "zarvo remote: last seen not saved: {}", saved.error());
    }
    std::lock_guard lock(counter_mutex_);
    received_this_session_ += static_cast<std::uint32_t>(report.delivered.size());
  }
  notify_change();
}

}  // namespace zarvo_remote::companion
