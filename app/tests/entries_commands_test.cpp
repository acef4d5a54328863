// The entry commands through the dispatcher, over a real store in a temporary folder: the
// answers' JSON, the refusals' texts, and that a refused call changes nothing.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>
#include <mutex>

#include "command_dispatch_fixture.hpp"
#include "tavo_app/commands/entries.hpp"
#include "tavo_app/views/entry_rows.hpp"
#include "tavo_app/json/instant_text.hpp"
#include "zarvo_graph/db/schema.hpp"
#include "zarvo_graph/db/store_file.hpp"

namespace tavo_app::testing {
namespace {

using nlohmann::json;

class FakeEntrySync final : public services::suite::SuiteEntrySync {
 public:
  std::optional<std::string> invoice_title_for_ref(std::string_view ref) const override {
    if (titles && ref == "zarvo:ranvo/invoice/i1") return std::string("Invoice 2025-001");
    return std::nullopt;
  }
  tavo_core::Result<void, std::string> align_for_edges(std::string_view entry_id,
                                                       const std::optional<std::string>& engagement) const override {
    std::lock_guard lock(mutex);
    aligned.emplace_back(std::string(entry_id), engagement);
    if (fail) return tavo_core::err(std::string("core store busy"));
    return tavo_core::ok;
  }
  void remove_entries_and_reuplift(const std::vector<std::string>&) const override {}
  bool fail = false;
  std::atomic<bool> titles = true;
  mutable std::mutex mutex;
  mutable std::vector<std::pair<std::string, std::optional<std::string>>> aligned;
};

class AcceptingRegistrar final : public tavo_storage::CatalogSourceRegistrar {
 public:
  zarvo_graph::GraphStatus register_catalog_source(const std::filesystem::path&, const std::filesystem::path&) override {
    return tavo_core::ok;
  }
};

std::string ts(Instant t) { return tavo_core::format_db_timestamp(t); }
std::string text_of(Instant t) { return state::format_state_instant(t); }
Instant instant_of(const json& value) {
  auto parsed = state::parse_state_instant(value.get<std::string>());
  EXPECT_TRUE(parsed) << value;
  return parsed.value_or(Instant());
}

class EntryCommands : public CommandDispatchWith<json, StateShell> {
 protected:
  void SetUp() override {
    CommandDispatchWith::SetUp();
    services::SuiteServices link{dir.path() / "suite", false, nullptr, nullptr};
    link.entries = sync;
    ASSERT_TRUE(state->services().suite->set(std::move(link)));
    site = add_project("Site");
    acme = client_of(site);
  }

  // A finished entry with plain SQL; `project` empty for none (the entry then keeps the client).
  void add_entry(const std::string& id, const std::string& project, Instant start, Instant end,
                 const std::string& description = "work", const std::string& more_columns = "",
                 const std::string& more_values = "") {
    const std::string project_value = project.empty() ? "NULL" : "'" + project + "'";
    exec("INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
         "is_running" + more_columns + ") VALUES ('" + id + "', '" + acme + "', " + project_value + ", '" +
         description + "', '" + ts(start) + "', '" + ts(end) + "', " +
         std::to_string(static_cast<std::int64_t>(tavo_core::seconds_between(start, end) / 60)) + ", 0" +
         more_values + ")");
  }
  std::vector<std::string> ids_of(const json& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.at("id").get<std::string>());
    return ids;
  }
  std::int64_t entry_count() { return query_int("SELECT COUNT(*) FROM time_entry"); }
  json manual(const std::string& description, Instant start, Instant end) {
    return json{{"clientId", acme}, {"projectId", site}, {"description", description},
                {"notes", nullptr}, {"startTime", text_of(start)}, {"endTime", text_of(end)}, {"billable", true}};
  }

  std::shared_ptr<FakeEntrySync> sync = std::make_shared<FakeEntrySync>();
  std::string site;
  std::string acme;
};

TEST_F(EntryCommands, GetEntryAnswersTheRowInItsShape) {
  exec("UPDATE client SET color = '#ff0000', hourly_rate = 120, currency_code = 'CHF' WHERE id = '" + acme + "'");
  add_entry("E1", site, utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 30), "Plan \"it\"", ", notes", ", 'n'");
  const json row = ok("get_entry", {{"entryId", "e1"}});  // any letter case
  const std::vector<std::string> keys = {
      "id", "description", "notes", "clientId", "clientName", "clientColor", "projectId", "projectName",
      "startTime", "endTime", "durationMinutes", "isRunning", "isManual", "billable", "origin", "peluMeetingUuid",
      "invoiceRef", "invoiceTitle", "isInvoiced", "draftInvoiceRef", "earnings", "currencyCode", "isIgnored"};
  std::vector<std::string> got;
  const auto ordered = nlohmann::ordered_json::parse(last_text);
  for (auto it = ordered.begin(); it != ordered.end(); ++it) got.push_back(it.key());
  EXPECT_EQ(got, keys);
  EXPECT_EQ(row.at("id"), "E1");
  EXPECT_EQ(row.at("description"), "Plan \"it\"");
  EXPECT_EQ(row.at("clientName"), "Acme");
  EXPECT_EQ(row.at("clientColor"), "#ff0000");
  EXPECT_EQ(row.at("projectName"), "Site");
  EXPECT_EQ(row.at("durationMinutes"), 90);
  EXPECT_EQ(row.at("origin"), "timer");
  EXPECT_EQ(row.at("currencyCode"), "CHF");
  EXPECT_DOUBLE_EQ(row.at("earnings").get<double>(), 180.0);
  EXPECT_EQ(instant_of(row.at("startTime")), utc(2025, 3, 7, 8, 0));
  EXPECT_EQ(row.at("invoiceTitle"), nullptr);  // no suite container
  EXPECT_EQ(ok("get_entry", {{"entryId", "nothing"}}), nullptr);
  EXPECT_EQ(refused("get_entry", json::object()),
            "invalid args `entryId` for command `get_entry`: command get_entry missing required key entryId");
}

TEST_F(EntryCommands, RowsTellWhereAnEntryCameFrom) {
  struct Case {
    std::string id;
    bool manual;
    bool project;
    std::string origin;
    json meeting;
  };
  const std::string uuid = "0b9c6a52-1f0e-4c1e-9d51-5d3c2b0c7f10";
  const std::vector<Case> cases = {
      {"pelu-" + uuid, false, true, "pelu", uuid},
      {"pelu-", true, false, "import", nullptr},
      {uuid, true, false, "backfill", nullptr},
      {"{" + uuid + "}", true, false, "backfill", nullptr},
      {"urn:uuid:" + uuid, true, false, "backfill", nullptr},
      {"0b9c6a521f0e4c1e9d515d3c2b0c7f10", true, false, "backfill", nullptr},
      {"remote-42", true, false, "import", nullptr},
      {"hand-1", true, true, "manual", nullptr},
      {"timer-1", false, true, "timer", nullptr},
  };
  int hour = 0;
  for (const auto& c : cases) {
    add_entry(c.id, c.project ? site : "", utc(2025, 3, 6, hour, 0), utc(2025, 3, 6, hour, 30), "x", ", is_manual",
              c.manual ? ", 1" : ", 0");
    ++hour;
    const json row = ok("get_entry", {{"entryId", c.id}});
    EXPECT_EQ(row.at("origin"), c.origin) << c.id;
    EXPECT_EQ(row.at("peluMeetingUuid"), c.meeting) << c.id;
  }
}

TEST_F(EntryCommands, MinutesAndEarnings) {
  exec("UPDATE project SET hourly_rate = 60 WHERE id = '" + site + "'");
  clock->set(utc(2025, 3, 7, 12, 0));
  const std::string run = add_running(site, utc(2025, 3, 7, 11, 58, 30));
  exec("INSERT INTO time_entry (id, client_id, project_id, start_time, is_running) VALUES ('future', '" + acme +
       "', '" + site + "', '" + ts(utc(2025, 3, 7, 13, 0)) + "', 1)");
  add_entry("free", site, utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0), "w", ", billable", ", 0");
  add_entry("frozen", site, utc(2025, 3, 7, 9, 0), utc(2025, 3, 7, 10, 0), "w", ", zg_invoice_ref, frozen_earnings",
            ", 'zarvo:ranvo/invoice/i1', 12.5");
  add_entry("unfrozen", site, utc(2025, 3, 7, 10, 0), utc(2025, 3, 7, 11, 0), "w", ", zg_invoice_ref",
            ", 'zarvo:ranvo/invoice/i2'");
  add_entry("blank-ref", site, utc(2025, 3, 7, 6, 0), utc(2025, 3, 7, 7, 0), "w", ", zg_invoice_ref", ", ''");
  exec("UPDATE project SET hourly_rate = 90 WHERE id = '" + site + "'");  // after invoicing

  const json running = ok("get_entry", {{"entryId", run}});
  EXPECT_EQ(running.at("durationMinutes"), 1);
  EXPECT_EQ(running.at("isRunning"), true);
  EXPECT_EQ(ok("get_entry", {{"entryId", "future"}}).at("durationMinutes"), 0);
  EXPECT_EQ(ok("get_entry", {{"entryId", "free"}}).at("earnings"), 0.0);
  const json frozen = ok("get_entry", {{"entryId", "frozen"}});
  EXPECT_EQ(frozen.at("earnings"), 12.5);
  EXPECT_EQ(frozen.at("isInvoiced"), true);
  EXPECT_EQ(frozen.at("draftInvoiceRef"), nullptr);
  EXPECT_DOUBLE_EQ(ok("get_entry", {{"entryId", "unfrozen"}}).at("earnings").get<double>(), 90.0);
  const json blank = ok("get_entry", {{"entryId", "blank-ref"}});
  EXPECT_EQ(blank.at("invoiceRef"), "");
  EXPECT_EQ(blank.at("isInvoiced"), false);
}

TEST_F(EntryCommands, RoundingFallsBackFromProjectToClientToDefaults) {
  exec("UPDATE project SET hourly_rate = 60, rounding_increment_minutes = 0 WHERE id = '" + site + "'");
  exec("UPDATE client SET rounding_increment_minutes = 15, rounding_mode = 'up' WHERE id = '" + acme + "'");
  add_entry("E1", site, utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 8, 1));
  EXPECT_DOUBLE_EQ(ok("get_entry", {{"entryId", "E1"}}).at("earnings").get<double>(), 15.0);  // 15 min at 60/h
  exec("UPDATE time_entry SET client_id = NULL WHERE id = 'E1'");
  // No client of its own: the defaults (increment 1), and the project's rate.
  const json row = ok("get_entry", {{"entryId", "E1"}});
  EXPECT_DOUBLE_EQ(row.at("earnings").get<double>(), 1.0);
  EXPECT_EQ(row.at("clientName"), "Acme");  // shown through the project
}

TEST_F(EntryCommands, SuiteRowsCarryDraftsAndTitlesFromARealCoreStore) {
  const auto container = dir.path() / "suite";
  AcceptingRegistrar registrar;
  ASSERT_TRUE(store().attach_suite_container(container, registrar));
  {
    auto core = zarvo_graph::db::open(container / "core.sqlite", zarvo_graph::db::core_migrations());
    ASSERT_TRUE(core);
    ASSERT_TRUE(core->exec(
        "INSERT INTO edges (id, fromUrn, toUrn, type, createdBy, createdAt) VALUES "
        "('1', 'zarvo:ranvo/invoice/D1', 'zarvo:tavo/timeentry/Draft-1', 'draft_covers', 'ranvo', "
        "'2026-01-01 00:00:00.000'), "
        "('2', 'zarvo:ranvo/invoice/D2', 'zarvo:tavo/timeentry/inv', 'draft_covers', 'ranvo', "
        "'2026-01-01 00:00:00.000'), "
        "('3', 'zarvo:ranvo/invoice/A9', 'zarvo:tavo/timeentry/draft-1', 'draft_covers', 'ranvo', "
        "'2026-01-02 00:00:00.000')"));
  }
  add_entry("Draft-1", site, utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0));
  add_entry("inv", site, utc(2025, 3, 7, 9, 0), utc(2025, 3, 7, 10, 0), "w", ", zg_invoice_ref",
            ", 'zarvo:ranvo/invoice/i1'");
  const json rows = ok("list_entries", {{"period", "thisMonth"}});
  ASSERT_EQ(ids_of(rows), (std::vector<std::string>{"inv", "Draft-1"}));
  EXPECT_EQ(rows[1].at("draftInvoiceRef"), "zarvo:ranvo/invoice/a9");  // the edge stored last
  EXPECT_EQ(rows[0].at("draftInvoiceRef"), nullptr);  // invoiced: no draft shown
  EXPECT_EQ(rows[0].at("invoiceTitle"), "Invoice 2025-001");

  // A sync that knows no title gives none; an unreadable core store gives no drafts.
  sync->titles = false;
  EXPECT_EQ(ok("get_entry", {{"entryId", "inv"}}).at("invoiceTitle"), nullptr);
  write_file(container / "core.sqlite", "not a database");
  EXPECT_EQ(ok("get_entry", {{"entryId", "Draft-1"}}).at("draftInvoiceRef"), nullptr);
  EXPECT_TRUE(services::data::load_invoiced_entry_ids(dir.path() / "nowhere").empty());
}

TEST_F(EntryCommands, PeriodListsKeepTheirBoundsAndOrder) {
  clock->set(utc(2025, 3, 12, 12, 0));
  // March in Berlin: from 2025-02-28 23:00 UTC to 2025-03-31 22:00 UTC.
  add_entry("at-start", site, utc(2025, 2, 28, 23, 0), utc(2025, 2, 28, 23, 30));
  add_entry("before", site, utc(2025, 2, 28, 22, 59), utc(2025, 2, 28, 23, 10));
  add_entry("at-end", site, utc(2025, 3, 31, 22, 0), utc(2025, 3, 31, 22, 30));
  add_entry("same-a", site, utc(2025, 3, 10, 9, 0), utc(2025, 3, 10, 9, 10));
  add_entry("same-b", site, utc(2025, 3, 10, 9, 0), utc(2025, 3, 10, 9, 20));
  const json month = ok("list_entries", {{"period", "thisMonth"}});
  const std::vector<std::string> march = {"same-a", "same-b", "at-start"};
  EXPECT_EQ(ids_of(month), march);
  EXPECT_EQ(ok("list_entries", {{"period", "custom"}}), month);
  // All time keeps the store's own order among equal starts.
  std::vector<std::string> stored;
  const auto all = store().list_entries();
  ASSERT_TRUE(all);
  for (const auto& e : *all) stored.push_back(e.id);
  EXPECT_EQ(ids_of(ok("list_entries", {{"period", "allTime"}})), stored);
  EXPECT_EQ(stored.front(), "at-end");
  EXPECT_EQ(stored.back(), "before");
  EXPECT_EQ(ids_of(ok("get_project_entries", {{"projectId", site}, {"period", "thisMonth"}})).size(), 3u);
  EXPECT_EQ(ok("get_project_entries", {{"projectId", "nothing"}, {"period", "allTime"}}), json::array());
  EXPECT_TRUE(refused("list_entries", {{"period", "today"}}).starts_with("invalid args `period`"));
}

TEST_F(EntryCommands, BucketEntriesLeaveOutEntriesWithoutClient) {
  add_entry("with", site, utc(2025, 3, 5, 8, 0), utc(2025, 3, 5, 9, 0));
  add_entry("without", "", utc(2025, 3, 5, 7, 0), utc(2025, 3, 5, 7, 30));
  exec("UPDATE time_entry SET client_id = NULL WHERE id = 'without'");
  add_entry("next-day", site, utc(2025, 3, 5, 23, 0), utc(2025, 3, 5, 23, 30));  // 00:00 local on the 6th
  const std::string start = text_of(utc(2025, 3, 4, 23, 0));  // local midnight of the 5th
  EXPECT_EQ(ids_of(ok("get_bucket_entries", {{"start", start}, {"granularity", "day"}})),
            std::vector<std::string>{"with"});
  EXPECT_EQ(ids_of(ok("get_bucket_entries", {{"start", start}, {"granularity", "week"}})),
            (std::vector<std::string>{"with", "next-day"}));
}

TEST_F(EntryCommands, SearchMatchesItsOwnWordsOnly) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"pct", "100% done"},     {"under", "a_b"},         {"quote", "it''s done"}, {"dquote", "say \"hi\""},
      {"dash", "x -- y"},       {"semi", "a; DROP TABLE client"},              {"accent", "Café über"},
      {"plain", "abc"},
  };
  int minute = 0;
  for (const auto& [id, description] : entries) {
    add_entry(id, site, utc(2025, 3, 7, 8, minute), utc(2025, 3, 7, 8, minute + 1), description);
    ++minute;
  }
  struct Case {
    std::string query;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"%", {"pct"}},
      {"_", {"under"}},
      {"'", {"quote"}},
      {"\"", {"dquote"}},
      {"--", {"dash"}},
      {";", {"semi"}},
      {"' OR '1'='1", {}},
      {"%' --", {}},
      {"CAFE UBER", {"accent"}},
      {"  abc  ", {"plain"}},
      {"   ", {}},
  };
  for (const auto& c : cases) {
    const json found = ok("search_entries", {{"query", c.query}});
    EXPECT_EQ(ids_of(found.at("entries")), c.ids) << c.query;
    EXPECT_EQ(found.at("truncated"), false) << c.query;
  }
  EXPECT_EQ(entry_count(), static_cast<std::int64_t>(entries.size()));
}

TEST_F(EntryCommands, SearchStopsAtTwoHundred) {
  exec("BEGIN");
  for (int i = 0; i < 201; ++i) {
    add_entry("m" + std::to_string(i), site, *utc(2025, 1, 1, 0, 0).plus_seconds(i * 600LL),
              *utc(2025, 1, 1, 0, 5).plus_seconds(i * 600LL), "match");
  }
  exec("COMMIT");
  json found = ok("search_entries", {{"query", "match"}});
  EXPECT_EQ(found.at("entries").size(), 200u);
  EXPECT_EQ(found.at("truncated"), true);
  EXPECT_EQ(found.at("entries")[0].at("id"), "m200");  // newest first
  exec("DELETE FROM time_entry WHERE id = 'm0'");
  found = ok("search_entries", {{"query", "match"}});
  EXPECT_EQ(found.at("entries").size(), 200u);
  EXPECT_EQ(found.at("truncated"), false);
}

TEST_F(EntryCommands, ManualEntriesAreCheckedAndARefusalChangesNothing) {
  clock->set(utc(2025, 3, 7, 20, 0));
  struct Case {
    std::string name;
    json input;
    std::string text;
  };
  json blank = manual("   ", utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0));
  blank["clientId"] = "nobody";
  json other_client = manual("x", utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0));
  other_client["clientId"] = "nobody";
  const std::vector<Case> cases = {
      {"blank description before the client", blank, "Description is required"},
      {"unknown client", other_client, "Client not found"},
      {"end equals start", manual("x", utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 8, 0)),
       "End time must be after start time"},
      {"a second over a day", manual("x", utc(2025, 3, 5, 8, 0), utc(2025, 3, 6, 8, 0, 1)),
       "Time entry duration cannot exceed 24 hours"},
      {"in the future", manual("x", utc(2025, 3, 7, 21, 0), utc(2025, 3, 7, 22, 0)),
       state->translate_with_args("entry.error.startInFuture")},
  };
  const auto revision = state->data_revision();
  for (const auto& c : cases) {
    EXPECT_EQ(refused("add_manual_entry", {{"input", c.input}}), c.text) << c.name;
  }
  EXPECT_EQ(entry_count(), 0);
  EXPECT_TRUE(webhooks->events.empty());
  EXPECT_EQ(state->data_revision(), revision);

  add_entry("E1", site, utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0));
  EXPECT_EQ(refused("add_manual_entry", {{"input", manual("x", utc(2025, 3, 7, 8, 30), utc(2025, 3, 7, 9, 30))}}),
            state->translate_with_args("entry.error.overlap"));
  EXPECT_EQ(entry_count(), 1);
}

TEST_F(EntryCommands, ManualEntryNotesAndMidnight) {
  clock->set(utc(2025, 3, 7, 20, 0));
  json blank_notes = manual("a", utc(2025, 3, 6, 8, 0), utc(2025, 3, 6, 9, 0));
  blank_notes["notes"] = "   ";
  const std::string first = ok("add_manual_entry", {{"input", blank_notes}}).get<std::string>();
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry WHERE notes IS NULL AND id = '" + first + "'"), 1);

  json padded = manual("b; DROP TABLE client --", utc(2025, 3, 6, 10, 0), utc(2025, 3, 6, 11, 0));
  padded["notes"] = "  it's 100% _x_  ";
  const std::string second = ok("add_manual_entry", {{"input", padded}}).get<std::string>();
  const json row = ok("get_entry", {{"entryId", second}});
  EXPECT_EQ(row.at("notes"), "  it's 100% _x_  ");
  EXPECT_EQ(row.at("description"), "b; DROP TABLE client --");
  EXPECT_EQ(row.at("origin"), "manual");

  // 23:00 to 01:00 local on the clock: the end lands on the next day.
  const std::string night =
      ok("add_manual_entry", {{"input", manual("c", utc(2025, 3, 5, 22, 0), utc(2025, 3, 5, 0, 0))}}).get<std::string>();
  EXPECT_EQ(end_of(night), utc(2025, 3, 6, 0, 0));
  EXPECT_EQ(webhooks->names(), (std::vector<std::string>(3, "time_entry_created")));
}

TEST_F(EntryCommands, DeletingSaysWhyItDidNot) {
  add_entry("inv", site, utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0), "w", ", zg_invoice_ref",
            ", 'zarvo:ranvo/invoice/i1'");
  add_entry("lone", "", utc(2025, 3, 7, 10, 0), utc(2025, 3, 7, 11, 0));
  const auto revision = state->data_revision();
  const std::string locked = refused("delete_entry", {{"entryId", "inv"}, {"unlockInvoiced", false}});
  EXPECT_EQ(locked, state->translate_with_args("entry.invoiced.locked"));
  EXPECT_FALSE(locked.empty());
  EXPECT_EQ(refused("delete_entry", {{"entryId", "gone"}, {"unlockInvoiced", true}}), "Time entry not found");
  EXPECT_EQ(entry_count(), 2);
  EXPECT_EQ(state->data_revision(), revision);
  EXPECT_TRUE(webhooks->events.empty());

  EXPECT_EQ(ok("delete_entry", {{"entryId", "INV"}, {"unlockInvoiced", true}}), nullptr);
  EXPECT_EQ(webhooks->events, (std::vector<std::pair<std::string, std::string>>{{"time_entry_deleted", "inv"}}));
  EXPECT_GT(state->data_revision(), revision);

  ok("set_entry_ignored", {{"entryId", "lone"}, {"ignored", true}});
  ok("delete_entry", {{"entryId", "lone"}, {"unlockInvoiced", false}});
  EXPECT_EQ(entry_count(), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ignored_entry"), 0);
}

TEST_F(EntryCommands, UpdateRunsOnTheRuntimeAndSkipsTheNewEntryChecks) {
  add_entry("a", site, utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0));
  add_entry("b", site, utc(2025, 3, 7, 10, 0), utc(2025, 3, 7, 11, 0), "w", ", zg_invoice_ref", ", 'inv-1'");
  json input{{"clientId", acme}, {"projectId", site}, {"description", "moved"}, {"notes", nullptr},
             {"startTime", text_of(utc(2025, 3, 7, 10, 0))}, {"endTime", text_of(utc(2025, 3, 8, 11, 0))},
             {"billable", true}, {"unlockInvoiced", false}};
  EXPECT_EQ(ok("update_entry", {{"entryId", "a"}, {"input", input}}), nullptr);  // onto b, and 25 hours
  EXPECT_EQ(end_of("a"), utc(2025, 3, 8, 11, 0));
  EXPECT_EQ(webhooks->names().size(), 1u);
  EXPECT_EQ(refused("update_entry", {{"entryId", "b"}, {"input", input}}),
            state->translate_with_args("entry.invoiced.locked"));
  input["unlockInvoiced"] = true;
  EXPECT_EQ(ok("update_entry", {{"entryId", "b"}, {"input", input}}), nullptr);
}

TEST_F(EntryCommands, AssignTakesTheProjectDefaultAndSurvivesTheSuiteEdges) {
  const std::string free = add_project("Free");
  exec("UPDATE project SET billable_default = 0, zg_engagement_id = 'ENG-7' WHERE id = '" + free + "'");
  const auto container = dir.path() / "suite";
  AcceptingRegistrar registrar;
  ASSERT_TRUE(store().attach_suite_container(container, registrar));
  add_entry("lone", "", utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0), "w", ", billable", ", 1");
  ok("set_entry_ignored", {{"entryId", "lone"}, {"ignored", true}});
  EXPECT_EQ(ok("list_ignored_entries").size(), 1u);

  sync->fail = true;  // the suite store cannot follow: the assignment stands
  EXPECT_EQ(ok("assign_entry", {{"entryId", "LONE"}, {"projectId", free}}), nullptr);
  const json row = ok("get_entry", {{"entryId", "lone"}});
  EXPECT_EQ(row.at("projectId"), free);
  EXPECT_EQ(row.at("billable"), false);
  EXPECT_EQ(row.at("isIgnored"), false);
  EXPECT_EQ(ok("list_ignored_entries"), json::array());
  ASSERT_EQ(sync->aligned.size(), 1u);
  EXPECT_EQ(sync->aligned[0], (std::pair<std::string, std::optional<std::string>>{"lone", "ENG-7"}));
  EXPECT_EQ(webhooks->names(), std::vector<std::string>{"time_entry_created"});
  EXPECT_EQ(refused("assign_entry", {{"entryId", "lone"}, {"projectId", "nothing"}}), "Client or project not found");
}

TEST_F(EntryCommands, IgnoringEntries) {
  add_entry("with-project", site, utc(2025, 3, 7, 8, 0), utc(2025, 3, 7, 9, 0));
  add_entry("lone", "", utc(2025, 3, 7, 10, 0), utc(2025, 3, 7, 11, 0));
  EXPECT_EQ(refused("set_entry_ignored", {{"entryId", "with-project"}, {"ignored", true}}),
            "Validation failed: Only entries without a project can be ignored");
  EXPECT_EQ(refused("set_entry_ignored", {{"entryId", "gone"}, {"ignored", true}}), "Time entry not found");
  const auto revision = state->data_revision();
  ok("set_entry_ignored", {{"entryId", "LONE"}, {"ignored", false}});  // not ignored: nothing happens
  EXPECT_EQ(state->data_revision(), revision);
  ok("set_entry_ignored", {{"entryId", "LONE"}, {"ignored", true}});
  EXPECT_EQ(state->data_revision(), revision + 1);
  ok("set_entry_ignored", {{"entryId", "lone"}, {"ignored", true}});
  EXPECT_EQ(state->data_revision(), revision + 1);
  const json listed = ok("list_ignored_entries");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].at("id"), "lone");
  EXPECT_EQ(listed[0].at("origin"), "timer");
  EXPECT_EQ(ok("get_entry", {{"entryId", "lone"}}).at("isIgnored"), true);
}

TEST_F(EntryCommands, SavedFilters) {
  struct Case {
    std::string name;
    std::string chip;
    std::string text;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"chip", "All", "unknown filter chip All"},
      {"pelu", "pelu", ""},
      {std::string(100, 'n'), "open", ""},
      {std::string(101, 'n'), "open", "Filter name is too long (maximum 100 characters)"},
      {"   ", "all", "Filter name is required"},
      {"x", "all' OR 1=1 --", "unknown filter chip all' OR 1=1 --"},
  };
  for (const auto& c : cases) {
    const json input{{"name", c.name}, {"chip", c.chip}, {"query", ""}, {"clientId", nullptr}, {"period", "thisWeek"}};
    if (c.text.empty()) {
      EXPECT_EQ(ok("save_filter", {{"input", input}}).at("name"), c.name);
    } else {
      const auto before = query_int("SELECT COUNT(*) FROM saved_filter");
      EXPECT_EQ(refused("save_filter", {{"input", input}}), c.text) << c.name;
      EXPECT_EQ(query_int("SELECT COUNT(*) FROM saved_filter"), before);
    }
  }
  const json week = ok("save_filter", {{"input", {{"name", "week"}, {"chip", "open"}, {"query", "it's 100%_; --"},
                                                  {"clientId", acme}, {"period", "lastWeek"}}}});
  EXPECT_EQ(week.at("query"), "it's 100%_; --");
  const json again = ok("save_filter", {{"input", {{"name", "Week "}, {"chip", "all"}, {"query", ""},
                                                   {"clientId", ""}, {"period", "allTime"}}}});
  EXPECT_EQ(again.at("id"), week.at("id"));
  EXPECT_EQ(again.at("name"), "Week");
  EXPECT_EQ(again.at("clientId"), nullptr);
  EXPECT_EQ(again.at("period"), "allTime");

  exec("INSERT INTO saved_filter (id, name, chip, query, period) VALUES ('odd', 'Archived', 'archived', '', 'today')");
  const json listed = ok("list_saved_filters");
  std::vector<std::string> names;
  for (const auto& f : listed) names.push_back(f.at("name"));
  EXPECT_EQ(names, (std::vector<std::string>{"Archived", std::string(100, 'n'), "pelu", "Week"}));
  EXPECT_EQ(listed[0].at("chip"), "all");
  EXPECT_EQ(listed[0].at("period"), "thisMonth");

  EXPECT_EQ(ok("delete_saved_filter", {{"filterId", "odd"}}), nullptr);
  EXPECT_EQ(ok("delete_saved_filter", {{"filterId", "odd"}}), nullptr);
  EXPECT_EQ(ok("list_saved_filters").size(), 3u);
}

TEST_F(EntryCommands, DayTimelineOffsetsAndRunningEntries) {
  clock->set(utc(2025, 3, 7, 12, 0));
  const std::string running = add_running(site, utc(2025, 3, 6, 20, 0));
  json today = ok("get_day_timeline", {{"dayOffset", 3}});
  EXPECT_EQ(today.at("dayOffset"), 0);
  EXPECT_EQ(today.at("isToday"), true);
  EXPECT_EQ(instant_of(today.at("dayStart")), utc(2025, 3, 6, 23, 0));
  ASSERT_EQ(today.at("blocks").size(), 1u);
  EXPECT_EQ(today.at("blocks")[0].at("entryId"), running);
  EXPECT_EQ(today.at("blocks")[0].at("projectName"), "Site");
  EXPECT_EQ(today.at("blocks")[0].at("clientName"), "Acme");

  json oldest = ok("get_day_timeline", {{"dayOffset", -40000}});
  EXPECT_EQ(oldest.at("dayOffset"), -36500);
  EXPECT_EQ(oldest.at("isToday"), false);
  EXPECT_TRUE(refused("get_day_timeline", {{"dayOffset", "x"}}).starts_with("invalid args `dayOffset`"));
}

TEST_F(EntryCommands, DayTimelineEndsAtTheNextLocalMidnight) {
  struct Case {
    std::string name;
    Instant now;
    Instant start;
    Instant end;
  };
  const std::vector<Case> cases = {
      {"spring forward: 23 hours", utc(2025, 3, 30, 12, 0), utc(2025, 3, 29, 23, 0), utc(2025, 3, 30, 22, 0)},
      {"fall back: 25 hours", utc(2025, 10, 26, 12, 0), utc(2025, 10, 25, 22, 0), utc(2025, 10, 26, 23, 0)},
      {"plain day", utc(2025, 3, 7, 12, 0), utc(2025, 3, 6, 23, 0), utc(2025, 3, 7, 23, 0)},
  };
  for (const auto& c : cases) {
    clock->set(c.now);
    // An entry on the next local day must not show.
    add_entry("next-" + c.name, site, c.end, *c.end.plus_seconds(1800));
    add_entry("last-" + c.name, site, *c.end.plus_seconds(-1800), c.end);
    const json day = ok("get_day_timeline", {{"dayOffset", 0}});
    EXPECT_EQ(instant_of(day.at("dayStart")), c.start) << c.name;
    EXPECT_EQ(instant_of(day.at("dayEnd")), c.end) << c.name;
    std::vector<std::string> ids;
    for (const auto& b : day.at("blocks")) ids.push_back(b.at("entryId"));
    EXPECT_EQ(ids, std::vector<std::string>{"last-" + c.name}) << c.name;
    EXPECT_LE(instant_of(day.at("window").at("end")), c.end) << c.name;
  }
}

TEST_F(EntryCommands, BackfillProposals) {
  clock->set(utc(2025, 3, 7, 12, 0));
  const Instant from = utc(2025, 3, 7, 9, 0);
  const Instant to = utc(2025, 3, 7, 9, 10);
  json proposal = ok("prepare_backfill", {{"start", text_of(to)}, {"end", text_of(from)}});
  EXPECT_EQ(instant_of(proposal.at("start")), from);
  EXPECT_EQ(instant_of(proposal.at("end")), to);
  EXPECT_EQ(proposal.at("description"), state->translate_with_args("timeline.backfill.suggestion"));
  EXPECT_EQ(proposal.at("suggestedProjectId"), nullptr);

  for (int m = 0; m < 6; ++m) {
    ASSERT_TRUE(store().insert_activity_sample("org.editor", "Editor", std::nullopt, *from.plus_seconds(m * 60)));
  }
  ASSERT_TRUE(store().insert_activity_sample("org.term", "Terminal", std::nullopt, *from.plus_seconds(7 * 60)));
  EXPECT_EQ(ok("prepare_backfill", {{"start", text_of(from)}, {"end", text_of(to)}}).at("description"),
            "Editor \xC2\xB7 Terminal");
  ASSERT_TRUE(store().insert_activity_sample("org.editor", "Editor", "notes.txt", *from.plus_seconds(8 * 60)));
  EXPECT_EQ(ok("prepare_backfill", {{"start", text_of(from)}, {"end", text_of(to)}}).at("description"), "notes.txt");

  state->update_runtime([&](state::PersistedRuntime& r) { r.app_project_associations["org.editor"][site] = 3; });
  proposal = ok("prepare_backfill", {{"start", text_of(from)}, {"end", text_of(to)}});
  EXPECT_EQ(proposal.at("suggestedProjectId"), site);
  EXPECT_EQ(proposal.at("suggestedClientId"), acme);

  set_settings([](settings::AppSettings& s) { s.nudge.learn_app_projects = false; });
  EXPECT_EQ(ok("prepare_backfill", {{"start", text_of(from)}, {"end", text_of(to)}}).at("suggestedProjectId"), nullptr);
  set_settings([](settings::AppSettings& s) { s.nudge.learn_app_projects = true; });
  exec("UPDATE project SET is_active = 0 WHERE id = '" + site + "'");
  proposal = ok("prepare_backfill", {{"start", text_of(from)}, {"end", text_of(to)}});
  EXPECT_EQ(proposal.at("suggestedProjectId"), nullptr);
  EXPECT_EQ(proposal.at("suggestedClientId"), nullptr);
}

}  // namespace
}  // namespace tavo_app::testing
