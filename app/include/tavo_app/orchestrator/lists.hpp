#pragma once
// Small list helpers of the application layer: each walks its input once, keeps its order,
// and turns it into the rows, maps or id sets one caller needs.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::orchestrator::lists {

using tavo_core::Instant;
using tavo_core::calc::earnings::EarningsContext;

// When a running entry was remembered by the idle check's first pass.
struct RememberedCandidate {
  std::optional<Instant> start_time;
  std::optional<Instant> updated_at;
};

// Adds to `exempt` every running entry when nothing was remembered; otherwise every one not
// remembered (exact id) with the same start and last update.
void idle_exempt_ids(const std::vector<tavo_core::TimeEntry>& running,
                     const std::map<std::string, RememberedCandidate>& remembered, std::set<std::string>& exempt);

// One optional project name per running entry; a missing project or failed read gives none.
std::vector<std::optional<std::string>> running_project_names(const std::vector<tavo_core::TimeEntry>& running,
                                                              const tavo_storage::Store& store);

struct ProjectLabelRow {
  std::string project_id;
  std::string project_name;
  std::string client_name;  // of the first client whose id matches ignoring ASCII case
};
std::vector<ProjectLabelRow> project_label_rows(const std::vector<tavo_core::Project>& projects,
                                                const std::vector<tavo_core::Client>& clients);

struct LatestStartRow {
  std::string id;
  std::string name;
  std::optional<Instant> latest_start;
};
// The latest start is looked up under the client's lower-cased id.
std::vector<LatestStartRow> lowercase_lookup_rows(const std::vector<tavo_core::Client>& clients,
                                                  const std::unordered_map<std::string, Instant>& latest_by_client);

// Lower-cased project id -> lower-cased client id; projects without a client are skipped and
// a later project with the same key wins.
std::unordered_map<std::string, std::string> lowercase_association_map(const std::vector<tavo_core::Project>& projects);

// Client id (exact) -> client; a later row replaces an earlier one.
std::unordered_map<std::string, tavo_core::Client> clients_by_id(const std::vector<tavo_core::Client>& clients);

// Adds each id (unchanged) whose project is active with an active client.
void usable_project_ids(const std::vector<std::string>& project_ids, const EarningsContext& lookup,
                        std::set<std::string>& usable);

enum class Platform { linux_platform, macos, windows };
// The application's own data folders under the home folder, which isolated folders must avoid.
std::vector<std::filesystem::path> join_own_folders(const std::filesystem::path& home, Platform platform);

}  // namespace tavo_app::orchestrator::lists
