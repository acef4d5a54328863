#pragma once
// A finished time entry as one "timeentry" node of this application's projection, priced by
// the application, and the entry's single `for` edge to its project's engagement. The node's
// property text has a fixed byte form (sorted keys, no white space), so that an unchanged
// entry gives the same bytes and its node need not be written again.
//
// Threads: any. entry_node keeps no state; replace_for_edges writes through the core store.

#include <optional>
#include <string>

#include "tavo_core/instant.hpp"
#include "tavo_zarvo/sync/entry_pricing.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/node_record.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph {
class GraphReader;
}
namespace zarvo_graph::core_store {
class CoreStore;
}

namespace tavo_zarvo::sync {

// zarvo:tavo/timeentry/<id as stored>.
zarvo_graph::SuiteUrn time_entry_urn(const std::string& entry_id);

// The entry's node at the pass time; none for an empty id or an entry without a start. With a
// reader, an entry without a rate takes its engagement's default rate and currency.
std::optional<zarvo_graph::NodeRecord> time_entry_node(const EntryPricing& pricing, const EntryNodeContext& context,
                                                       tavo_core::Instant pass_time, zarvo_graph::GraphReader* reader);

// Leaves the entry exactly one `for` edge to the engagement (none: no edge to any engagement);
// edges to nodes of other types stay. Whether an edge was deleted or created; the first error,
// with the edges deleted before it staying deleted.
zarvo_graph::GraphResult<bool> replace_for_edges(zarvo_graph::core_store::CoreStore& core,
                                                 zarvo_graph::GraphReader& reader, const std::string& entry_id,
                                                 const std::optional<std::string>& engagement_id,
                                                 tavo_core::Instant pass_time);

}  // namespace tavo_zarvo::sync
