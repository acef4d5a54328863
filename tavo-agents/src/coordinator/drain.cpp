#include <map>

#include "tavo_agents/coordinator/coordinator.hpp"
#include "tavo_agents/tools/git_branch.hpp"
#include "tavo_core/calc/name_match.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"

namespace tavo_agents::coordinator {
namespace {

constexpr std::string_view kDrainLogTarget = "tavo_agents::coordinator";

}  // namespace

bool Coordinator::drain(watcher::EventWatcher& watcher) {
  if (!host_->may_track()) return false;
  if (!watcher.loaded) {
    watcher.loaded = true;
    std::error_code ignored;
    std::filesystem::create_directories(watcher.folder, ignored);
    watcher.offsets = watcher::load_offsets(watcher.offsets_path);
  }
  const auto events = watcher.read_new_events();
  if (events.empty()) return true;
  const AgentIdleMinutes idle_minutes = host_->agent_settings().idle_minutes;
  std::map<std::string, std::size_t> skip;

  for (std::size_t i = 0; i < events.size(); ++i) {
    const AgentSessionEvent& event = events[i];
    const std::string& key = event.session_id;
    if (auto skipped = skip.find(key); skipped != skip.end() && skipped->second >= i) continue;
    const tavo_core::Instant t = std::min(event.timestamp, clock_->now());

    auto last = activity.last_activity.find(key);
    if (last != activity.last_activity.end() && active.contains(key)) {
      auto tool_it = tools.find(key);
      const std::int64_t limit = idle_limit_seconds(idle_minutes, tool_it == tools.end() ? event.tool : tool_it->second);
      if (tavo_core::seconds_between(last->second, t) > static_cast<double>(limit)) {
        const tavo_core::Instant end = last->second.plus_seconds(limit).value_or(last->second);
        end_session(key, end);
        if (event.kind == AgentSessionEvent::Kind::end) continue;
      }
    }

    if (event.kind != AgentSessionEvent::Kind::end && !active.contains(key) && !sessions.contains(key)) {
      const auto limit = static_cast<double>(idle_limit_seconds(idle_minutes, event.tool));
      if (tavo_core::seconds_between(event.timestamp, clock_->now()) > limit) continue;
      std::optional<std::size_t> end_at;
      for (std::size_t j = i + 1; j < events.size() && !end_at; ++j)
        if (events[j].session_id == key && events[j].kind == AgentSessionEvent::Kind::end) end_at = j;
      if (end_at) {
        tavo_core::log::debug(kDrainLogTarget, "agent session {} started and ended within one drain \u2014 not tracked", key);
        skip[key] = *end_at;
        continue;
      }
    }

    if (event.kind != AgentSessionEvent::Kind::end && !active.contains(key)) expire_idle(t, idle_minutes);
    activity.record(key, event.timestamp);
    tools[key] = event.tool;

    if (event.kind == AgentSessionEvent::Kind::end) {
      end_session(key, event.timestamp);
      continue;
    }
    if (active.contains(key)) {
      if (event.transcript_path) transcripts[key] = *event.transcript_path;
      write_status(key, true);
      continue;
    }
    active.insert(key);
    const std::string project =
        event.project ? *event.project
                      : tavo_core::calc::name_match::label_for_folder(event.cwd, host_->agent_settings().project_mapping);
    auto branch = tools::git_branch(event.cwd);
    start_session_timer(tavo_core::calc::name_match::last_path_component(event.cwd), key, project);
    if (!sessions.contains(key)) continue;
    if (branch) branches[key] = *branch;
    if (event.transcript_path) transcripts[key] = *event.transcript_path;
    write_status(key, true);
  }
  return true;
}

}  // namespace tavo_agents::coordinator
