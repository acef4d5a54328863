#include "ipc/results_tables.hpp"

#include "ipc/results_kinds.hpp"
#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

const Table<MeetingRef>& meeting_ref_table() {
  using R = MeetingRef;
  static const Table<R> table{"MeetingRef", {
      field("urn", &R::urn, text()),
      field("title", &R::title, optional(text())),
      field("start", &R::start, optional(text())),
  }};
  return table;
}

const Table<SuiteAction>& suite_action_table() {
  using R = SuiteAction;
  static const Table<R> table{"SuiteAction", {
      field("actionId", &R::action_id, text()),
      field("title", &R::title, text()),
      field("titleDe", &R::title_de, optional(text())),
      field("titleEn", &R::title_en, optional(text())),
      field("params", &R::params_json, json_text_value()),
  }};
  return table;
}

const Table<SuiteCommand>& suite_command_table() {
  using R = SuiteCommand;
  static const Table<R> table{"SuiteCommand", {
      field("id", &R::id, text()),
      field("actionId", &R::action_id, text()),
      field("app", &R::app, enumeration<SuiteApp>()),
      field("title", &R::title, text()),
      field("client", &R::client, optional(text())),
      field("paramsJson", &R::params_json, text()),
      field("asks", &R::asks, flag()),
      field("running", &R::running, flag()),
      field("startsInBackground", &R::starts_in_background, flag()),
  }};
  return table;
}

const Table<ChoiceOption>& choice_option_table() {
  using R = ChoiceOption;
  static const Table<R> table{"ChoiceOption", {
      field("value", &R::value, text()),
      field("label", &R::label, text()),
  }};
  return table;
}

const Table<FactChoice>& fact_choice_table() {
  using R = FactChoice;
  static const Table<R> table{"FactChoice", {
      field("options", &R::options, list(record(choice_option_table))),
      field("value", &R::value, text()),
      field("note", &R::note, optional(text())),
  }};
  return table;
}

const Table<ProposalFact>& proposal_fact_table() {
  using R = ProposalFact;
  static const Table<R> table{"ProposalFact", {
      field("id", &R::id, text()),
      field("label", &R::label, text()),
      field("value", &R::value, text()),
      field("assumed", &R::assumed, flag()),
      field("choice", &R::choice, optional(record(fact_choice_table))),
  }};
  return table;
}

const Table<SentenceProposal>& sentence_proposal_table() {
  using R = SentenceProposal;
  static const Table<R> table{"SentenceProposal", {
      field("id", &R::id, text()),
      field("app", &R::app, enumeration<SuiteApp>()),
      field("actionId", &R::action_id, text()),
      field("title", &R::title, text()),
      field("facts", &R::facts, list(record(proposal_fact_table))),
      field("params", &R::params_json, json_text_value()),
      field("adjustInApp", &R::adjust_in_app, flag()),
  }};
  return table;
}

const Table<MeetingFacts>& meeting_facts_table() {
  using R = MeetingFacts;
  static const Table<R> table{"MeetingFacts", {
      field("start", &R::start, optional(text())),
      field("durationSeconds", &R::duration_seconds, optional(int64())),
      field("attendeeCount", &R::attendee_count, uint64()),
  }};
  return table;
}

const Table<TaskFacts>& task_facts_table() {
  using R = TaskFacts;
  static const Table<R> table{"TaskFacts", {
      field("done", &R::done, flag()),
      field("assignee", &R::assignee, optional(text())),
      field("meeting", &R::meeting, optional(record(meeting_ref_table))),
  }};
  return table;
}

const Table<TimeEntryFacts>& time_entry_facts_table() {
  using R = TimeEntryFacts;
  static const Table<R> table{"TimeEntryFacts", {
      field("project", &R::project, optional(text())),
      field("client", &R::client, optional(text())),
      field("start", &R::start, optional(text())),
      field("durationMinutes", &R::duration_minutes, optional(int64())),
  }};
  return table;
}

const Table<CallFacts>& call_facts_table() {
  using R = CallFacts;
  static const Table<R> table{"CallFacts", {
      field("start", &R::start, optional(text())),
      field("durationSeconds", &R::duration_seconds, optional(int64())),
      field("participantCount", &R::participant_count, uint64()),
  }};
  return table;
}

const Table<ContactFacts>& contact_facts_table() {
  using R = ContactFacts;
  static const Table<R> table{"ContactFacts", {
      field("status", &R::status, optional(enumeration<Presence>())),
      field("observedAt", &R::observed_at, optional(text())),
      field("vuxRunning", &R::vux_running, flag()),
  }};
  return table;
}

const Table<InvoiceFacts>& invoice_facts_table() {
  using R = InvoiceFacts;
  static const Table<R> table{"InvoiceFacts", {
      field("number", &R::number, optional(text())),
      field("customer", &R::customer, optional(text())),
      field("grossCents", &R::gross_cents, optional(int64())),
      field("currencyCode", &R::currency_code, optional(text())),
      field("issueDate", &R::issue_date, optional(text())),
      field("state", &R::state, optional(text())),
  }};
  return table;
}

const Table<ExpenseFacts>& expense_facts_table() {
  using R = ExpenseFacts;
  static const Table<R> table{"ExpenseFacts", {
      field("vendor", &R::vendor, optional(text())),
      field("grossCents", &R::gross_cents, optional(int64())),
      field("currencyCode", &R::currency_code, optional(text())),
      field("date", &R::date, optional(text())),
  }};
  return table;
}

const Table<SuiteSearchHit>& suite_search_hit_table() {
  using R = SuiteSearchHit;
  static const Table<R> table{"SuiteSearchHit", {
      field("kind", &R::kind, text()),
      field("app", &R::app, enumeration<SuiteApp>()),
      field("urn", &R::urn, text()),
      field("title", &R::title, text()),
      field("facts", &R::facts, node_facts()),
      field("deepLink", &R::deep_link, optional(text())),
      field("actions", &R::actions, list(record(suite_action_table))),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
