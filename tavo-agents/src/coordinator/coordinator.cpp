#include "tavo_agents/coordinator/coordinator.hpp"

#include <algorithm>
#include <map>

#include "tavo_core/calc/review_gaps.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_agents::coordinator {
namespace {

constexpr std::string_view kLogTarget = "tavo_agents::coordinator";

using tavo_core::Instant;

bool has_json_extension(const std::string& name) {
  if (name == ".." || !tavo_core::unicode::is_valid_utf8(name)) return false;
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "json";
}

Instant latest_instant() {
  return *Instant::from_civil(tavo_core::Date::kMaxYear, 12, 31, 23, 59, 59, 999'999'999);
}

}  // namespace

void ActivityLog::record(const std::string& key, const Instant& at) {
  timestamps[key].push_back(at);
  touch(key, at);
}

void ActivityLog::record_pair(const std::string& key, const Instant& first, const Instant& second) {
  auto& list = timestamps[key];
  list.push_back(first);
  list.push_back(second);
  touch(key, second);
}

void ActivityLog::touch(const std::string& key, const Instant& at) {
  auto [it, inserted] = last_activity.emplace(key, at);
  if (!inserted && at > it->second) it->second = at;
}

void ActivityLog::forget(const std::string& key) {
  last_activity.erase(key);
  timestamps.erase(key);
}

std::vector<AISessionLiveStatus> read_status_folder(const std::filesystem::path& folder) {
  std::vector<AISessionLiveStatus> records;
  std::error_code failed;
  std::filesystem::directory_iterator entries(folder, failed);
  if (failed) return records;
  for (const auto& entry : entries) {
    if (!has_json_extension(entry.path().filename().string())) continue;
    auto bytes = tavo_core::file_io::read_file(entry.path());
    if (!bytes) continue;
    if (auto status = parse_status_file(*bytes)) records.push_back(std::move(*status));
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.session_id < b.session_id; });
  return records;
}

std::int64_t idle_limit_seconds(const AgentIdleMinutes& minutes, AgentTool tool) {
  return std::max<std::int64_t>(idle_minutes_of(minutes, tool), 1) * 60;
}

Coordinator::Coordinator(std::shared_ptr<AgentHost> host, std::optional<std::filesystem::path> live_folder,
                         std::shared_ptr<const Summarizer> summarizer, std::shared_ptr<const Clock> clock)
    : live_dir(std::move(live_folder)), host_(std::move(host)), clock_(std::move(clock)), summarizer_(std::move(summarizer)) {}

std::int64_t Coordinator::active_minutes_of(const std::string& key) const {
  auto found = activity.timestamps.find(key);
  if (found == activity.timestamps.end()) return 0;
  return tavo_core::calc::active_minutes(found->second, kActivityGapSeconds);
}

void Coordinator::start_session_timer(const std::optional<std::string>& label, const std::string& key,
                                      const std::string& project_name) {
  auto resolved = host_->resolve_project(project_name);
  if (!resolved) {
    tavo_core::log::error(kLogTarget, "tavo://timer/start: project not resolved \u2014 no tracking.");
    return;
  }
  for (const auto& entry : host_->running_entries()) {
    if (entry.project_id && *entry.project_id == resolved->project_id && agent_started_->contains(entry.entry_id)) {
      sessions[key] = entry.entry_id;
      projects[key] = resolved->project_name;
      return;
    }
  }
  auto started = host_->start_timer(resolved->project_id, label.value_or(std::string(kDefaultName)));
  if (!started) {
    tavo_core::log::error(kLogTarget, "tavo://timer/start failed: {}", started.error());
    return;
  }
  if (started->empty()) return;
  sessions[key] = *started;
  projects[key] = resolved->project_name;
  agent_started_->insert(*started);
}

void Coordinator::end_session(const std::string& key, const Instant& end) {
  if (!active.contains(key)) return;
  const std::int64_t minutes = active_minutes_of(key);
  auto tool_it = tools.find(key);
  const AgentTool tool = tool_it == tools.end() ? AgentTool::claude : tool_it->second;
  active.erase(key);
  if (live_dir) remove_status_file(*live_dir, key);
  if (restore_dir) remove_status_file(*restore_dir, key);
  projects.erase(key);
  tools.erase(key);
  activity.forget(key);
  (void)finish_session(minutes, key, end, tool);
}

void Coordinator::expire_idle(const Instant& now, const AgentIdleMinutes& idle_minutes) {
  std::map<std::string, Instant> idle;
  for (const auto& [key, last] : activity.last_activity) {
    auto tool_it = tools.find(key);
    const AgentTool tool = tool_it == tools.end() ? AgentTool::claude : tool_it->second;
    if (tavo_core::seconds_between(last, now) > static_cast<double>(idle_limit_seconds(idle_minutes, tool)))
      idle.emplace(key, last.plus_seconds(idle_limit_seconds(idle_minutes, tool)).value_or(latest_instant()));
  }
  for (const auto& [key, end] : idle) {
    if (active.contains(key)) {
      end_session(key, end);
    } else {
      activity.forget(key);
      tools.erase(key);
    }
  }
}

std::optional<FinishedAgentSession> Coordinator::finish_session(std::optional<std::int64_t> active_minutes,
                                                               const std::string& key,
                                                               const std::optional<Instant>& end, AgentTool tool) {
  if (auto known = tools.find(key); known != tools.end()) tool = known->second;
  std::optional<std::string> branch;
  if (auto found = branches.find(key); found != branches.end()) {
    branch = std::move(found->second);
    branches.erase(found);
  }
  auto session = sessions.find(key);
  if (session == sessions.end()) return std::nullopt;
  const std::string entry_id = std::move(session->second);
  sessions.erase(session);

  const bool shared = std::any_of(sessions.begin(), sessions.end(), [&](const auto& s) { return s.second == entry_id; });
  if (shared) {
    const Instant now = clock_->now();
    const Instant release = end ? std::min(now, *end) : now;
    auto [stored, inserted] = shared_releases.emplace(entry_id, release);
    if (!inserted && release > stored->second) stored->second = release;
    for (const auto& [other, other_entry] : sessions)
      if (other_entry == entry_id) write_status(other, false);
    transcripts.erase(key);
    return std::nullopt;
  }

  std::optional<Instant> stop_at;
  std::optional<Instant> release;
  if (auto found = shared_releases.find(entry_id); found != shared_releases.end()) {
    release = found->second;
    shared_releases.erase(found);
  }
  if (end) stop_at = release && *release >= *end ? *release : *end;
  agent_started_->remove(entry_id);
  auto finalized = host_->finalize_entry(entry_id, stop_at);
  if (!finalized) {
    tavo_core::log::error(kLogTarget, "tavo://timer/stop: entry {} not running or finalize failed", entry_id);
    transcripts.erase(key);
    return std::nullopt;
  }
  if (!finalized->project_id || !finalized->client_id) {
    tavo_core::log::error(kLogTarget, "tavo://timer/stop: entry {} has no project/client", entry_id);
    transcripts.erase(key);
    host_->request_snapshot();
    return std::nullopt;
  }
  const double seconds = tavo_core::seconds_between(finalized->start, finalized->end);
  if (seconds < 1.0) {
    tavo_core::log::warn(kLogTarget, "agent session {}: zero-length entry {} kept (no review)", key, entry_id);
    transcripts.erase(key);
    host_->request_snapshot();
    return std::nullopt;
  }
  const std::int64_t wallclock = std::max<std::int64_t>(static_cast<std::int64_t>(seconds / 60.0), 1);
  std::int64_t active_count = active_minutes
                                  ? *active_minutes
                                  : static_cast<std::int64_t>(std::min<std::uint64_t>(
                                        host_->desktop_active_minutes(finalized->start, finalized->end),
                                        static_cast<std::uint64_t>(wallclock)));
  active_count = std::min(active_count, wallclock);
  FinishedAgentSession record{entry_id,
                              *finalized->project_id,
                              *finalized->client_id,
                              finalized->project_name.value_or(std::string(kDefaultName)),
                              finalized->start,
                              finalized->end,
                              wallclock,
                              active_count};
  host_->offer_session_review(record);
  if (auto transcript = transcripts.find(key); transcript != transcripts.end()) {
    const std::string path = std::move(transcript->second);
    transcripts.erase(transcript);
    spawn_summary(entry_id, path, tool, branch);
  }
  host_->request_snapshot();
  return record;
}

void Coordinator::write_status(const std::string& key, bool live_copy) {
  const bool restore_target = restore_dir.has_value();
  const bool live_target = live_copy && live_dir && host_->agent_settings().statusline_enabled;
  if (!restore_target && !live_target) return;
  auto session = sessions.find(key);
  auto times = activity.timestamps.find(key);
  if (session == sessions.end() || times == activity.timestamps.end() || times->second.empty()) return;

  AISessionLiveStatus base;
  base.session_id = key;
  base.entry_id = session->second;
  if (auto project = projects.find(key); project != projects.end()) base.project = project->second;
  base.started_at = *std::min_element(times->second.begin(), times->second.end());
  base.active_minutes = active_minutes_of(key);
  base.updated_at = clock_->now();

  if (restore_target) {
    AISessionLiveStatus copy = base;
    if (auto last = activity.last_activity.find(key); last != activity.last_activity.end()) copy.last_activity_at = last->second;
    if (auto release = shared_releases.find(base.entry_id); release != shared_releases.end())
      copy.shared_release_at = release->second;
    if (auto tool = tools.find(key); tool != tools.end()) copy.tool = tool->second;
    if (auto written = write_status_file(*restore_dir, copy); !written)
      tavo_core::log::debug(kLogTarget, "restore status not written: {}", written.error().text());
  }
  if (live_target) {
    if (auto written = write_status_file(*live_dir, base); !written)
      tavo_core::log::debug(kLogTarget, "live status not written: {}", written.error().text());
  }
}

void Coordinator::restore() {
  std::vector<std::filesystem::path> folders;
  if (restore_dir) folders.push_back(*restore_dir);
  if (live_dir) folders.push_back(*live_dir);
  std::map<std::string, AISessionLiveStatus> working;
  for (const auto& folder : folders) {
    for (auto& record : read_status_folder(folder)) {
      if (record.shared_release_at) {
        auto [stored, inserted] = shared_releases.emplace(record.entry_id, *record.shared_release_at);
        if (!inserted && *record.shared_release_at > stored->second) stored->second = *record.shared_release_at;
      }
      auto [kept, inserted] = working.emplace(record.session_id, record);
      if (!inserted && record.updated_at > kept->second.updated_at) kept->second = std::move(record);
    }
  }
  for (const auto& [key, record] : working) {
    if (sessions.contains(key)) continue;
    active.insert(key);
    sessions[key] = record.entry_id;
    projects[key] = record.project;
    if (record.tool) tools[key] = *record.tool;
    agent_started_->insert(record.entry_id);
    activity.record_pair(key, record.started_at, record.last_activity_at.value_or(record.updated_at));
  }
}

void Coordinator::spawn_summary(const std::string& entry_id, const std::string& transcript, AgentTool tool,
                                const std::optional<std::string>& branch) {
  if (!summarizer_) return;
  std::erase_if(summary_tasks_, [](const SummaryTask& task) { return task.finished(); });
  std::stop_source stop;
  auto done = std::make_shared<std::promise<void>>();
  std::shared_future<void> finished = done->get_future().share();
  auto thread = tavo_core::NamedThread::start(
      "tavo-agent-title", [component = summarizer_, host = host_, entry_id, transcript, tool, branch,
                           token = stop.get_token(), done] {
        auto title = summarizer::summarize(*component, transcript, tool, branch, token);
        if (title && !token.stop_requested()) host->apply_session_title(entry_id, *title);
        done->set_value();
      });
  if (!thread) {
    tavo_core::log::debug(kLogTarget, "title task not started: {}", thread.error());
    return;
  }
  summary_tasks_.emplace_back(std::move(stop), std::move(finished), std::move(*thread));
}

std::vector<SummaryTask> Coordinator::take_summary_tasks() {
  std::vector<SummaryTask> tasks = std::move(summary_tasks_);
  summary_tasks_.clear();
  return tasks;
}

}  // namespace tavo_agents::coordinator

namespace tavo_agents::coordinator {

std::size_t flush_summaries(std::vector<SummaryTask> tasks, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t cancelled = 0;
  for (auto& task : tasks) {
    if (!task.wait_until(deadline)) {
      task.cancel();
      ++cancelled;
    }
  }
  for (auto& task : tasks) task.join();
  if (cancelled != 0)
    tavo_core::log::warn(kLogTarget, "{} transcript summaries still running at shutdown \u2014 aborted", cancelled);
  return cancelled;
}

}  // namespace tavo_agents::coordinator
