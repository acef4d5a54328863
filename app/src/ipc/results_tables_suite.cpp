#include "ipc/results_tables.hpp"

#include "ipc/results_kinds.hpp"
#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

namespace {

// The suite store's application of a hit, as its id word.
Kind<zarvo_graph::SuiteApp> suite_app_word() {
  return Kind<zarvo_graph::SuiteApp>{
      [](const Tree& value) -> Decoded<zarvo_graph::SuiteApp> {
        if (value.is_string()) {
          if (auto app = zarvo_graph::SuiteApp::parse(value.get_ref<const std::string&>())) return *app;
        }
        return tavo_core::err(DecodeError{"unknown suite application"});
      },
      [](const zarvo_graph::SuiteApp& app) { return Json(std::string(app.id())); },
      [](std::string& out, const zarvo_graph::SuiteApp& app) { append_text(out, app.id()); },
      ts_union(std::span<const std::string_view>(EnumTexts<SuiteApp>::texts))};
}

}  // namespace

const Table<MeetingRef>& meeting_ref_table() {
  using R = MeetingRef;
  static const Table<R> table{"MeetingRef", {
      field<&R::urn>("urn", text()),
      field<&R::title>("title", optional(text())),
      field<&R::start>("start", optional(text())),
  }};
  return table;
}

const Table<SuiteAction>& suite_action_table() {
  using R = SuiteAction;
  static const Table<R> table{"SuiteAction", {
      field<&R::action_id>("actionId", text()),
      field<&R::title>("title", text()),
      field<&R::title_de>("titleDe", optional(text())),
      field<&R::title_en>("titleEn", optional(text())),
      field<&R::params_json>("params", json_text_value()),
  }};
  return table;
}

const Table<SuiteCommand>& suite_command_table() {
  using R = SuiteCommand;
  static const Table<R> table{"SuiteCommand", {
      field<&R::id>("id", text()),
      field<&R::action_id>("actionId", text()),
      field<&R::app>("app", enumeration<SuiteApp>()),
      field<&R::title>("title", text()),
      field<&R::client>("client", optional(text())),
      field<&R::params_json>("paramsJson", text()),
      field<&R::asks>("asks", flag()),
      field<&R::running>("running", flag()),
      field<&R::starts_in_background>("startsInBackground", flag()),
  }};
  return table;
}

const Table<ChoiceOption>& choice_option_table() {
  using R = ChoiceOption;
  static const Table<R> table{"ChoiceOption", {
      field<&R::value>("value", text()),
      field<&R::label>("label", text()),
  }};
  return table;
}

const Table<FactChoice>& fact_choice_table() {
  using R = FactChoice;
  static const Table<R> table{"FactChoice", {
      field<&R::options>("options", list(record(choice_option_table))),
      field<&R::value>("value", text()),
      field<&R::note>("note", optional(text())),
  }};
  return table;
}

const Table<ProposalFact>& proposal_fact_table() {
  using R = ProposalFact;
  static const Table<R> table{"ProposalFact", {
      field<&R::id>("id", text()),
      field<&R::label>("label", text()),
      field<&R::value>("value", text()),
      field<&R::assumed>("assumed", flag()),
      field<&R::choice>("choice", optional(record(fact_choice_table))),
  }};
  return table;
}

const Table<SentenceProposal>& sentence_proposal_table() {
  using R = SentenceProposal;
  static const Table<R> table{"SentenceProposal", {
      field<&R::id>("id", text()),
      field<&R::app>("app", enumeration<SuiteApp>()),
      field<&R::action_id>("actionId", text()),
      field<&R::title>("title", text()),
      field<&R::facts>("facts", list(record(proposal_fact_table))),
      field<&R::params_json>("params", json_text_value()),
      field<&R::adjust_in_app>("adjustInApp", flag()),
  }};
  return table;
}

const Table<MeetingFacts>& meeting_facts_table() {
  using R = MeetingFacts;
  static const Table<R> table{"MeetingFacts", {
      field<&R::start>("start", optional(text())),
      field<&R::duration_seconds>("durationSeconds", optional(int64())),
      field<&R::attendee_count>("attendeeCount", uint64()),
  }};
  return table;
}

const Table<TaskFacts>& task_facts_table() {
  using R = TaskFacts;
  static const Table<R> table{"TaskFacts", {
      field<&R::done>("done", flag()),
      field<&R::assignee>("assignee", optional(text())),
      field<&R::meeting>("meeting", optional(record(meeting_ref_table))),
  }};
  return table;
}

const Table<TimeEntryFacts>& time_entry_facts_table() {
  using R = TimeEntryFacts;
  static const Table<R> table{"TimeEntryFacts", {
      field<&R::project>("project", optional(text())),
      field<&R::client>("client", optional(text())),
      field<&R::start>("start", optional(text())),
      field<&R::duration_minutes>("durationMinutes", optional(int64())),
  }};
  return table;
}

const Table<CallFacts>& call_facts_table() {
  using R = CallFacts;
  static const Table<R> table{"CallFacts", {
      field<&R::start>("start", optional(text())),
      field<&R::duration_seconds>("durationSeconds", optional(int64())),
      field<&R::participant_count>("participantCount", uint64()),
  }};
  return table;
}

const Table<ContactFacts>& contact_facts_table() {
  using R = ContactFacts;
  static const Table<R> table{"ContactFacts", {
      field<&R::status>("status", optional(enumeration<Presence>())),
      field<&R::observed_at>("observedAt", optional(text())),
      field<&R::vux_running>("vuxRunning", flag()),
  }};
  return table;
}

const Table<InvoiceFacts>& invoice_facts_table() {
  using R = InvoiceFacts;
  static const Table<R> table{"InvoiceFacts", {
      field<&R::number>("number", optional(text())),
      field<&R::customer>("customer", optional(text())),
      field<&R::gross_cents>("grossCents", optional(int64())),
      field<&R::currency_code>("currencyCode", optional(text())),
      field<&R::issue_date>("issueDate", optional(text())),
      field<&R::state>("state", optional(text())),
  }};
  return table;
}

const Table<ExpenseFacts>& expense_facts_table() {
  using R = ExpenseFacts;
  static const Table<R> table{"ExpenseFacts", {
      field<&R::vendor>("vendor", optional(text())),
      field<&R::gross_cents>("grossCents", optional(int64())),
      field<&R::currency_code>("currencyCode", optional(text())),
      field<&R::date>("date", optional(text())),
  }};
  return table;
}

const Table<SuiteSearchHit>& suite_search_hit_table() {
  using R = SuiteSearchHit;
  static const Table<R> table{"SuiteSearchHit", {
      field<&R::kind>("kind", text()),
      field<&R::app>("app", suite_app_word()),
      field<&R::urn>("urn", text()),
      field<&R::title>("title", text()),
      field<&R::facts>("facts", node_facts()),
      field<&R::deep_link>("deepLink", optional(text())),
      omitted_when_empty(field<&R::actions>("actions", list(record(suite_action_table)))),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
