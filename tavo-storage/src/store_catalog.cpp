// Store methods that write clients and projects.

#include "tavo_core/time.hpp"
#include "catalog_tx.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_storage {

namespace {

using tavo_core::Instant;

const std::set<ChangeArea> kClients = {ChangeArea::Clients};
const std::set<ChangeArea> kProjects = {ChangeArea::Projects};
const std::set<ChangeArea> kClientsAndProjects = {ChangeArea::Clients, ChangeArea::Projects};

}  // namespace

StoreResult<ClientChange> Store::create_client(const ClientInput& input, Instant now) const {
  return db::deliver(*this, create_client_tx(*this, suite_container(), input, now), kClients);
}

StoreResult<ClientChange> Store::update_client(std::string_view id, const ClientInput& input, Instant now) const {
  return db::deliver(*this, update_client_tx(*this, suite_container(), id, input, now), kClients);
}

StoreResult<ProjectChange> Store::create_project(std::string_view client_id, const ProjectInput& input,
                                                 Instant now) const {
  return db::deliver(*this, create_project_tx(*this, suite_container(), client_id, input, now), kProjects);
}

StoreResult<ProjectChange> Store::update_project(std::string_view id, const std::optional<std::string>& new_client_id,
                                                 const ProjectInput& input, Instant now) const {
  return db::deliver(*this, update_project_tx(*this, suite_container(), id, new_client_id, input, now),
                     {ChangeArea::Projects, ChangeArea::TimeEntries});
}

StoreResult<tavo_core::Client> Store::restore_client(std::string_view id, Instant now) const {
  return db::deliver(*this, restore_client_tx(*this, suite_container(), id, now), kClients);
}

StoreResult<tavo_core::Project> Store::restore_project(std::string_view id, Instant now) const {
  return db::deliver(*this, restore_project_tx(*this, suite_container(), id, now), kProjects);
}

StoreResult<ClientAndProject> Store::ensure_internal_area(const std::string& client_name,
                                                          const std::string& project_name, Instant now) const {
  return db::deliver(*this,
                     ensure_internal_area_tx(*this, suite_container(), client_name, project_name,
                                             tavo_core::truncate_to_millis(now)),
                     kClientsAndProjects);
}

StoreResult<ClientAndProject> Store::create_client_with_project(const std::string& client_name, double hourly_rate,
                                                                const std::string& project_name, Instant now) const {
  return db::deliver(
      *this, create_client_with_project_tx(*this, suite_container(), client_name, hourly_rate, project_name, now),
      kClientsAndProjects);
}

StoreStatus Store::save_project(const tavo_core::Project& project) const {
  TAVO_TRY(db::deliver(*this, save_project_row_tx(*this, suite_container(), project), kProjects));
  return tavo_core::ok;
}

}  // namespace tavo_storage
