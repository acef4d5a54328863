#pragma once
// The records of a suite search hit as the user interface receives them: identity, title,
// typed facts per kind, a deep link into the owning application and, for contacts, the
// actions of the contacts application. Plain records; the search fills them (hits.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph {

// A contact's published presence.
enum class ContactPresence : std::uint8_t { available, dnd, busy, away };

// An action offered on a node, here the contacts application's on a contact; params_json is
// the JSON text of its parameters object.
struct SuiteSearchAction {
  std::string action_id;
  std::string title;
  std::optional<std::string> title_de;
  std::optional<std::string> title_en;
  std::string params_json;

  friend bool operator==(const SuiteSearchAction&, const SuiteSearchAction&) = default;
};

// Copies of the entries, each with the parameters {"contactId": contact_id}.
std::vector<SuiteSearchAction> actions_for_contact(const std::vector<SuiteSearchAction>& actions,
                                                   std::string_view contact_id);

}  // namespace zarvo_graph

namespace zarvo_graph::suite_search {

struct SuiteSearchMeetingRef {
  std::string urn;
  std::optional<std::string> title;
  std::optional<std::string> start;
  friend bool operator==(const SuiteSearchMeetingRef&, const SuiteSearchMeetingRef&) = default;
};

struct MeetingFacts {
  std::optional<std::string> start;
  std::optional<std::int64_t> duration_seconds;
  std::uint64_t attendee_count = 0;
  friend bool operator==(const MeetingFacts&, const MeetingFacts&) = default;
};

// Also a decision's facts.
struct TaskFacts {
  bool done = false;
  std::optional<std::string> assignee;
  std::optional<SuiteSearchMeetingRef> meeting;
  friend bool operator==(const TaskFacts&, const TaskFacts&) = default;
};

struct TimeEntryFacts {
  std::optional<std::string> project;
  std::optional<std::string> client;
  std::optional<std::string> start;
  std::optional<std::int64_t> duration_minutes;
  friend bool operator==(const TimeEntryFacts&, const TimeEntryFacts&) = default;
};

struct CallFacts {
  std::optional<std::string> start;
  std::optional<std::int64_t> duration_seconds;
  std::uint64_t participant_count = 0;
  friend bool operator==(const CallFacts&, const CallFacts&) = default;
};

// Filled by the contact presence after the search.
struct ContactFacts {
  std::optional<ContactPresence> status;
  std::optional<std::string> observed_at;
  bool vux_running = false;
  friend bool operator==(const ContactFacts&, const ContactFacts&) = default;
};

struct InvoiceFacts {
  std::optional<std::string> number;
  std::optional<std::string> customer;
  std::optional<std::int64_t> gross_cents;
  std::optional<std::string> currency_code;
  std::optional<std::string> issue_date;
  std::optional<std::string> state;
  friend bool operator==(const InvoiceFacts&, const InvoiceFacts&) = default;
};

struct ExpenseFacts {
  std::optional<std::string> vendor;
  std::optional<std::int64_t> gross_cents;
  std::optional<std::string> currency_code;
  std::optional<std::string> date;
  friend bool operator==(const ExpenseFacts&, const ExpenseFacts&) = default;
};

using SuiteSearchFacts =
    std::variant<MeetingFacts, TaskFacts, TimeEntryFacts, CallFacts, ContactFacts, InvoiceFacts, ExpenseFacts>;

struct SuiteSearchHit {
  std::string kind;  // the kind's type word
  SuiteApp app = SuiteApp::Core;
  std::string urn;
  std::string title;
  SuiteSearchFacts facts;
  std::optional<std::string> deep_link;
  std::vector<SuiteSearchAction> actions;  // only on contacts; left out of the JSON when empty

  friend bool operator==(const SuiteSearchHit&, const SuiteSearchHit&) = default;
};

}  // namespace zarvo_graph::suite_search
