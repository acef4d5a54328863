#include "tavo_zarvo/meeting_proposals.hpp"

#include <map>
#include <set>
#include <unordered_map>

#include "tavo_core/json_reader.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace tavo_zarvo::meeting_proposals {

namespace {

using tavo_core::unicode::ascii_lower;
using tavo_core::unicode::to_lower;
using tavo_core::unicode::trim;
using Source = tavo_storage::ProposalSource;

constexpr std::uint64_t kMeetingNodes = 5000;
constexpr std::string_view kMeetingPrefix = "pelu-";

// Compared byte for byte: an upper-case "PELU-" is no meeting's entry.
bool is_meeting_entry(const std::string& id) { return id.size() > kMeetingPrefix.size() && id.starts_with(kMeetingPrefix); }

std::string meeting_key(const std::string& entry_id) { return to_lower(std::string_view(entry_id).substr(kMeetingPrefix.size())); }

zarvo_graph::SuiteUrn meeting_urn(const std::string& entry_id) {
  zarvo_graph::SuiteUrn urn;
  urn.app = zarvo_graph::SuiteApp::Pelu;
  urn.type = "meeting";
  urn.id = meeting_key(entry_id);
  return urn;
}

std::optional<tavo_core::json_reader::Tree> props_object(std::string_view props) {
  auto tree = tavo_core::json_reader::read(props);
  if (!tree || !tree->is_object()) return std::nullopt;
  return std::move(tree).value();
}

std::set<std::string> attendee_set(std::string_view props) {
  std::set<std::string> attendees;
  const auto tree = props_object(props);
  if (!tree) return attendees;
  const auto list = tree->find("attendees");
  if (list == tree->end() || !list->is_array()) return attendees;
  for (const auto& item : *list) {
    if (!item.is_string()) continue;
    auto attendee = to_lower(trim(item.get_ref<const std::string&>()));
    if (!attendee.empty()) attendees.insert(std::move(attendee));
  }
  return attendees;
}

// The end of the edge that is not the meeting.
const zarvo_graph::SuiteUrn& other_end(const zarvo_graph::EdgeRecord& edge, const zarvo_graph::SuiteUrn& meeting) {
  return edge.from_urn == meeting ? edge.to_urn : edge.from_urn;
}

// The lookups prepared once per call.
struct Context {
  const std::vector<tavo_core::Client>& clients;
  const std::vector<tavo_core::TimeEntry>& entries;
  std::optional<zarvo_graph::GraphReader> reader = std::nullopt;
  std::set<std::string> active_client_ids = {};
  std::unordered_map<std::string, const tavo_core::Project*> active_projects = {};
  std::unordered_map<std::string, tavo_core::Instant> last_start = {};
  // Attendees by the meeting's lower-cased id.
  std::unordered_map<std::string, std::set<std::string>> meetings = {};
  std::vector<zarvo_graph::Organization> organizations = {};
};

Context prepare(const std::optional<std::filesystem::path>& container, const std::vector<tavo_core::Client>& clients,
                const std::vector<tavo_core::Project>& projects, const std::vector<tavo_core::TimeEntry>& entries) {
  Context context{.clients = clients, .entries = entries};
  if (container) context.reader.emplace(zarvo_graph::GraphReader::open(*container));
  for (const auto& client : clients) {
    if (client.is_active) context.active_client_ids.insert(to_lower(client.id));
  }
  for (const auto& project : projects) {
    if (project.is_active && !project.client_id.empty() &&
        context.active_client_ids.contains(to_lower(project.client_id))) {
      context.active_projects.emplace(to_lower(project.id), &project);
    }
  }
  for (const auto& entry : entries) {
    if (!entry.project_id || !entry.start_time) continue;
    auto [at, fresh] = context.last_start.emplace(to_lower(*entry.project_id), *entry.start_time);
    if (!fresh && at->second < *entry.start_time) at->second = *entry.start_time;
  }
  if (context.reader) {
    if (auto nodes = context.reader->nodes_of_type("meeting", std::nullopt, kMeetingNodes)) {
      for (const auto& node : *nodes) context.meetings[to_lower(node.urn.id)] = attendee_set(node.props_json);
    }
    if (auto organizations = context.reader->organizations()) context.organizations = std::move(organizations).value();
  }
  return context;
}

// The text that occurs most often, when no other occurs as often.
std::optional<std::string> unique_most_frequent(const std::vector<std::string>& list) {
  std::map<std::string, int> counts;
  for (const auto& text : list) ++counts[text];
  std::optional<std::string> winner;
  int best = 0;
  bool tied = false;
  for (const auto& [text, count] : counts) {
    if (count > best) {
      best = count;
      winner = text;
      tied = false;
    } else if (count == best) {
      tied = true;
    }
  }
  if (tied) return std::nullopt;
  return winner;
}

// The candidate with the latest start of an entry, when no other started as late.
const tavo_core::Project* most_recently_used(const Context& context, const std::vector<const tavo_core::Project*>& candidates) {
  const tavo_core::Project* winner = nullptr;
  std::optional<tavo_core::Instant> latest;
  bool tied = false;
  for (const auto* project : candidates) {
    const auto found = context.last_start.find(to_lower(project->id));
    if (found == context.last_start.end()) continue;
    if (!latest || *latest < found->second) {
      latest = found->second;
      winner = project;
      tied = false;
    } else if (found->second == *latest) {
      tied = true;
    }
  }
  return tied ? nullptr : winner;
}

// What a rule made of an entry: nothing yet (the next rule tries), no proposal at all, or one.
struct Verdict {
  bool decided = false;
  const tavo_core::Project* project = nullptr;
  Source source = Source::PeluProject;
};
constexpr Verdict kUndecided{};
constexpr Verdict kNoProposal{.decided = true};

Verdict meeting_engagement(Context& context, const tavo_core::TimeEntry& entry) {
  if (!is_meeting_entry(entry.id) || !context.reader) return kUndecided;
  const auto urn = meeting_urn(entry.id);
  std::set<std::string> engagements;
  if (auto node = context.reader->node(urn); node && *node) {
    if (const auto props = props_object((*node)->props_json)) {
      const auto id = props->find("engagementId");
      if (id != props->end() && id->is_string()) engagements.insert(to_lower(id->get_ref<const std::string&>()));
    }
  }
  if (auto edges = context.reader->edges(urn, std::vector<zarvo_graph::EdgeType>{zarvo_graph::EdgeType::About})) {
    for (const auto& found : *edges) {
      const auto& end = other_end(found.edge, urn);
      if (end.type == "engagement") engagements.insert(to_lower(end.id));
    }
  }
  std::vector<const tavo_core::Project*> matches;
  for (const auto& [id, project] : context.active_projects) {
    if (project->zg_engagement_id && engagements.contains(to_lower(*project->zg_engagement_id))) matches.push_back(project);
  }
  if (matches.size() == 1) return {true, matches.front(), Source::PeluProject};
  return matches.empty() ? kUndecided : kNoProposal;
}

// The lower-cased ids of the organisations of the meeting's contacts and attendees.
std::vector<std::string> meeting_organizations(Context& context, const tavo_core::TimeEntry& entry) {
  std::vector<std::string> organizations;
  if (!is_meeting_entry(entry.id) || !context.reader) return organizations;
  auto& reader = *context.reader;
  const auto urn = meeting_urn(entry.id);
  std::set<std::string> seen;
  if (auto edges = reader.edges(urn, std::vector<zarvo_graph::EdgeType>{zarvo_graph::EdgeType::With})) {
    for (const auto& found : *edges) {
      const auto& end = other_end(found.edge, urn);
      if (end.type != "contact" || !seen.insert(to_lower(end.id)).second) continue;
      if (auto contact = reader.contact(end.id); contact && *contact && (*contact)->org_id)
        organizations.push_back(to_lower(*(*contact)->org_id));
    }
  }
  const auto attendees = context.meetings.find(meeting_key(entry.id));
  if (attendees == context.meetings.end()) return organizations;
  for (const auto& attendee : attendees->second) {
    if (auto contact = reader.contact_by_email(attendee); contact && *contact) {
      if (!seen.insert(to_lower((*contact)->id)).second) continue;
      if ((*contact)->org_id) {
        organizations.push_back(to_lower(*(*contact)->org_id));
        continue;
      }
    }
    const auto at = attendee.rfind('@');
    if (at == std::string::npos) continue;
    const std::string domain = ascii_lower(trim(std::string_view(attendee).substr(at + 1)));
    if (domain.empty()) continue;
    for (const auto& organization : context.organizations) {
      if (organization.domain && ascii_lower(trim(*organization.domain)) == domain) {
        organizations.push_back(to_lower(organization.id));
        break;
      }
    }
  }
  return organizations;
}

// The client rules: the candidate clients' most frequent one, then its one project or its most
// recently used one.
Verdict client_decision(const Context& context, const std::vector<std::string>& candidates, Source source) {
  if (candidates.empty()) return kUndecided;
  const auto winner = unique_most_frequent(candidates);
  if (!winner) return kNoProposal;
  std::vector<const tavo_core::Project*> projects;
  for (const auto& [id, project] : context.active_projects) {
    if (to_lower(project->client_id) == *winner) projects.push_back(project);
  }
  const auto* chosen = projects.size() == 1 ? projects.front() : most_recently_used(context, projects);
  if (!chosen) return kNoProposal;
  return {true, chosen, source};
}

Verdict client_rules(Context& context, const tavo_core::TimeEntry& entry) {
  if (entry.client_id) {
    const std::string wanted = ascii_lower(*entry.client_id);
    for (const auto& client : context.clients) {
      if (client.is_active && ascii_lower(client.id) == wanted)
        return client_decision(context, {to_lower(*entry.client_id)}, Source::PeluClient);
    }
  }
  std::vector<std::string> candidates;
  for (const auto& organization : meeting_organizations(context, entry)) {
    for (const auto& client : context.clients) {
      if (client.is_active && client.zg_org_id && to_lower(*client.zg_org_id) == organization) {
        candidates.push_back(to_lower(client.id));
        break;
      }
    }
  }
  return client_decision(context, candidates, Source::AttendeeClient);
}

std::optional<std::string> title_of(const tavo_core::TimeEntry& entry) {
  if (!entry.entry_description) return std::nullopt;
  auto title = to_lower(trim(*entry.entry_description));
  if (title.empty() || title == "meeting") return std::nullopt;
  return title;
}

// Meeting entries other than this one whose project is active, with their project's key.
template <class Keep>
std::vector<std::string> earlier_projects(const Context& context, const tavo_core::TimeEntry& entry, Keep keep) {
  std::vector<std::string> ids;
  const std::string own = ascii_lower(entry.id);
  for (const auto& other : context.entries) {
    if (!is_meeting_entry(other.id) || ascii_lower(other.id) == own || !other.project_id) continue;
    auto key = to_lower(*other.project_id);
    if (context.active_projects.contains(key) && keep(other)) ids.push_back(std::move(key));
  }
  return ids;
}

Verdict by_most_frequent(const Context& context, const std::vector<std::string>& ids, Source source) {
  const auto winner = unique_most_frequent(ids);
  if (!winner) return kNoProposal;
  return {true, context.active_projects.at(*winner), source};
}

Verdict earlier_title(const Context& context, const tavo_core::TimeEntry& entry) {
  const auto title = title_of(entry);
  if (!title) return kUndecided;
  const auto ids = earlier_projects(context, entry, [&](const tavo_core::TimeEntry& other) { return title_of(other) == title; });
  if (ids.empty()) return kUndecided;
  return by_most_frequent(context, ids, Source::EarlierTitle);
}

const std::set<std::string>* attendees_of(const Context& context, const tavo_core::TimeEntry& entry) {
  if (!is_meeting_entry(entry.id)) return nullptr;
  const auto found = context.meetings.find(meeting_key(entry.id));
  if (found == context.meetings.end() || found->second.empty()) return nullptr;
  return &found->second;
}

Verdict earlier_attendees(const Context& context, const tavo_core::TimeEntry& entry) {
  const auto* attendees = attendees_of(context, entry);
  if (!attendees) return kNoProposal;
  const auto ids = earlier_projects(context, entry, [&](const tavo_core::TimeEntry& other) {
    const auto* theirs = attendees_of(context, other);
    return theirs && *theirs == *attendees;
  });
  return by_most_frequent(context, ids, Source::EarlierAttendees);
}

Verdict propose(Context& context, const tavo_core::TimeEntry& entry) {
  if (auto verdict = meeting_engagement(context, entry); verdict.decided) return verdict;
  if (auto verdict = client_rules(context, entry); verdict.decided) return verdict;
  if (auto verdict = earlier_title(context, entry); verdict.decided) return verdict;
  return earlier_attendees(context, entry);
}

}  // namespace

std::vector<MeetingProposal> propose_projects(const std::optional<std::filesystem::path>& container,
                                              const std::vector<tavo_core::Client>& clients,
                                              const std::vector<tavo_core::Project>& projects,
                                              const std::vector<tavo_core::TimeEntry>& entries,
                                              const std::vector<tavo_core::TimeEntry>& targets) {
  auto context = prepare(container, clients, projects, entries);
  std::vector<MeetingProposal> proposals;
  for (const auto& target : targets) {
    if (target.project_id) continue;
    const auto verdict = propose(context, target);
    if (verdict.project) proposals.push_back({target.id, verdict.project->id, verdict.source});
  }
  return proposals;
}

}  // namespace tavo_zarvo::meeting_proposals
