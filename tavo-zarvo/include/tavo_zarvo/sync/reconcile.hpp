#pragma once
// Publishing the application's clients as suite organisations and its projects as engagements
// (with a belongs_to edge to the client's organisation and an "engagement.updated" event), and
// saving the suite id back into each row. Unchanged rows are only read. Failures are logged
// and ask the sync for a full repair; nothing is returned.
//
// Threads: the caller's, while it holds the sync lock (an uplift cycle or a full uplift).
// Clients before projects, so that an engagement finds the organisation id just saved back.

#include <vector>

#include "tavo_core/records.hpp"

namespace tavo_zarvo::sync {

class SuiteSync;

void uplift_clients(SuiteSync& sync, const std::vector<tavo_core::Client>& clients);
void uplift_projects(SuiteSync& sync, const std::vector<tavo_core::Project>& projects);

}  // namespace tavo_zarvo::sync
