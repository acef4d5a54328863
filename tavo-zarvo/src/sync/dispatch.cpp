#include "tavo_zarvo/sync/dispatch.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "tavo_core/json_reader.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/random_uuid.hpp"
#include "tavo_zarvo/sync/catalog.hpp"
#include "tavo_zarvo/sync/entry_node.hpp"
#include "tavo_zarvo/sync/invoices.hpp"
#include "tavo_zarvo/sync/meetings.hpp"
#include "tavo_zarvo/sync/reconcile.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "zarvo_graph/catalog/node_write.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/graph_reader.hpp"
#include "zarvo_graph/projection.hpp"

namespace tavo_zarvo::sync {
namespace {

namespace core_store = zarvo_graph::core_store;
using Outcome = tavo_core::Result<void, SyncError>;

bool is(const zarvo_graph::SuiteUrn& urn, zarvo_graph::SuiteApp app, std::string_view type) {
  return urn.app == app && urn.type == type;
}

std::string meeting_entry_id(const zarvo_graph::SuiteUrn& meeting) { return "pelu-" + meeting.id; }

Outcome catalog_changed(SuiteSync& sync, const zarvo_graph::EventRecord& event) {
  if (auto swept = catalog::reconcile_catalog(sync); !swept) return tavo_core::err(SyncError::refusal(swept.error()));
  if (event.urn.type == "org") {
    catalog::reconcile_customer(sync, event.urn.id);
  } else if (event.urn.type == "engagement") {
    (void)materialize_engagement(sync, event.urn.id);
  }
  return tavo_core::ok;
}

// The move of an entry to the project (none: to no project), then its engagement edge.
Outcome move_meeting_entry(SuiteSync& sync, core_store::CoreStore& core, const tavo_core::TimeEntry& entry,
                           const tavo_core::Project* project) {
  // The store keeps an invoiced entry on its project.
  if (tavo_core::is_invoiced(entry)) {
    tavo_core::log::info("tavo_zarvo::sync::meetings", "zarvo sync: invoiced meeting entry {} stays on its project",
                         entry.id);
    return tavo_core::ok;
  }
  tavo_storage::UpdateTimeEntry patch;
  patch.id = entry.id;
  patch.project_id = project ? std::optional<std::string>(project->id) : std::nullopt;
  patch.client_id = project && !project->client_id.empty() ? std::optional<std::string>(project->client_id)
                                                           : std::nullopt;
  if (project) patch.billable = true;
  patch.updated_at = tavo_core::Instant::now();
  TAVO_TRY(sync.apply_local_writes({patch}));
  auto reader = zarvo_graph::GraphReader::open(sync.container());
  auto aligned = replace_for_edges(core, reader, entry.id, project ? project->zg_engagement_id : std::nullopt,
                                   tavo_core::Instant::now());
  if (!aligned) return tavo_core::err(SyncError(std::move(aligned).error()));
  return tavo_core::ok;
}

Outcome meeting_assigned(SuiteSync& sync, const zarvo_graph::EventRecord& event, core_store::CoreStore& core) {
  auto entry = sync.local().get_entry(meeting_entry_id(event.urn));
  if (!entry) return tavo_core::err(SyncError::local(entry.error()));
  if (!*entry) return tavo_core::ok;
  auto payload = tavo_core::json_reader::read(event.payload);
  if (!payload || !payload->is_object()) return tavo_core::ok;
  const auto found = payload->find("engagementId");
  if (found == payload->end()) return tavo_core::ok;
  if (found->is_null()) return move_meeting_entry(sync, core, **entry, nullptr);
  if (!found->is_string() || found->get<std::string>().empty()) return tavo_core::ok;
  const auto engagement_id = found->get<std::string>();
  auto project = sync.local().find_project_by_engagement(engagement_id);
  if (!project) return tavo_core::err(SyncError::local(project.error()));
  std::optional<tavo_core::Project> target = std::move(*project);
  if (!target) target = materialize_engagement(sync, engagement_id);
  if (!target) return tavo_core::ok;
  return move_meeting_entry(sync, core, **entry, &*target);
}

// The node of a booked meeting whose entry gives none: the meeting's title and length.
zarvo_graph::NodeRecord meeting_node(const std::string& entry_id, const MeetingBooking& booking,
                                     const tavo_core::Instant& now) {
  const std::int64_t seconds = std::max<std::int64_t>(0, booking.end.unix_seconds() - booking.start.unix_seconds());
  std::string props = "{\"durationSeconds\":";
  tavo_core::json_writer::append_integer(props, seconds);
  props += '}';
  return zarvo_graph::NodeRecord::new_node(time_entry_urn(entry_id), booking.title, now)
      .with_subtitle(std::to_string(std::max<std::int64_t>(1, seconds / 60)) + " min")
      .with_timestamp(booking.start)
      .with_props_json(std::move(props))
      .with_search_text(booking.title);
}

Outcome meeting_completed(SuiteSync& sync, const zarvo_graph::EventRecord& event, core_store::CoreStore& core) {
  const auto now = tavo_core::Instant::now();
  const auto booking = meeting_booking(event.payload, now);
  const std::string entry_id = meeting_entry_id(event.urn);
  auto before = sync.local().get_entry(entry_id);
  if (!before) return tavo_core::err(SyncError::local(before.error()));
  const bool is_new = !*before;
  auto stored = sync.local().upsert_meeting_entry({"pelu", event.urn.id, booking.title, booking.start, booking.end});
  if (!stored) return tavo_core::err(SyncError::local(stored.error()));
  if (is_new) {
    ChangeBatch batch;
    batch.entry_ids.insert(stored->id);
    sync.enqueue_changes(std::move(batch));
  }
  const auto entry_urn = time_entry_urn(stored->id);
  const core_store::NewEdge edge{tavo_core::random_uuid_text(), entry_urn, event.urn, zarvo_graph::EdgeType::TrackedAs,
                                 std::nullopt, zarvo_graph::SuiteApp::Tavo, now};
  if (auto linked = core.upsert_edge(core_store::kCoreWriteWait, edge); !linked) {
    return tavo_core::err(SyncError(std::move(linked).error()));
  }
  auto reader = zarvo_graph::GraphReader::open(sync.container());
  TAVO_ASSIGN_OR_RETURN(const auto refs, sync.resolve_event_refs(stored->project_id, stored->client_id));
  auto node = time_entry_node(sync.pricing(), {*stored, refs.project ? &*refs.project : nullptr,
                                               refs.client ? &*refs.client : nullptr},
                              now, &reader);
  if (!node) node = meeting_node(stored->id, booking, now);
  auto projection = zarvo_graph::projection::ProjectionStore::open(sync.container(), zarvo_graph::SuiteApp::Tavo);
  if (!projection) return tavo_core::err(SyncError(std::move(projection).error()));
  if (auto written = zarvo_graph::catalog::write_under_catalog_lock(*projection, *node); !written) {
    return tavo_core::err(SyncError(std::move(written).error()));
  }
  if (is_new) {
    if (auto appended = core.append_event("timeentry.created", entry_urn, "{}", zarvo_graph::SuiteApp::Tavo);
        !appended) {
      return tavo_core::err(SyncError(std::move(appended).error()));
    }
  }
  (void)sync.change_bus().post();
  return tavo_core::ok;
}

}  // namespace

namespace {

enum class Route { none, invoice_issued, invoice_canceled, meeting_assigned, meeting_completed, catalog, engagement };

// Which handler an event goes to; none for every event this application does not follow.
Route route_of(const zarvo_graph::EventRecord& event) {
  using zarvo_graph::SuiteApp;
  const auto& type = event.type;
  if (type == "invoice.issued") return is(event.urn, SuiteApp::Ranvo, "invoice") ? Route::invoice_issued : Route::none;
  if (type == "invoice.canceled") {
    return is(event.urn, SuiteApp::Ranvo, "invoice") ? Route::invoice_canceled : Route::none;
  }
  if (type == "meeting.assigned") return is(event.urn, SuiteApp::Pelu, "meeting") ? Route::meeting_assigned : Route::none;
  if (type == "meeting.completed") {
    return is(event.urn, SuiteApp::Pelu, "meeting") ? Route::meeting_completed : Route::none;
  }
  if (type == "catalog.changed") return Route::catalog;
  if (type == "engagement.updated" && event.urn.type == "engagement") return Route::engagement;
  return Route::none;
}

}  // namespace

bool dispatches(const zarvo_graph::EventRecord& event) { return route_of(event) != Route::none; }

Outcome dispatch_event(SuiteSync& sync, const zarvo_graph::EventRecord& event, core_store::CoreStore& core) {
  switch (route_of(event)) {
    case Route::invoice_issued:
      return invoices::handle_invoice_issued(sync, event);
    case Route::invoice_canceled:
      return invoices::handle_invoice_canceled(sync, event);
    case Route::meeting_assigned:
      return meeting_assigned(sync, event, core);
    case Route::meeting_completed:
      return meeting_completed(sync, event, core);
    case Route::catalog:
      return catalog_changed(sync, event);
    case Route::engagement:
      (void)materialize_engagement(sync, event.urn.id);
      return tavo_core::ok;
    case Route::none:
      break;
  }
  return tavo_core::ok;
}

}  // namespace tavo_zarvo::sync
