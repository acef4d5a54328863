#pragma once
// The write transactions of clients and projects, run in the guarded write frame like the
// entry writes. The reserved internal client keeps its name and fields; the internal project
// stays with it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "entry_tx.hpp"
#include "tavo_storage/write_inputs.hpp"
#include "tavo_storage/inputs.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/records.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_storage/write_results.hpp"

namespace tavo_storage {

inline constexpr std::string_view kInternalProjectId = "TAVO-INTERNAL-GENERAL";
// Whether the id names the internal project, ignoring ASCII case.
bool is_internal_project_id(std::string_view id);

TxResult<ClientChange> create_client_tx(const Store& store, const SuiteContainer& container,
                                        const ClientInput& input, tavo_core::Instant now);
TxResult<ClientChange> update_client_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                        const ClientInput& input, tavo_core::Instant now);
TxResult<ProjectChange> create_project_tx(const Store& store, const SuiteContainer& container,
                                          std::string_view client_id, const ProjectInput& input,
                                          tavo_core::Instant now);
// Moving to another client takes the project's entries along, except invoiced ones.
TxResult<ProjectChange> update_project_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                          const std::optional<std::string>& new_client_id,
                                          const ProjectInput& input, tavo_core::Instant now);
TxResult<tavo_core::Client> restore_client_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                   tavo_core::Instant now);
TxResult<tavo_core::Project> restore_project_tx(const Store& store, const SuiteContainer& container, std::string_view id,
                                     tavo_core::Instant now);
// `now` is already cut to milliseconds. Creates or re-activates the internal client and project.
TxResult<ClientAndProject> ensure_internal_area_tx(const Store& store, const SuiteContainer& container,
                                                   const std::string& client_name, const std::string& project_name,
                                                   tavo_core::Instant now);
TxResult<ClientAndProject> create_client_with_project_tx(const Store& store, const SuiteContainer& container,
                                                         const std::string& client_name, double hourly_rate,
                                                         const std::string& project_name, tavo_core::Instant now);
TxResult<std::monostate> save_project_row_tx(const Store& store, const SuiteContainer& container, const tavo_core::Project& project);
// Deletes the project's entries that are not invoiced; refused while one of them runs.
TxResult<DeletedProjectEntries> delete_project_and_entries_tx(const Store& store, const SuiteContainer& container,
                                                              std::string_view project_id);

}  // namespace tavo_storage
