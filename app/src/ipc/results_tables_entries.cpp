#include "ipc/results_tables.hpp"

#include "ipc/results_kinds.hpp"
#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

const Table<EntryView>& entry_view_table() {
  using R = EntryView;
  static const Table<R> table{"EntryView", {
      field<&R::id>("id", text()),
      field<&R::description>("description", optional(text())),
      field<&R::notes>("notes", optional(text())),
      field<&R::client_id>("clientId", optional(text())),
      field<&R::client_name>("clientName", optional(text())),
      field<&R::client_color>("clientColor", optional(text())),
      field<&R::project_id>("projectId", optional(text())),
      field<&R::project_name>("projectName", optional(text())),
      field<&R::start_time>("startTime", optional(instant())),
      field<&R::end_time>("endTime", optional(instant())),
      field<&R::duration_minutes>("durationMinutes", int64()),
      field<&R::is_running>("isRunning", flag()),
      field<&R::is_manual>("isManual", flag()),
      field<&R::billable>("billable", flag()),
      field<&R::origin>("origin", enumeration<EntryOrigin>()),
      field<&R::pelu_meeting_uuid>("peluMeetingUuid", optional(text())),
      field<&R::invoice_ref>("invoiceRef", optional(text())),
      field<&R::invoice_title>("invoiceTitle", optional(text())),
      field<&R::is_invoiced>("isInvoiced", flag()),
      field<&R::draft_invoice_ref>("draftInvoiceRef", optional(text())),
      field<&R::earnings>("earnings", decimal()),
      field<&R::currency_code>("currencyCode", text()),
      field<&R::is_ignored>("isIgnored", flag()),
  }};
  return table;
}

const Table<EntrySearchResult>& entry_search_result_table() {
  using R = EntrySearchResult;
  static const Table<R> table{"EntrySearchResult", {
      field<&R::entries>("entries", list(record(entry_view_table))),
      field<&R::truncated>("truncated", flag()),
  }};
  return table;
}

const Table<BackfillProposal>& backfill_proposal_table() {
  using R = BackfillProposal;
  static const Table<R> table{"BackfillProposal", {
      field<&R::start>("start", instant()),
      field<&R::end>("end", instant()),
      field<&R::description>("description", text()),
      field<&R::suggested_client_id>("suggestedClientId", optional(text())),
      field<&R::suggested_project_id>("suggestedProjectId", optional(text())),
  }};
  return table;
}

const Table<ProjectDeletePlan>& project_delete_plan_table() {
  using R = ProjectDeletePlan;
  static const Table<R> table{"ProjectDeletePlan", {
      field<&R::delete_count>("deleteCount", int64()),
      field<&R::delete_minutes>("deleteMinutes", int64()),
      field<&R::keep_count>("keepCount", int64()),
      field<&R::running>("running", flag()),
  }};
  return table;
}

const Table<DayProposal>& day_proposal_table() {
  using R = DayProposal;
  static const Table<R> table{"DayProposal", {
      field<&R::key>("key", text()),
      field<&R::kind>("kind", enumeration<ProposalKind>()),
      field<&R::source>("source", enumeration<ProposalSource>()),
      field<&R::start>("start", instant()),
      field<&R::end>("end", instant()),
      field<&R::duration_minutes>("durationMinutes", int64()),
      field<&R::project_id>("projectId", optional(text())),
      field<&R::client_id>("clientId", optional(text())),
      field<&R::project_name>("projectName", optional(text())),
      field<&R::client_name>("clientName", optional(text())),
      field<&R::description>("description", optional(text())),
      field<&R::app_name>("appName", optional(text())),
      field<&R::entry_id>("entryId", optional(text())),
      field<&R::invoiced>("invoiced", flag()),
  }};
  return table;
}

const Table<DayReview>& day_review_table() {
  using R = DayReview;
  static const Table<R> table{"DayReview", {
      field<&R::day_offset>("dayOffset", int32()),
      field<&R::day_start>("dayStart", instant()),
      field<&R::day>("day", text()),
      field<&R::proposals>("proposals", list(record(day_proposal_table))),
      field<&R::dismissed_count>("dismissedCount", int32()),
      field<&R::capture_enabled>("captureEnabled", flag()),
  }};
  return table;
}

const Table<ProposalAcceptResult>& proposal_accept_result_table() {
  using R = ProposalAcceptResult;
  static const Table<R> table{"ProposalAcceptResult", {
      field<&R::accepted>("accepted", int32()),
      field<&R::skipped>("skipped", int32()),
      field<&R::failed>("failed", int32()),
      field<&R::error>("error", optional(text())),
      field<&R::review>("review", record(day_review_table)),
  }};
  return table;
}

const Table<MeetingProposal>& meeting_proposal_table() {
  using R = MeetingProposal;
  static const Table<R> table{"MeetingProposal", {
      field<&R::entry_id>("entryId", text()),
      field<&R::project_id>("projectId", text()),
      field<&R::source>("source", enumeration<ProposalSource>()),
  }};
  return table;
}

const Table<SavedFilter>& saved_filter_table() {
  using R = SavedFilter;
  static const Table<R> table{"SavedFilter", {
      field<&R::id>("id", text()),
      field<&R::name>("name", text()),
      field<&R::chip>("chip", text()),
      field<&R::query>("query", text()),
      field<&R::client_id>("clientId", optional(text())),
      field<&R::period>("period", enumeration<Period>()),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
