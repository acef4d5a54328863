#include <gtest/gtest.h>

#include "store_writes_support.hpp"
#include "entry_tx.hpp"

namespace tavo_storage {
namespace {

using tavo_core::Instant;
using tavo_core::WebhookEvent;
using testing::at;
using testing::ts;
using testing::utc;

class StoreEntryWrites : public testing::WritePathFixture {};
INSTANTIATE_TEST_SUITE_P(Paths, StoreEntryWrites, ::testing::Bool(), testing::path_name);

std::optional<std::string> key_of(const StoreError& e) {
  auto key = e.locale_key();
  return key ? std::optional<std::string>(key->key) : std::nullopt;
}

ManualEntryInput manual(Instant start, Instant end, std::string project = "site", std::string client = "acme") {
  ManualEntryInput input;
  input.client_id = std::move(client);
  input.project_id = std::move(project);
  input.description = "Design";
  input.start_time = start;
  input.end_time = end;
  return input;
}

TEST_P(StoreEntryWrites, CreateEntryStoresAManualEntryAndNotifiesOnce) {
  const Instant now = at(23, 0);
  auto created = store().create_entry(manual(at(21, 0, 0, 123'456'789), at(1, 0)), now);
  ASSERT_TRUE(created) << created.error().message();
  const tavo_core::TimeEntry& entry = created->entry.entry;
  EXPECT_EQ(entry.start_time, at(21, 0, 0, 123'000'000));
  EXPECT_EQ(entry.end_time, utc(2025, 3, 8, 1, 0));  // before the start: the next local day
  EXPECT_EQ(entry.duration, 239);
  EXPECT_TRUE(entry.is_manual);
  EXPECT_FALSE(entry.is_running);
  EXPECT_TRUE(entry.billable);
  ASSERT_EQ(created->changes.size(), 1u);
  EXPECT_EQ(created->changes[0].event, WebhookEvent::TimeEntryCreated);
  ASSERT_TRUE(created->entry.project);
  EXPECT_EQ(created->entry.project->id, "site");
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0].areas, (std::set<ChangeArea>{ChangeArea::TimeEntries}));
  EXPECT_EQ(notified[0].rows, (std::vector<ChangedRow>{{ChangeArea::TimeEntries, entry.id, false}}));
}

TEST_P(StoreEntryWrites, CreateEntryRefusalsLeaveTheStoreUnchanged) {
  add_entry("done", "site", at(16, 59), at(18, 0));
  const std::string before = entries_dump();
  struct Case {
    ManualEntryInput input;
    std::string message;
    std::optional<std::string> key;
  };
  auto blank = manual(at(9, 0), at(10, 0));
  blank.description = "   ";
  const Instant now = at(20, 0);
  const Case cases[] = {
      {blank, "Description is required", std::nullopt},
      {manual(at(9, 0), at(10, 0), "site", "nobody"), "Client not found", std::nullopt},
      {manual(at(9, 0), at(10, 0), "other"), "Project does not belong to the specified client", std::nullopt},
      {manual(at(9, 0), at(9, 0)), "End time must be after start time", std::nullopt},
      {manual(utc(2025, 3, 6, 9, 0), at(9, 0, 0, 1'000'000)), "Time entry duration cannot exceed 24 hours",
       std::nullopt},
      {manual(at(20, 0, 1), at(21, 0)), "Start time cannot be in the future", "entry.error.startInFuture"},
      {manual(at(9, 0), at(17, 0)), "Time entry overlaps with existing entries", "entry.error.overlap"},
  };
  for (const auto& c : cases) {
    auto refused = store().create_entry(c.input, now);
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().message(), c.message);
    EXPECT_EQ(key_of(refused.error()), c.key) << c.message;
  }
  EXPECT_EQ(entries_dump(), before);
  EXPECT_TRUE(notified.empty());
  // Exactly 24 hours passes; touching the finished entry is no overlap.
  EXPECT_TRUE(store().create_entry(manual(utc(2025, 3, 5, 18, 0), utc(2025, 3, 6, 18, 0)), now));
  EXPECT_TRUE(store().create_entry(manual(at(18, 0), at(19, 0)), now));
}

TEST_P(StoreEntryWrites, UpdateEntryRefusesUnknownOrMismatchedReferences) {
  add_entry("e1", "site", at(9, 0), at(10, 0));
  const std::string before = entries_dump();
  EntryUpdate update;
  update.client_id = "acme";
  update.project_id = "site";
  update.description = "Edited";
  update.start_time = at(9, 0);
  update.end_time = at(11, 0);
  struct Case {
    std::string client, project, message;
  };
  const Case cases[] = {
      {"nobody", "site", "Client not found"},
      {"acme", "nothing", "Project not found"},
      {"acme", "other", "Project does not belong to the specified client"},
      {"beta", "", "Project does not belong to the specified client"},  // the stored project is acme's
  };
  for (const auto& c : cases) {
    EntryUpdate u = update;
    u.client_id = c.client;
    u.project_id = c.project;
    auto refused = store().update_entry("e1", u, false, at(12, 0));
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().message(), c.message);
  }
  EXPECT_EQ(entries_dump(), before);

  // Moving to another client together with its project is fine.
  update.client_id = "beta";
  update.project_id = "OTHER";
  update.notes = "  \n";
  auto moved = store().update_entry("E1", update, false, at(12, 0));
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(moved->entry.entry.client_id, "beta");
  EXPECT_EQ(moved->entry.entry.project_id, "other");
  EXPECT_EQ(moved->entry.entry.notes, std::nullopt);
  EXPECT_EQ(moved->entry.entry.duration, 120);
  ASSERT_EQ(moved->changes.size(), 1u);
  EXPECT_EQ(moved->changes[0].event, WebhookEvent::TimeEntryUpdated);
}

TEST_P(StoreEntryWrites, InvoicedEntriesAreLockedUnlessUnlocked) {
  add_entry("inv", "site", at(9, 0), at(10, 0));
  add_entry("run", "site", at(11, 0), at(12, 0));
  invoice("inv");
  const std::string before = entries_dump();

  EntryUpdate update;
  update.client_id = "acme";
  update.project_id = "site";
  update.description = "x";
  update.start_time = at(9, 0);
  update.end_time = at(9, 30);
  auto expect_locked = [&](const StoreError& e) {
    EXPECT_EQ(e.message(), "Invoiced — read-only");
    EXPECT_EQ(key_of(e), "entry.invoiced.locked");
  };
  auto updated = store().update_entry("inv", update, false, at(13, 0));
  ASSERT_FALSE(updated);
  expect_locked(updated.error());
  auto deleted = store().delete_entry("inv", false);
  ASSERT_FALSE(deleted);
  expect_locked(deleted.error());
  auto assigned = store().assign_entry("inv", "free", at(13, 0));
  ASSERT_FALSE(assigned);
  expect_locked(assigned.error());
  auto discarded = store().discard_entry("inv");
  ASSERT_FALSE(discarded);
  expect_locked(discarded.error());
  auto resumed = store().resume_entry("inv", at(13, 0));
  ASSERT_FALSE(resumed);
  expect_locked(resumed.error());
  SuiteEntryEdit edit;
  edit.description = "from suite";
  auto edited = store().edit_entry_from_suite("inv", edit, at(13, 0));
  ASSERT_FALSE(edited);
  expect_locked(edited.error());
  EXPECT_EQ(entries_dump(), before);
  EXPECT_TRUE(notified.empty());

  // With the unlock the edit is saved and the invoice reference stays; so does the deletion.
  auto unlocked = store().update_entry("inv", update, true, at(13, 0));
  ASSERT_TRUE(unlocked) << unlocked.error().message();
  EXPECT_EQ(unlocked->entry.entry.zg_invoice_ref, "INV-1");
  auto removed = store().delete_entry("inv", true);
  ASSERT_TRUE(removed);
  ASSERT_EQ(removed->size(), 1u);
  EXPECT_EQ((*removed)[0].event, WebhookEvent::TimeEntryDeleted);
  EXPECT_EQ((*removed)[0].entry()->entry.zg_invoice_ref, "INV-1");
}

TEST_P(StoreEntryWrites, AssignSetsProjectClientAndBillableDefault) {
  exec("INSERT INTO time_entry (id, entry_description, start_time, end_time, is_running) VALUES ('u1', 'x', '" +
       ts(at(9, 0)) + "', '" + ts(at(10, 0)) + "', 0)");
  auto missing = store().assign_entry("u1", "nothing", at(12, 0));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Client or project not found");
  auto assigned = store().assign_entry("u1", "FREE", at(12, 0, 0, 999'999));
  ASSERT_TRUE(assigned);
  EXPECT_EQ(assigned->entry.entry.project_id, "free");
  EXPECT_EQ(assigned->entry.entry.client_id, "acme");
  EXPECT_FALSE(assigned->entry.entry.billable);
  EXPECT_EQ(assigned->entry.entry.updated_at, at(12, 0));
  EXPECT_EQ(assigned->engagement_id, std::nullopt);
  ASSERT_EQ(assigned->changes.size(), 1u);
  EXPECT_EQ(assigned->changes[0].event, WebhookEvent::TimeEntryCreated);
  auto to_site = store().assign_entry("u1", "site", at(12, 0));
  ASSERT_TRUE(to_site);
  EXPECT_EQ(to_site->engagement_id, "ENG-1");
}

TEST_P(StoreEntryWrites, IgnoredMarkAndDiscard) {
  exec("INSERT INTO time_entry (id, project_id, start_time) VALUES ('u1', NULL, '" + ts(at(9, 0)) + "')");
  add_entry("p1", "site", at(9, 0), at(10, 0));
  auto first = store().set_entry_ignored("U1", true, at(10, 0));
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first);
  auto again = store().set_entry_ignored("u1", true, at(11, 0));
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(query_text("SELECT ignored_at FROM ignored_entry"), ts(at(10, 0)));
  auto with_project = store().set_entry_ignored("p1", true, at(10, 0));
  ASSERT_FALSE(with_project);
  EXPECT_EQ(with_project.error().message(), "Validation failed: Only entries without a project can be ignored");
  auto unknown = store().set_entry_ignored("nobody", false, at(10, 0));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "Time entry not found");

  auto discarded = store().discard_entry("u1");
  ASSERT_TRUE(discarded);
  ASSERT_TRUE(discarded->has_value());
  EXPECT_EQ((*discarded)->event, WebhookEvent::TimeEntryDeleted);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ignored_entry"), 0);  // the mark goes with the entry
  auto nothing = store().discard_entry("u1");
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->has_value());
}

TEST_P(StoreEntryWrites, UpsertEndAndSave) {
  auto first = store().upsert_entry("meet-1", "Standup", at(9, 0), at(8, 0), at(12, 0));
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->created);
  EXPECT_EQ(first->entry.duration, 0);  // an end before the start is stored as passed
  EXPECT_FALSE(first->entry.billable);
  ASSERT_EQ(first->changes.size(), 1u);
  auto second = store().upsert_entry("MEET-1", "Other", at(9, 0), at(10, 0), at(12, 0));
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->created);
  EXPECT_TRUE(second->changes.empty());
  EXPECT_EQ(second->entry.entry_description, "Standup");

  add_running("r1", "site", at(9, 0));
  auto ended = store().end_entry("r1", at(10, 30), at(11, 0));
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->entry.entry.duration, 90);
  EXPECT_FALSE(ended->entry.entry.is_running);
  ASSERT_EQ(ended->changes.size(), 2u);
  EXPECT_EQ(ended->changes[0].event, WebhookEvent::TimeEntryStopped);
  EXPECT_EQ(ended->changes[1].event, WebhookEvent::TimeEntryCreated);
  exec("INSERT INTO time_entry (id, is_running) VALUES ('nostart', 0)");
  auto no_start = store().end_entry("nostart", at(10, 0), at(11, 0));
  ASSERT_FALSE(no_start);
  EXPECT_EQ(no_start.error().message(), "Validation failed: Time entry has no start time");

  tavo_core::TimeEntry row = ended->entry.entry;
  row.zg_invoice_ref = "INV-9";
  ASSERT_TRUE(store().save_entry(row));
  EXPECT_EQ(query_text("SELECT zg_invoice_ref FROM time_entry WHERE id = 'r1'"), "INV-9");
  EXPECT_EQ(query_text("SELECT updated_at FROM time_entry WHERE id = 'r1'"), ts(at(11, 0)));
}

TEST_P(StoreEntryWrites, AProposalEndTrimsTheEntryAndAlwaysDropsItsReview) {
  add_entry("e1", "site", at(9, 0), at(11, 0));
  auto review = [&] { exec("INSERT OR REPLACE INTO open_ai_review (entry_id) VALUES ('e1')"); };
  auto reviews = [&] { return query_int("SELECT COUNT(*) FROM open_ai_review"); };
  const SuiteContainer container = store().suite_container();

  struct Case {
    Instant proposal_end;
    std::string end_after;
    std::size_t changes;
  };
  const Case cases[] = {
      {at(11, 0), ts(at(11, 0)), 0},                      // at the end: the entry stays
      {at(9, 0), ts(at(11, 0)), 0},                       // at the start: the entry stays
      {at(10, 15, 0, 1'500'000), ts(at(10, 15, 0, 1'000'000)), 1},  // inside: ends there
  };
  for (const auto& c : cases) {
    review();
    auto trimmed = accept_day_proposals_tx(store(), container, "E1", c.proposal_end, testing::berlin(), at(12, 0));
    ASSERT_TRUE(trimmed) << trimmed.error().message();
    EXPECT_EQ(trimmed->value.entry_id, "e1");
    EXPECT_EQ(trimmed->value.changes.size(), c.changes);
    EXPECT_EQ(query_text("SELECT end_time FROM time_entry WHERE id = 'e1'"), c.end_after);
    EXPECT_EQ(reviews(), 0);
  }
  EXPECT_EQ(query_int("SELECT duration FROM time_entry WHERE id = 'e1'"), 75);

  invoice("e1");
  review();
  auto locked = accept_day_proposals_tx(store(), container, "e1", at(9, 30), testing::berlin(), at(12, 0));
  ASSERT_FALSE(locked);
  EXPECT_EQ(key_of(locked.error()), "entry.invoiced.locked");
  EXPECT_EQ(reviews(), 1);
  auto missing = accept_day_proposals_tx(store(), container, "nobody", at(9, 30), testing::berlin(), at(12, 0));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Time entry not found");
}

TEST_P(StoreEntryWrites, StopEntrySavesTheCopyKeepingStoredInvoiceFields) {
  add_running("r1", "site", at(9, 0));
  exec("UPDATE time_entry SET last_heartbeat = '" + ts(at(9, 30)) + "', zg_invoice_ref = 'INV-1' WHERE id = 'r1'");
  auto stored = store().get_entry("r1");
  ASSERT_TRUE(stored && *stored);

  tavo_core::TimeEntry copy = **stored;
  copy.entry_description = "renamed";
  copy.last_heartbeat.reset();
  auto renamed = store().stop_entry(copy, at(10, 0));
  ASSERT_TRUE(renamed) << renamed.error().message();
  EXPECT_TRUE(renamed->entry.entry.is_running);  // no end: keeps running
  EXPECT_EQ(renamed->entry.entry.last_heartbeat, at(9, 30));
  EXPECT_EQ(renamed->entry.entry.entry_description, "renamed");

  copy.zg_invoice_ref = "";
  copy.end_time = at(10, 0);
  auto locked = store().stop_entry(copy, at(10, 0));
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().message(), "Invoiced — read-only");

  copy.zg_invoice_ref = "INV-1";
  copy.start_time = at(23, 0);
  copy.end_time = at(1, 0);
  auto stopped = store().stop_entry(copy, at(10, 0));
  ASSERT_TRUE(stopped);
  EXPECT_FALSE(stopped->entry.entry.is_running);
  EXPECT_EQ(stopped->entry.entry.end_time, utc(2025, 3, 8, 1, 0));
  EXPECT_EQ(stopped->entry.entry.duration, 120);
}

TEST_P(StoreEntryWrites, UpdateRunningEntry) {
  add_entry("done", "site", at(8, 0), at(9, 0));
  add_running("r1", "free", at(10, 0));
  const Instant now = at(11, 0);
  RunningEntryUpdate to_site;
  to_site.project_id = "site";
  to_site.description = "  focus \n";
  auto moved = store().update_running_entry("r1", to_site, now);
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_TRUE(moved->entry.entry.billable);  // another project: its default
  EXPECT_EQ(moved->entry.entry.entry_description, "focus");
  EXPECT_EQ(moved->entry.entry.last_heartbeat, now);

  struct Case {
    RunningEntryUpdate update;
    std::string id, message;
  };
  RunningEntryUpdate future;
  future.start_time = at(11, 0, 0, 1'000'000);
  RunningEntryUpdate overlapping;
  overlapping.start_time = at(8, 30);
  RunningEntryUpdate unknown;
  unknown.project_id = "nothing";
  const Case cases[] = {
      {future, "r1", "Start time cannot be in the future"},
      {overlapping, "r1", "Time entry overlaps with existing entries"},
      {unknown, "r1", "Project not found"},
      {RunningEntryUpdate{}, "done", "Validation failed: Time entry is not running"},
  };
  const std::string before = entries_dump();
  for (const auto& c : cases) {
    auto refused = store().update_running_entry(c.id, c.update, now);
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().message(), c.message);
  }
  EXPECT_EQ(entries_dump(), before);
  RunningEntryUpdate exactly_now;
  exactly_now.start_time = now;
  EXPECT_TRUE(store().update_running_entry("r1", exactly_now, now));
}

TEST_P(StoreEntryWrites, SuiteEditKeepsARunningEntryRunning) {
  add_running("r1", "site", at(9, 0));
  SuiteEntryEdit edit;
  edit.project_id = "";
  edit.notes = "from an action";
  auto edited = store().edit_entry_from_suite("r1", edit, at(10, 0));
  ASSERT_TRUE(edited) << edited.error().message();
  EXPECT_TRUE(edited->entry.entry.is_running);
  EXPECT_FALSE(edited->project_named);
  EXPECT_EQ(edited->entry.entry.project_id, "site");
  edit.project_id = "free";
  edit.end = at(9, 45);
  auto moved = store().edit_entry_from_suite("r1", edit, at(10, 0));
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->project_named);
  EXPECT_FALSE(moved->entry.entry.billable);
  EXPECT_FALSE(moved->entry.entry.is_running);
  EXPECT_EQ(moved->entry.entry.duration, 45);
  edit.project_id = "nothing";
  auto missing = store().edit_entry_from_suite("r1", edit, at(10, 0));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Client or project not found");
}

TEST_P(StoreEntryWrites, PhoneEntries) {
  const Instant now = at(12, 0);
  const std::int64_t n = now.unix_seconds();
  add_running("r1", "site", at(11, 0));
  exec("UPDATE project SET is_active = 0 WHERE id = 'free'");

  RemoteEntry remote{"A1", n - 3600, n + 299, "  Call with Bob \n  agenda  ", "site", "Site"};
  auto stored = store().import_remote_entry(remote, now);
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(stored->entry.id, "remote-A1");
  EXPECT_EQ(stored->entry.end_time, now);  // clamped
  EXPECT_EQ(stored->entry.entry_description, "Call with Bob");
  EXPECT_EQ(stored->entry.notes, "agenda");
  EXPECT_EQ(stored->outcome.kind, RemoteImportOutcome::Kind::Assigned);
  EXPECT_TRUE(stored->outcome.overlap);  // the running entry of the project
  EXPECT_EQ(stored->changes.size(), 1u);

  auto again = store().import_remote_entry(remote, now);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->outcome.kind, RemoteImportOutcome::Kind::AlreadyImported);
  EXPECT_TRUE(again->changes.empty());

  RemoteEntry archived{"A2", n - 600, n - 60, "   ", "free", "Free phone"};
  auto unassigned = store().import_remote_entry(archived, now);
  ASSERT_TRUE(unassigned);
  EXPECT_EQ(unassigned->outcome.kind, RemoteImportOutcome::Kind::NeedsProject);
  EXPECT_EQ(unassigned->outcome.project_name, "Free phone");
  EXPECT_EQ(unassigned->entry.entry_description, "Free phone");
  EXPECT_EQ(unassigned->entry.project_id, std::nullopt);

  struct Case {
    RemoteEntry remote;
    std::string message;
  };
  const Case cases[] = {
      {{"B1", n - 60, n + 301, "x", std::nullopt, std::nullopt}, "Start time cannot be in the future"},
      {{"B2", n - 60, n - 60, "x", std::nullopt, std::nullopt}, "End time must be after start time"},
      {{"B3", n - 86401, n, "x", std::nullopt, std::nullopt}, "Time entry duration cannot exceed 24 hours"},
      // Wholly ahead of now: the phone's clock is wrong, not its entry.
      {{"B5", n + 100, n + 250, "x", std::nullopt, std::nullopt}, "Start time cannot be in the future"},
  };
  for (const auto& c : cases) {
    auto refused = store().import_remote_entry(c.remote, now);
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().message(), c.message);
  }
  EXPECT_TRUE(store().import_remote_entry({"B4", n - 86400, n, "", std::nullopt, std::nullopt}, now));
  EXPECT_TRUE(store().import_remote_entry({"B6", n - 3600, n + 200, "", std::nullopt, std::nullopt}, now));
  EXPECT_EQ(*store().get_entry("remote-B5"), std::nullopt);
}

TEST(SplitRemoteDescription, TitleNotesAndFallback) {
  struct Case {
    std::string note;
    std::optional<std::string> fallback;
    std::string title;
    std::optional<std::string> notes;
  };
  const Case cases[] = {
      {"Call\nAgenda", std::nullopt, "Call", "Agenda"},
      {"One line", std::nullopt, "One line", std::nullopt},
      {" \n \n", std::string("  Site "), "Site", std::nullopt},
      {"", std::string("  "), "Zarvo Remote", std::nullopt},
      {"", std::nullopt, "Zarvo Remote", std::nullopt},
      {"Call\r\nAgenda", std::nullopt, "Call", "Agenda"},
      {"Call\rAgenda", std::nullopt, "Call\rAgenda", std::nullopt},
      {"  Call  \n  first\n    second  \n", std::nullopt, "Call", "first\n    second"},
      {"\n\n  \nCall\nAgenda", std::nullopt, "Call", "Agenda"},
      {"Call\n \t\n\t \n", std::nullopt, "Call", std::nullopt},
      {"Call\n\nAgenda", std::nullopt, "Call", "Agenda"},
      {"x", std::string("Site"), "x", std::nullopt},
      {"\u00A0\u00A0", std::string("Site"), "Site", std::nullopt},
      {"\u3000", std::nullopt, "Zarvo Remote", std::nullopt},
      {"\u0085Call\u2028", std::nullopt, "Call", std::nullopt},
      {"", std::string("\u3000Site\nWork "), "Site\nWork", std::nullopt},
  };
  for (const auto& c : cases) {
    auto split = split_remote_description(c.note, c.fallback);
    EXPECT_EQ(split.title, c.title) << c.note;
    EXPECT_EQ(split.notes, c.notes) << c.note;
  }
}

}  // namespace
}  // namespace tavo_storage
