#pragma once
// Publishing the application's clients as suite organisations and its projects as engagements
// (with a belongs_to edge to the client's organisation and an "engagement.updated" event), and
// saving the suite id back into each row. Unchanged rows are only read. Failures are logged
// and ask the sync for a full repair; nothing is returned.
//
// Threads: the caller's, while it holds the sync lock (an uplift cycle or a full uplift).
// Clients before projects, so that an engagement finds the organisation id just saved back.

#include <optional>
#include <string>
#include <vector>

#include "tavo_core/records.hpp"

namespace tavo_zarvo::sync {

class SuiteSync;

void uplift_clients(SuiteSync& sync, const std::vector<tavo_core::Client>& clients);
void uplift_projects(SuiteSync& sync, const std::vector<tavo_core::Project>& projects);

// The way back: the local project of one engagement, created or brought in line (name, active
// flag, usable rate), with a client for its organisation; an archived organisation deactivates
// that client, none re-activates it. The project as written, or none (logged). Under the
// caller's sync lock.
std::optional<tavo_core::Project> materialize_engagement(SuiteSync& sync, const std::string& engagement_id);
// Everything the graph holds that the event log may not have brought: every organisation,
// every engagement without a project, and meeting entries moved to their meeting's project
// (an invoiced one stays where it is). Takes the sync lock.
void reconcile_from_graph(SuiteSync& sync);

}  // namespace tavo_zarvo::sync
