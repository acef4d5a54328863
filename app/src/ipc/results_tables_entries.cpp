#include "ipc/results_tables.hpp"

#include "ipc/results_kinds.hpp"
#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;
using namespace kinds;

const Table<EntryView>& entry_view_table() {
  using R = EntryView;
  static const Table<R> table{"EntryView", {
      field("id", &R::id, text()),
      field("description", &R::description, optional(text())),
      field("notes", &R::notes, optional(text())),
      field("clientId", &R::client_id, optional(text())),
      field("clientName", &R::client_name, optional(text())),
      field("clientColor", &R::client_color, optional(text())),
      field("projectId", &R::project_id, optional(text())),
      field("projectName", &R::project_name, optional(text())),
      field("startTime", &R::start_time, optional(instant())),
      field("endTime", &R::end_time, optional(instant())),
      field("durationMinutes", &R::duration_minutes, int64()),
      field("isRunning", &R::is_running, flag()),
      field("isManual", &R::is_manual, flag()),
      field("billable", &R::billable, flag()),
      field("origin", &R::origin, enumeration<EntryOrigin>()),
      field("peluMeetingUuid", &R::pelu_meeting_uuid, optional(text())),
      field("invoiceRef", &R::invoice_ref, optional(text())),
      field("invoiceTitle", &R::invoice_title, optional(text())),
      field("isInvoiced", &R::is_invoiced, flag()),
      field("draftInvoiceRef", &R::draft_invoice_ref, optional(text())),
      field("earnings", &R::earnings, decimal()),
      field("currencyCode", &R::currency_code, text()),
      field("isIgnored", &R::is_ignored, flag()),
  }};
  return table;
}

const Table<EntrySearchResult>& entry_search_result_table() {
  using R = EntrySearchResult;
  static const Table<R> table{"EntrySearchResult", {
      field("entries", &R::entries, list(record(entry_view_table))),
      field("truncated", &R::truncated, flag()),
  }};
  return table;
}

const Table<BackfillProposal>& backfill_proposal_table() {
  using R = BackfillProposal;
  static const Table<R> table{"BackfillProposal", {
      field("start", &R::start, instant()),
      field("end", &R::end, instant()),
      field("description", &R::description, text()),
      field("suggestedClientId", &R::suggested_client_id, optional(text())),
      field("suggestedProjectId", &R::suggested_project_id, optional(text())),
  }};
  return table;
}

const Table<ProjectDeletePlan>& project_delete_plan_table() {
  using R = ProjectDeletePlan;
  static const Table<R> table{"ProjectDeletePlan", {
      field("deleteCount", &R::delete_count, int64()),
      field("deleteMinutes", &R::delete_minutes, int64()),
      field("keepCount", &R::keep_count, int64()),
      field("running", &R::running, flag()),
  }};
  return table;
}

const Table<DayProposal>& day_proposal_table() {
  using R = DayProposal;
  static const Table<R> table{"DayProposal", {
      field("key", &R::key, text()),
      field("kind", &R::kind, enumeration<ProposalKind>()),
      field("source", &R::source, enumeration<ProposalSource>()),
      field("start", &R::start, instant()),
      field("end", &R::end, instant()),
      field("durationMinutes", &R::duration_minutes, int64()),
      field("projectId", &R::project_id, optional(text())),
      field("clientId", &R::client_id, optional(text())),
      field("projectName", &R::project_name, optional(text())),
      field("clientName", &R::client_name, optional(text())),
      field("description", &R::description, optional(text())),
      field("appName", &R::app_name, optional(text())),
      field("entryId", &R::entry_id, optional(text())),
      field("invoiced", &R::invoiced, flag()),
  }};
  return table;
}

const Table<DayReview>& day_review_table() {
  using R = DayReview;
  static const Table<R> table{"DayReview", {
      field("dayOffset", &R::day_offset, int32()),
      field("dayStart", &R::day_start, instant()),
      field("day", &R::day, text()),
      field("proposals", &R::proposals, list(record(day_proposal_table))),
      field("dismissedCount", &R::dismissed_count, int32()),
      field("captureEnabled", &R::capture_enabled, flag()),
  }};
  return table;
}

const Table<ProposalAcceptResult>& proposal_accept_result_table() {
  using R = ProposalAcceptResult;
  static const Table<R> table{"ProposalAcceptResult", {
      field("accepted", &R::accepted, int32()),
      field("skipped", &R::skipped, int32()),
      field("failed", &R::failed, int32()),
      field("error", &R::error, optional(text())),
      field("review", &R::review, record(day_review_table)),
  }};
  return table;
}

const Table<MeetingProposal>& meeting_proposal_table() {
  using R = MeetingProposal;
  static const Table<R> table{"MeetingProposal", {
      field("entryId", &R::entry_id, text()),
      field("projectId", &R::project_id, text()),
      field("source", &R::source, enumeration<ProposalSource>()),
  }};
  return table;
}

const Table<SavedFilter>& saved_filter_table() {
  using R = SavedFilter;
  static const Table<R> table{"SavedFilter", {
      field("id", &R::id, text()),
      field("name", &R::name, text()),
      field("chip", &R::chip, text()),
      field("query", &R::query, text()),
      field("clientId", &R::client_id, optional(text())),
      field("period", &R::period, enumeration<Period>()),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
