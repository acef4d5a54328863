// The time-entry nodes of the suite sync: batches, the full pass with its orphan check, and
// the removal of deleted entries' nodes.

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "tavo_core/log.hpp"
#include "tavo_core/random_uuid.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_zarvo/sync/entry_node.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "zarvo_graph/catalog/node_write.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/graph_reader.hpp"
#include "zarvo_graph/projection.hpp"

namespace tavo_zarvo::sync {
namespace {

namespace core_store = zarvo_graph::core_store;
using zarvo_graph::GraphReader;
using zarvo_graph::NodeRecord;

constexpr std::string_view kEntriesLogTarget = "tavo_zarvo::sync::time_entries";
// The entries a full pass writes in one batch.
constexpr std::size_t kPassBatch = 500;

// What the projection held for a node before this write, as far as a change of it counts:
// known (a node or none), or not readable, in which case no created or updated event can be
// chosen.
struct StoredNode {
  std::string title;
  std::optional<std::string> subtitle;
  std::string props_json;
  std::string search_text;
  bool met = false;  // a full pass met the node's entry
};
struct Unreadable {};
using PreviousNode = std::variant<std::optional<StoredNode>, Unreadable>;

PreviousNode read_previous_node(GraphReader* reader, const zarvo_graph::SuiteUrn& urn) {
  if (!reader) return Unreadable{};
  auto node = reader->node(urn);
  if (!node) {
    tavo_core::log::warn(kEntriesLogTarget, "Zarvo uplift: reading {} failed, no event for it: {}", urn.to_string(),
                         node.error().message());
    return Unreadable{};
  }
  if (!*node) return std::optional<StoredNode>();
  auto& found = **node;
  return std::optional<StoredNode>(StoredNode{std::move(found.title), std::move(found.subtitle),
                                              std::move(found.props_json), std::move(found.search_text)});
}

bool unchanged(const StoredNode& stored, const NodeRecord& fresh) {
  return stored.title == fresh.title && stored.props_json == fresh.props_json &&
         stored.search_text == fresh.search_text && stored.subtitle == fresh.subtitle;
}

// Each id of a batch read once; a missing row is asked for again by the next entry naming it.
template <class Row, class Read>
bool cache_row(std::map<std::string, Row>& cache, const std::optional<std::string>& id, Read read,
               std::string_view failure) {
  if (!id || cache.contains(*id)) return true;
  auto row = read(*id);
  if (!row) {
    tavo_core::log::error(kEntriesLogTarget, fmt::runtime(failure), row.error());
    return false;
  }
  if (*row) cache.emplace(*id, std::move(**row));
  return true;
}

template <class Row>
const Row* cached(const std::map<std::string, Row>& cache, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  const auto found = cache.find(*id);
  return found == cache.end() ? nullptr : &found->second;
}

std::optional<std::string> engagement_of(const tavo_core::Project* project) {
  return project ? project->zg_engagement_id : std::nullopt;
}

// What a full pass reads once instead of once per entry, with plain SQL (the reader's records
// would parse every URN and time): this application's time-entry nodes by their stored URN
// text, which is the text a lookup of a node asks for, and, ASCII lower-cased, the targets of
// the `for` edges of each node that lead to an engagement. Absent when a read failed; the pass
// then reads per entry.
struct PassPreload {
  std::unordered_map<std::string, StoredNode> nodes;
  std::unordered_map<std::string, std::vector<std::string>> engagements;
};

// The type word of "zarvo:<app>/<type>/<id>", empty for any other text.
std::string_view urn_type(std::string_view text) {
  const auto first = text.find('/');
  if (first == std::string_view::npos) return {};
  const auto second = text.find('/', first + 1);
  return second == std::string_view::npos ? std::string_view{} : text.substr(first + 1, second - first - 1);
}

std::optional<PassPreload> preload_pass(zarvo_graph::projection::ProjectionStore& projection, GraphReader& reader) {
  PassPreload preload;
  // Sized once from the counts, instead of growing through every rehash of a long history.
  if (auto guard = projection.lock_connection()) {
    if (auto count = guard->connection().query_int64("SELECT COUNT(*) FROM nodes"); count && *count) {
      preload.nodes.reserve(static_cast<std::size_t>(**count));
      preload.engagements.reserve(static_cast<std::size_t>(**count));
    }
  }
  {
    auto guard = projection.lock_connection();
    if (!guard) return std::nullopt;
    auto select = guard->connection().prepare(
        "SELECT urn, title, subtitle, propsJSON, searchText FROM nodes WHERE type = 'timeentry' AND app = 'tavo'");
    if (!select) return std::nullopt;
    for (;;) {
      auto row = select->step();
      if (!row) return std::nullopt;
      if (!*row) break;
      preload.nodes.emplace(select->get_text(0),
                            StoredNode{select->get_text(1), select->get_optional_text(2), select->get_text(3),
                                       select->get_text(4)});
    }
  }
  auto* core = reader.core();
  if (!core) return std::nullopt;
  auto select = core->prepare("SELECT fromUrn, toUrn FROM edges WHERE type = 'for'");
  if (!select) return std::nullopt;
  for (;;) {
    auto row = select->step();
    if (!row) return std::nullopt;
    if (!*row) break;
    auto to = tavo_core::unicode::ascii_lower(select->get_text(1));
    if (urn_type(to) != "engagement") continue;
    preload.engagements[tavo_core::unicode::ascii_lower(select->get_text(0))].push_back(std::move(to));
  }
  return preload;
}

// Whether the node's `for` edges lead to the engagement alone (to none without one), as
// replace_for_edges leaves them.
bool for_edges_aligned(const PassPreload& preload, const zarvo_graph::SuiteUrn& node_urn,
                       const std::optional<std::string>& engagement_id) {
  const auto found = preload.engagements.find(tavo_core::unicode::ascii_lower(node_urn.to_string()));
  const bool wanted = engagement_id && !engagement_id->empty();
  if (found == preload.engagements.end()) return !wanted;
  if (!wanted) return false;
  const auto wanted_text = tavo_core::unicode::ascii_lower(
      zarvo_graph::SuiteUrn{zarvo_graph::SuiteApp::Core, "engagement", *engagement_id}.to_string());
  return std::all_of(found->second.begin(), found->second.end(),
                     [&](const std::string& to) { return to == wanted_text; });
}

}  // namespace

std::optional<std::vector<std::string>> SuiteSync::project_time_entries(std::vector<tavo_core::TimeEntry> entries,
                                                                        bool full) {
  if (entries.empty() && !full) return std::nullopt;
  auto projection = zarvo_graph::projection::ProjectionStore::open(container_, zarvo_graph::SuiteApp::Tavo);
  if (!projection) {
    tavo_core::log::error(kEntriesLogTarget, "Zarvo uplift: ProjectionStore init failed: {}",
                          projection.error().message());
    mark_full_repair();
    return std::nullopt;
  }
  const auto pass_time = tavo_core::Instant::now();
  std::map<std::string, tavo_core::Project> projects;
  std::map<std::string, tavo_core::Client> clients;
  for (const auto& entry : entries) {
    const std::optional<std::string> project_id =
        entry.project_id && !entry.project_id->empty() ? entry.project_id : std::nullopt;
    if (!cache_row(projects, project_id, [&](const std::string& id) { return local_->get_project(id); },
                   "Zarvo uplift: project fetch failed: {}") ||
        !cache_row(clients, entry.client_id, [&](const std::string& id) { return local_->get_client(id); },
                   "Zarvo uplift: client fetch failed: {}")) {
      mark_full_repair();
    return std::nullopt;
    }
  }
  // The core store first: opening it creates core.sqlite, which the reader then finds.
  std::optional<core_store::CoreStore> core;
  if (auto opened = core_store::CoreStore::open(container_)) {
    core.emplace(std::move(*opened));
  } else {
    tavo_core::log::error(kEntriesLogTarget, "Zarvo uplift: syncTimeEntriesToProjection — CoreStore init failed: {}",
                          opened.error().message());
    mark_full_repair();
  }
  std::optional<GraphReader> reader = GraphReader::open(container_);
  if (!reader->core()) {
    tavo_core::log::error(kEntriesLogTarget,
                          "Zarvo uplift: syncTimeEntriesToProjection — GraphReader init failed: {}",
                          "core.sqlite does not open read-only");
    mark_full_repair();
    reader.reset();
  }
  const bool repair = full && !incremental_ok_.load() && core && reader;
  std::optional<PassPreload> preload = full && reader ? preload_pass(*projection, *reader) : std::nullopt;
  bool all_aligned = true;
  bool written = false;
  bool cut_short = false;
  auto align = [&](const tavo_core::TimeEntry& entry, const tavo_core::Project* project) {
    if (preload && for_edges_aligned(*preload, time_entry_urn(entry.id), engagement_of(project))) return;
    auto aligned = replace_for_edges(*core, *reader, entry.id, engagement_of(project), pass_time);
    if (aligned) return;
    tavo_core::log::warn(kEntriesLogTarget, "Zarvo uplift: aligning `for` edges of {} failed: {}", entry.id,
                         aligned.error().message());
    mark_full_repair();
    all_aligned = false;
  };
  auto append_event = [&](const NodeRecord& node, bool replaced) {
    const auto* type = replaced ? "timeentry.updated" : "timeentry.created";
    if (auto event = core->append_event(type, node.urn, "{}", zarvo_graph::SuiteApp::Tavo); !event) {
      tavo_core::log::error(kEntriesLogTarget, "Zarvo uplift: timeentry event failed: {}", event.error().message());
      mark_full_repair();
    }
  };
  // One entry's node, its `for` edges and its event, each its own write. The caller holds the
  // removal lock.
  auto write_one = [&](const tavo_core::TimeEntry& entry, const tavo_core::Project* project, const NodeRecord& node,
                       bool replaced, bool readable) {
    if (auto upserted = zarvo_graph::catalog::write_under_catalog_lock(*projection, node); !upserted) {
      tavo_core::log::error(kEntriesLogTarget, "Zarvo uplift: timeentry node upsert failed: {}",
                            upserted.error().message());
      mark_full_repair();
      return;
    }
    if (core && reader) align(entry, project);
    if (core && readable) append_event(node, replaced);
    written = true;
  };

  // A full pass over what the preload read writes in batches: the nodes in one projection
  // transaction, their new edges and events in one core write, so that the first copy of a
  // long history does not pay a lock and a commit per row. A batch that fails is written again
  // entry by entry, so that a refusal is logged for its own entry and the others still land.
  struct Pending {
    const tavo_core::TimeEntry* entry;
    const tavo_core::Project* project;
    std::optional<NodeRecord> node;  // none: only the `for` edge is missing
    bool replaced = false;
  };
  std::vector<Pending> pending;
  // Whether the entry's edges need no more than the one new edge to the engagement.
  auto only_new_edge = [&](const zarvo_graph::SuiteUrn& urn, const tavo_core::Project* project) {
    const auto engagement = engagement_of(project);
    return engagement && !engagement->empty() &&
           !preload->engagements.contains(tavo_core::unicode::ascii_lower(urn.to_string()));
  };
  auto flush = [&] {
    if (pending.empty()) return;
    std::lock_guard lock(removed_mutex_);
    std::erase_if(pending, [&](const Pending& p) { return removed_entry_ids_.contains(p.entry->id); });
    std::vector<NodeRecord> nodes;
    for (const auto& p : pending) {
      if (p.node) nodes.push_back(*p.node);
    }
    if (!nodes.empty()) {
      if (auto upserted = zarvo_graph::catalog::write_under_catalog_lock(*projection, nodes); !upserted) {
        for (const auto& p : pending) {
          if (p.node) {
            write_one(*p.entry, p.project, *p.node, p.replaced, true);
          } else {
            align(*p.entry, p.project);
          }
        }
        pending.clear();
        return;
      }
      written = true;
    }
    const auto now = zarvo_graph::db::format_timestamp(tavo_core::Instant::now());
    std::vector<core_store::NewEdge> edges;
    std::vector<zarvo_graph::NewEvent> events;
    std::vector<const Pending*> edged;
    for (const auto& p : pending) {
      const auto urn = time_entry_urn(p.entry->id);
      if (!for_edges_aligned(*preload, urn, engagement_of(p.project))) {
        if (only_new_edge(urn, p.project)) {
          edges.push_back({tavo_core::random_uuid_text(), urn,
                           zarvo_graph::SuiteUrn{zarvo_graph::SuiteApp::Core, "engagement", *engagement_of(p.project)},
                           zarvo_graph::EdgeType::For, std::nullopt, zarvo_graph::SuiteApp::Tavo, pass_time});
          edged.push_back(&p);
        } else {
          align(*p.entry, p.project);
        }
      }
      if (p.node) {
        events.push_back({p.replaced ? "timeentry.updated" : "timeentry.created", p.node->urn, "{}",
                          zarvo_graph::SuiteApp::Tavo, now});
      }
    }
    if (!core->write_edges_and_events(core_store::kCoreWriteWait, edges, events)) {
      for (const auto* p : edged) align(*p->entry, p->project);
      for (const auto& p : pending) {
        if (p.node) append_event(*p.node, p.replaced);
      }
    }
    pending.clear();
  };
  const bool batched = preload && core && reader;

  for (const auto& entry : entries) {
    // A shut-down sync writes nothing more; the next start publishes the rest.
    if (stopping_.load()) {
      cut_short = true;
      break;
    }
    const auto* project = cached(projects, entry.project_id);
    const auto* client = cached(clients, entry.client_id);
    auto node = time_entry_node(*pricing_, {entry, project, client}, pass_time, reader ? &*reader : nullptr);
    if (!node) continue;
    // The stored node this write replaces, if any; unreadable: no event can be chosen.
    PreviousNode read = Unreadable{};
    const StoredNode* stored = nullptr;
    bool readable = true;
    if (preload) {
      const auto found = preload->nodes.find(node->urn.to_string());
      if (found != preload->nodes.end()) {
        found->second.met = true;
        stored = &found->second;
      }
    } else {
      read = read_previous_node(reader ? &*reader : nullptr, node->urn);
      if (auto* known = std::get_if<std::optional<StoredNode>>(&read)) {
        if (*known) stored = &**known;
      } else {
        readable = false;
        mark_full_repair();
      }
    }
    if (stored && unchanged(*stored, *node)) {
      if (!repair) continue;
      if (batched) {
        if (!for_edges_aligned(*preload, node->urn, engagement_of(project))) pending.push_back({&entry, project, {}});
      } else {
        std::lock_guard lock(removed_mutex_);
        if (!removed_entry_ids_.contains(entry.id)) align(entry, project);
      }
    } else if (batched) {
      pending.push_back({&entry, project, std::move(*node), stored != nullptr});
    } else {
      std::lock_guard lock(removed_mutex_);
      if (!removed_entry_ids_.contains(entry.id)) write_one(entry, project, *node, stored != nullptr, readable);
    }
    if (pending.size() >= kPassBatch) flush();
  }
  flush();
  if (cut_short) all_aligned = false;
  if (repair && all_aligned) incremental_ok_.store(true);
  if (written) (void)change_bus_.post();
  if (!preload) return std::nullopt;
  // In the order of the stored URN texts, as the orphans are then removed.
  std::vector<const std::string*> texts;
  for (const auto& [text, node] : preload->nodes) {
    if (!node.met) texts.push_back(&text);
  }
  std::sort(texts.begin(), texts.end(), [](const auto* a, const auto* b) { return *a < *b; });
  std::vector<std::string> before;
  before.reserve(texts.size());
  for (const auto* text : texts) {
    if (auto urn = zarvo_graph::SuiteUrn::parse(*text)) before.push_back(std::move(urn->id));
  }
  return before;
}

void SuiteSync::sync_time_entries_to_projection() {
  clear_removed_entries();
  auto entries = local_->list_finished_entries();
  if (!entries) {
    tavo_core::log::error(kEntriesLogTarget, "Zarvo uplift: syncTimeEntriesToProjection — fetch failed: {}",
                          entries.error());
    return mark_full_repair();
  }
  // Node ids come back lower-cased from their URNs, while the application makes upper-case
  // ids: compare both lower-cased, so that no node costs a read of its entry.
  std::unordered_set<std::string> ids;
  ids.reserve(entries->size());
  for (const auto& entry : *entries) ids.insert(tavo_core::unicode::to_lower(entry.id));
  auto before = project_time_entries(std::move(*entries), true);
  // Without any finished entry no node counts as an orphan; a stopped sync removes none.
  if (ids.empty() || stopping_.load()) return;
  if (!before) {
    auto reader = GraphReader::open(container_);
    auto nodes = reader.nodes_of_type("timeentry", zarvo_graph::SuiteApp::Tavo,
                                      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    if (!nodes) {
      tavo_core::log::warn(kEntriesLogTarget, "Zarvo uplift: orphaned timeentry nodes not checked: {}",
                           nodes.error().message());
      return;
    }
    before.emplace();
    for (const auto& node : *nodes) before->push_back(node.urn.id);
  }
  std::vector<std::string> orphans;
  for (const auto& id : *before) {
    if (ids.contains(id)) continue;
    // A found entry (running too) or a failed read keeps the node.
    if (auto entry = local_->get_entry(id); entry && !*entry) orphans.push_back(id);
  }
  if (orphans.empty()) return;
  tavo_core::log::info(kEntriesLogTarget, "Zarvo uplift: removing {} orphaned timeentry node(s)", orphans.size());
  remove_time_entry_nodes(orphans);
}

void SuiteSync::remove_time_entry_nodes(const std::vector<std::string>& entry_ids) {
  std::lock_guard lock(removed_mutex_);
  for (const auto& id : entry_ids) {
    if (!id.empty()) removed_entry_ids_.insert(id);
  }
  auto projection = zarvo_graph::projection::ProjectionStore::open(container_, zarvo_graph::SuiteApp::Tavo);
  if (!projection) {
    tavo_core::log::error(kEntriesLogTarget, "Zarvo uplift: removeTimeEntryNodes — ProjectionStore init failed: {}",
                          projection.error().message());
    return;
  }
  bool changed = false;
  {
    auto core = core_store::CoreStore::open(container_);
    auto reader = GraphReader::open(container_);
    for (const auto& id : entry_ids) {
      if (id.empty()) continue;
      const auto urn = time_entry_urn(id);
      const PreviousNode previous = read_previous_node(&reader, urn);
      if (auto deleted = projection->delete_node(urn); !deleted) {
        tavo_core::log::error(kEntriesLogTarget, "Zarvo uplift: deleting timeentry node {} failed: {}", id,
                              deleted.error().message());
        continue;
      }
      changed = true;
      const auto* known = std::get_if<std::optional<StoredNode>>(&previous);
      if (!core || (known && !*known)) continue;
      if (auto event = core->append_event("timeentry.deleted", urn, "{}", zarvo_graph::SuiteApp::Tavo); !event) {
        tavo_core::log::error(kEntriesLogTarget, "Zarvo uplift: timeentry deletion event failed: {}",
                              event.error().message());
      }
    }
  }
  // Fresh handles: the edges are read after the node deletions.
  auto core = core_store::CoreStore::open(container_);
  auto reader = GraphReader::open(container_);
  if (core && reader.core()) {
    for (const auto& id : entry_ids) {
      if (id.empty()) continue;
      auto removed = replace_for_edges(*core, reader, id, std::nullopt, tavo_core::Instant::now());
      if (!removed) {
        tavo_core::log::warn(kEntriesLogTarget, "Zarvo uplift: removing `for` edges of {} failed: {}", id,
                             removed.error().message());
      } else if (*removed) {
        changed = true;
      }
    }
  }
  if (changed) (void)change_bus_.post();
}

}  // namespace tavo_zarvo::sync
