#pragma once
// Clients and projects as the front end receives them: the stored rows field for field, every
// key present, null for an absent value, a stored mode text that names no mode as null.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

#include "tavo_core/records.hpp"

namespace tavo_app::ipc {

// id, name, color, currencyCode, hourlyRate, isActive, zgOrgId, roundingIncrementMinutes,
// roundingMode, createdAt, updatedAt.
nlohmann::ordered_json client_json(const tavo_core::Client& client);
// id, clientId, name, projectDescription, hourlyRate, billableDefault, isActive,
// zgEngagementId, roundingIncrementMinutes, roundingMode, budgetType, budgetAmount,
// budgetPeriod, createdAt, updatedAt.
nlohmann::ordered_json project_json(const tavo_core::Project& project);

// The `get_catalog` result: {"clients":[...],"projects":[...]}, in list order.
std::string catalog_result_text(const std::vector<tavo_core::Client>& clients,
                                const std::vector<tavo_core::Project>& projects);

}  // namespace tavo_app::ipc
