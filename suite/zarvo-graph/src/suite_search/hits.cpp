#include "zarvo_graph/suite_search/hits.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>

#include "props_json.hpp"
#include "zarvo_graph/action_registry/descriptor.hpp"
#include "zarvo_graph/json_writer.hpp"

namespace zarvo_graph {

std::vector<SuiteSearchAction> actions_for_contact(const std::vector<SuiteSearchAction>& actions,
                                                   std::string_view contact_id) {
  const std::string params = json_to_string(nlohmann::json{{"contactId", std::string(contact_id)}}, JsonWriteOptions{});
  std::vector<SuiteSearchAction> out;
  out.reserve(actions.size());
  for (const SuiteSearchAction& action : actions)
    out.push_back(SuiteSearchAction{action.action_id, action.title, action.title_de, action.title_en, params});
  return out;
}

}  // namespace zarvo_graph

namespace zarvo_graph::suite_search {
namespace {

using detail::integer_member;
using detail::props_object;
using detail::string_member;

constexpr std::string_view kMeetingLink = "pelu://meeting?uuid=";
constexpr std::string_view kTimeEntryLink = "tavo://timeentry?id=";
constexpr std::string_view kInvoiceLink = "ranvo://invoice?id=";
constexpr std::string_view kContactActions[] = {"vux.knockContact", "vux.openContactChat"};
constexpr std::size_t kMaxLinkId = 160;

bool is_link_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxLinkId) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_uuid(std::string_view id) {
  if (id.size() == 32) {
    for (const char c : id)
      if (!is_hex(c)) return false;
    return true;
  }
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? id[i] != '-' : !is_hex(id[i])) return false;
  }
  return true;
}

std::string ascii_upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::optional<std::string> deep_link(SuiteSearchKind kind, const NodeRecord& node, const SuiteSearchFacts& facts) {
  std::string_view link;
  std::string id = node.urn.id;
  if (const auto* task = std::get_if<TaskFacts>(&facts); task && task->meeting) {
    link = kMeetingLink;
    id = SuiteUrn::parse(task->meeting->urn)->id;
  } else if (kind == SuiteSearchKind::Meeting) {
    link = kMeetingLink;
  } else if (kind == SuiteSearchKind::TimeEntry) {
    link = kTimeEntryLink;
  } else if (kind == SuiteSearchKind::Invoice) {
    link = kInvoiceLink;
  } else {
    return std::nullopt;
  }
  if (!is_link_id(id)) return std::nullopt;
  if (kind == SuiteSearchKind::TimeEntry && is_uuid(id)) id = ascii_upper(std::move(id));
  return std::string(link) + id;
}

std::uint64_t count_of(const std::optional<std::vector<std::string>>& list) { return list ? list->size() : 0; }

TaskFacts task_facts(const NodeRecord& node, SearchContext& context) {
  TaskFacts facts;
  if (node.type != "task" && node.type != "decision") return facts;
  auto props = node.task_props();
  if (!props) return facts;
  facts.done = props->done;
  facts.assignee = std::move(props->assignee);
  if (!props->meeting_urn) return facts;
  const auto urn = SuiteUrn::parse(*props->meeting_urn);
  if (!urn || urn->app != SuiteApp::Pelu || urn->type != "meeting") return facts;
  SuiteSearchMeetingRef meeting{urn->to_string(), std::nullopt, std::nullopt};
  if (auto found = context.reader().node(*urn); found && *found) {
    meeting.title = (*found)->title;
    if (auto props_of_meeting = (*found)->meeting_props()) meeting.start = std::move(props_of_meeting->start);
  }
  facts.meeting = std::move(meeting);
  return facts;
}

TimeEntryFacts time_entry_facts(const NodeRecord& node, SearchContext& context) {
  TimeEntryFacts facts;
  std::tie(facts.project, facts.client) = time_entry_labels(context, node);
  if (const auto props = props_object(node)) {
    facts.start = string_member(*props, "startTime");
    facts.duration_minutes = integer_member(*props, "durationMinutes");
    if (!facts.duration_minutes) {
      if (const auto seconds = integer_member(*props, "durationSeconds")) facts.duration_minutes = *seconds / 60;
    }
  }
  return facts;
}

InvoiceFacts invoice_facts(const NodeRecord& node, SearchContext& context) {
  auto props = node.invoice_props();
  if (!props) return {};
  return InvoiceFacts{std::move(props->number),     organization_name(context, props->org_id), props->gross_cents,
                      std::move(props->currency_code), std::move(props->issue_date),         std::move(props->state)};
}

ExpenseFacts expense_facts(const NodeRecord& node) {
  const auto props = props_object(node);
  if (!props) return {};
  ExpenseFacts facts{string_member(*props, "vendorName"), integer_member(*props, "grossCents"),
                     string_member(*props, "currencyCode"), string_member(*props, "expenseDate")};
  if (!facts.date) facts.date = string_member(*props, "paymentDate");
  return facts;
}

// The safe actions of the contacts application, read once per call; a failed read is none.
const std::vector<SuiteSearchAction>& contact_actions(SearchContext& context) {
  if (context.contact_actions) return *context.contact_actions;
  std::vector<SuiteSearchAction> actions;
  auto registry = context.reader().action_registry(SuiteApp::Vux);
  if (registry) {
    for (const std::string_view id : kContactActions) {
      for (const ActionRegistration& row : *registry) {
        if (row.action_id != id) continue;
        const auto descriptor = action_registry::parse_action_descriptor(row.dispatch_json);
        if (descriptor.safe) actions.push_back(SuiteSearchAction{row.action_id, row.title, descriptor.title_de,
                                                                 descriptor.title_en, "{}"});
        break;
      }
    }
  }
  context.contact_actions = std::move(actions);
  return *context.contact_actions;
}

SuiteSearchFacts facts_of(SuiteSearchKind kind, const NodeRecord& node, SearchContext& context) {
  switch (kind) {
    case SuiteSearchKind::Meeting: {
      auto props = node.meeting_props();
      if (!props) return MeetingFacts{};
      return MeetingFacts{std::move(props->start), props->duration_seconds, count_of(props->attendees)};
    }
    case SuiteSearchKind::Task:
    case SuiteSearchKind::Decision: return task_facts(node, context);
    case SuiteSearchKind::TimeEntry: return time_entry_facts(node, context);
    case SuiteSearchKind::Call: {
      auto props = node.call_props();
      if (!props) return CallFacts{};
      return CallFacts{std::move(props->start), props->duration_seconds, count_of(props->participants)};
    }
    case SuiteSearchKind::Contact: return ContactFacts{};
    case SuiteSearchKind::Invoice: return invoice_facts(node, context);
    case SuiteSearchKind::Expense: return expense_facts(node);
  }
  return ContactFacts{};
}

}  // namespace

std::pair<std::optional<std::string>, std::optional<std::string>> time_entry_labels(SearchContext& context,
                                                                                  const NodeRecord& node) {
  if (const auto props = props_object(node)) {
    if (const auto id = string_member(*props, "engagementId")) {
      auto it = context.engagements.find(*id);
      if (it == context.engagements.end()) {
        SearchContext::EngagementLabels labels;
        if (auto engagement = context.reader().engagement(*id); engagement && *engagement) {
          labels.title = std::move((*engagement)->title);
          labels.org_id = std::move((*engagement)->org_id);
        }
        it = context.engagements.emplace(*id, std::move(labels)).first;
      }
      if (it->second.title) return {it->second.title, organization_name(context, it->second.org_id)};
    }
  }
  static constexpr std::string_view kSeparator = " \xC2\xB7 ";
  if (node.subtitle) {
    if (const auto at = node.subtitle->find(kSeparator); at != std::string::npos)
      return {node.subtitle->substr(at + kSeparator.size()), std::nullopt};
  }
  return {std::nullopt, std::nullopt};
}

std::optional<std::string> organization_name(SearchContext& context, const std::optional<std::string>& id_or_urn) {
  if (!id_or_urn) return std::nullopt;
  const auto urn = SuiteUrn::parse(*id_or_urn);
  const std::string key = urn ? urn->id : *id_or_urn;
  auto it = context.organizations.find(key);
  if (it == context.organizations.end()) {
    std::optional<std::string> name;
    if (auto organization = context.reader().organization(key); organization && *organization)
      name = std::move((*organization)->name);
    it = context.organizations.emplace(key, std::move(name)).first;
  }
  return it->second;
}

SuiteSearchHit hit_for_node(SuiteSearchKind kind, const NodeRecord& node, SearchContext& context) {
  SuiteSearchHit hit;
  hit.kind = std::string(kind.type_word());
  hit.app = node.app;
  hit.urn = node.urn.to_string();
  hit.title = node.title;
  hit.facts = facts_of(kind, node, context);
  hit.deep_link = deep_link(kind, node, hit.facts);
  if (kind == SuiteSearchKind::Contact) hit.actions = actions_for_contact(contact_actions(context), node.urn.id);
  return hit;
}

}  // namespace zarvo_graph::suite_search
