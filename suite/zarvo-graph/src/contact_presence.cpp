#include "zarvo_graph/contact_presence.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>

#include "tavo_core/json_reader.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/change_bus.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/db/timestamp.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace zarvo_graph::contact_presence {
namespace {

using Tree = tavo_core::json_reader::Tree;

struct ClosedOnExit {
  int fd;
  ~ClosedOnExit() { ::close(fd); }
};

// At most one byte more than the limit, so that an oversized file shows as such.
std::optional<std::string> read_bounded(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  const ClosedOnExit closer{fd};
  std::string bytes(kMaxFileBytes + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The keys of the top-level object as written (the reader keeps only the last of a repeated
// key, and a repeated key at the top makes the file unreadable).
bool top_level_keys_unique(std::string_view text) {
  std::set<std::string> keys;
  int depth = 0;
  bool expect_key = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      if (depth == 1 && expect_key) {
        auto key = tavo_core::json_reader::read(text.substr(i, end - i + 1));
        if (!key || !key->is_string() || !keys.insert(key->get<std::string>()).second) return false;
        expect_key = false;
      }
      i = end;
    } else if (c == '{' || c == '[') {
      ++depth;
      expect_key = depth == 1 && c == '{';
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      expect_key = true;
    }
  }
  return true;
}

std::optional<ContactPresence> presence_named(std::string_view name) {
  if (name == "available") return ContactPresence::available;
  if (name == "dnd") return ContactPresence::dnd;
  if (name == "busy") return ContactPresence::busy;
  if (name == "away") return ContactPresence::away;
  return std::nullopt;
}

std::optional<ContactPresence> presence_of(const Tree& value) {
  if (value.is_string()) return presence_named(value.get_ref<const std::string&>());
  // Also the form {"busy": null}.
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) return presence_named(value.begin().key());
  return std::nullopt;
}

std::optional<ContactStatusEntry> entry_of(const Tree& value) {
  const Tree* status = nullptr;
  const Tree* observed = nullptr;
  if (value.is_object()) {
    if (auto it = value.find("status"); it != value.end()) status = &*it;
    if (auto it = value.find("observedAt"); it != value.end()) observed = &*it;
  } else if (value.is_array() && value.size() == 2) {
    status = &value[0];
    observed = &value[1];
  }
  if (!status || !observed || !observed->is_string()) return std::nullopt;
  const auto presence = presence_of(*status);
  if (!presence) return std::nullopt;
  return ContactStatusEntry{*presence, observed->get<std::string>()};
}

// The version when it is an integer from 0 to 2^32 - 1; nothing for any other value.
std::optional<std::uint64_t> version_of(const Tree& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (!value.is_number_unsigned() && value.get<std::int64_t>() < 0) return std::nullopt;
  const auto version = value.get<std::uint64_t>();
  if (version > 0xFFFFFFFFull) return std::nullopt;
  return version;
}

}  // namespace

std::map<std::string, ContactStatusEntry> read_statuses(const std::filesystem::path& container) {
  const auto bytes = read_bounded(core_store::runtime_dir(container) / "vux-contacts.json");
  if (!bytes || bytes->size() > kMaxFileBytes) return {};
  const auto tree = tavo_core::json_reader::read(*bytes);
  if (!tree) return {};
  const Tree* contacts = nullptr;
  std::uint64_t version = 0;
  if (tree->is_object()) {
    if (!top_level_keys_unique(*bytes)) return {};
    if (auto it = tree->find("version"); it != tree->end()) {
      const auto v = version_of(*it);
      if (!v) return {};
      version = *v;
    }
    if (auto it = tree->find("contacts"); it != tree->end()) contacts = &*it;
  } else if (tree->is_array() && tree->size() <= 2) {
    if (tree->size() >= 1) contacts = &(*tree)[0];
    if (tree->size() == 2) {
      const auto v = version_of((*tree)[1]);
      if (!v) return {};
      version = *v;
    }
  } else {
    return {};
  }
  if (contacts && !contacts->is_object()) return {};
  if (version != 1 || !contacts) return {};
  std::map<std::string, ContactStatusEntry> out;
  // Ids in ascending byte order: of ids that lower-case alike, the last in that order wins.
  for (const auto& [id, value] : contacts->items()) {
    if (auto entry = entry_of(value)) out.insert_or_assign(tavo_core::unicode::to_lower(id), std::move(*entry));
  }
  return out;
}

void annotate_hits(const std::filesystem::path& container, std::vector<suite_search::SuiteSearchHit>& hits,
                   const tavo_core::Instant& now) {
  const auto is_contact = [](const suite_search::SuiteSearchHit& hit) {
    return std::holds_alternative<suite_search::ContactFacts>(hit.facts);
  };
  if (std::none_of(hits.begin(), hits.end(), is_contact)) return;
  const bool running = app_registry::AppRegistry(container).is_alive(SuiteApp::Vux);
  std::map<std::string, ContactStatusEntry> fresh;
  if (running) {
    const auto earliest = now.plus_seconds(-300);
    const auto latest = now.plus_seconds(60);
    for (auto& [id, entry] : read_statuses(container)) {
      const auto observed = db::parse_rfc3339(entry.observed_at);
      if (!observed || !earliest || !latest || *observed < *earliest || *observed > *latest) continue;
      fresh.emplace(id, std::move(entry));
    }
  }
  for (auto& hit : hits) {
    auto* facts = std::get_if<suite_search::ContactFacts>(&hit.facts);
    if (!facts) continue;
    const auto urn = SuiteUrn::parse(hit.urn);
    const auto it = fresh.find(urn ? urn->id : std::string());
    if (it != fresh.end()) {
      *facts = suite_search::ContactFacts{it->second.status, it->second.observed_at, true};
    } else {
      *facts = suite_search::ContactFacts{std::nullopt, std::nullopt, running};
    }
  }
}

GraphResult<bool> request_refresh(const std::filesystem::path& container) {
  if (!app_registry::AppRegistry(container).is_alive(SuiteApp::Vux)) return false;
  {
    auto reader = GraphReader::open(container);
    TAVO_ASSIGN_OR_RETURN(const auto registry, reader.action_registry(SuiteApp::Vux));
    const bool registered = std::any_of(registry.begin(), registry.end(),
                                        [](const ActionRegistration& row) { return row.action_id == kRefreshAction; });
    if (!registered) return false;
  }
  std::optional<std::string> queued;
  {
    TAVO_ASSIGN_OR_RETURN(auto store, core_store::CoreStore::open(container));
    TAVO_ASSIGN_OR_RETURN(queued, store.enqueue_action_unless_pending(kRefreshAction, "{}"));
  }
  if (queued) (void)change_bus::ChangeBus(container).post();
  return true;
}

}  // namespace zarvo_graph::contact_presence
