#pragma once
// The application's clients and projects kept in line with the suite catalog: the sweep that
// applies archived and deleted catalog items to their linked rows, one organisation brought in
// as a client, and the retirement of a client's or project's catalog item by the user.
//
// Threads: reconcile_catalog and reconcile_customer on the caller's, under the sync lock;
// the retire operations on a command thread, taking the sync lock themselves.

#include <optional>
#include <string>
#include <vector>

#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"
#include "zarvo_graph/catalog.hpp"

namespace tavo_zarvo::sync {
class SuiteSync;
}

namespace tavo_zarvo::sync::catalog {

inline constexpr std::string_view kAmbiguousLink = "Multiple local rows refer to the same catalog item";

// The one local row linked to a catalog item: its reference equal to the id ignoring ASCII
// case, else the first row without reference whose own id is the id ignoring ASCII case; two
// linked rows are kAmbiguousLink.
tavo_core::Result<std::optional<tavo_core::Client>, std::string> unique_linked_client(
    std::vector<tavo_core::Client> clients, const std::string& catalog_id);
tavo_core::Result<std::optional<tavo_core::Project>, std::string> unique_linked_project(
    std::vector<tavo_core::Project> projects, const std::string& catalog_id);

// Applies every archived or deleted item to its linked row: deleted rows go, archived ones
// become inactive. A deleted item whose row is still referenced is deactivated instead (with
// a warning), and an item linked to two rows is left out (with a warning), so that one such
// item does not stop the sweep for every other one.
tavo_core::Result<void, std::string> reconcile_catalog(SuiteSync& sync);

// Creates the client of the organisation, or brings its linked client's name, colour and link
// in line; an archived organisation deactivates, it never re-activates. Failures are logged and
// ask for a full repair.
void reconcile_customer(SuiteSync& sync, const std::string& organization_id);

// Publishes everything, then retires the organisation (engagement) of the local client
// (project) in the suite catalog, which archives it while the suite still refers to it and
// deletes it otherwise, and sweeps. The new state, or the failure text for the user.
tavo_core::Result<zarvo_graph::catalog::CatalogItemState, std::string> retire_client_organization(
    SuiteSync& sync, const std::string& client_id);
tavo_core::Result<zarvo_graph::catalog::CatalogItemState, std::string> retire_project_engagement(
    SuiteSync& sync, const std::string& project_id);

}  // namespace tavo_zarvo::sync::catalog
