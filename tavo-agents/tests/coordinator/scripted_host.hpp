#pragma once
// A host that answers as the test sets it up and records what agent tracking asked of it, and
// a clock the test sets.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tavo_agents/host.hpp"

namespace tavo_agents::testing {

struct FixedClock final : Clock {
  tavo_core::Instant at;
  tavo_core::Instant now() const override { return at; }
};

class ScriptedHost final : public AgentHost {
 public:
  AgentSettings settings;
  std::map<std::string, ResolvedProject> projects;  // by name
  std::vector<RunningEntryRef> running;
  std::vector<std::string> next_ids = {"entry-1", "entry-2", "entry-3"};
  std::optional<std::string> refusal;
  bool tracking_allowed = true;
  // Entries as finalize_entry gives them back; the end is the asked one (or `now`).
  std::map<std::string, FinalizedEntry> entries;
  tavo_core::Instant now;
  std::uint64_t desktop_minutes = 0;

  std::vector<std::pair<std::string, std::string>> started;  // project id, label
  std::vector<std::pair<std::string, std::optional<tavo_core::Instant>>> finalized;
  std::vector<FinishedAgentSession> reviews;
  std::vector<std::pair<std::string, std::string>> titles;
  int snapshots = 0;

  AgentSettings agent_settings() override { return settings; }
  bool may_track() override { return tracking_allowed; }
  std::optional<ResolvedProject> resolve_project(const std::string& name) override {
    auto found = projects.find(name);
    if (found == projects.end()) return std::nullopt;
    return found->second;
  }
  std::vector<RunningEntryRef> running_entries() override { return running; }
  tavo_core::Result<std::string, std::string> start_timer(const std::string& project_id, const std::string& label) override {
    if (refusal) return tavo_core::err(*refusal);
    started.emplace_back(project_id, label);
    std::string id = next_ids.empty() ? std::string() : next_ids.front();
    if (!next_ids.empty()) next_ids.erase(next_ids.begin());
    if (!id.empty()) running.push_back({id, project_id});
    return id;
  }
  std::optional<FinalizedEntry> finalize_entry(const std::string& entry_id,
                                               const std::optional<tavo_core::Instant>& end) override {
    finalized.emplace_back(entry_id, end);
    auto found = entries.find(entry_id);
    if (found == entries.end()) return std::nullopt;
    FinalizedEntry entry = found->second;
    entry.end = end.value_or(now);
    return entry;
  }
  std::uint64_t desktop_active_minutes(const tavo_core::Instant&, const tavo_core::Instant&) override { return desktop_minutes; }
  void offer_session_review(const FinishedAgentSession& session) override { reviews.push_back(session); }
  void apply_session_title(const std::string& entry_id, const std::string& title) override {
    std::lock_guard lock(title_mutex);
    titles.emplace_back(entry_id, title);
  }
  void request_snapshot() override { ++snapshots; }

  std::mutex title_mutex;
};

}  // namespace tavo_agents::testing
