#pragma once
// Which time entries of this application are covered by draft invoices of the invoicing
// application: the "draft_covers" edges that ranvo wrote from its invoices to tavo entries.

#include <map>
#include <set>
#include <string>

#include "zarvo_graph/error.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace zarvo_graph {

// Time-entry URN text -> the invoice URN texts covering it, both in their canonical form and
// ordered by text. Edges written by another application, from anything but a ranvo invoice or
// to anything but a tavo time entry are ignored; an edge row that cannot be read fails the call.
// (The suite reader answers the empty map when it has no core connection.)
GraphResult<std::map<std::string, std::set<std::string>>> draft_covered_entries(sqlite::Connection& core);

// The same edges as one link per entry: time-entry URN text -> the invoice URN text of the edge
// stored last for it.
GraphResult<std::map<std::string, std::string>> draft_invoice_links(sqlite::Connection& core);

}  // namespace zarvo_graph
