// Store methods that read clients and projects.

#include <fmt/format.h>

#include "ops/rows.hpp"
#include "row_queries.hpp"
#include "rows.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_storage {

StoreResult<std::vector<tavo_core::Client>> Store::active_clients() const {
  auto connection = lock_connection();
  return tx::query_rows(*connection,
                        fmt::format("SELECT {} FROM client WHERE is_active = 1 ORDER BY name ASC", rows::CLIENT_COLUMNS),
                        rows::map_client_row);
}

StoreResult<std::optional<tavo_core::Client>> Store::get_client(std::string_view id) const {
  auto connection = lock_connection();
  return ops::get_client(*connection, id);
}

StoreResult<std::vector<tavo_core::Project>> Store::projects_of_client(std::string_view client_id) const {
  auto connection = lock_connection();
  return tx::query_rows(*connection, fmt::format("SELECT {} FROM project WHERE client_id = ?1", rows::PROJECT_COLUMNS),
                        rows::map_project_row, client_id);
}

StoreResult<std::vector<tavo_core::Project>> Store::active_projects(const std::optional<std::string>& client_id) const {
  auto connection = lock_connection();
  if (client_id) {
    return tx::query_rows(
        *connection,
        fmt::format("SELECT {} FROM project WHERE client_id = ?1 AND is_active = 1 ORDER BY name ASC",
                    rows::PROJECT_COLUMNS),
        rows::map_project_row, *client_id);
  }
  return tx::query_rows(*connection,
                        fmt::format("SELECT {} FROM project WHERE is_active = 1 ORDER BY name ASC", rows::PROJECT_COLUMNS),
                        rows::map_project_row);
}

StoreResult<std::optional<tavo_core::Project>> Store::get_project(std::string_view id) const {
  auto connection = lock_connection();
  return ops::get_project(*connection, id);
}

}  // namespace tavo_storage
