#include <fmt/format.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/inputs.hpp"
#include "ops/checks.hpp"
#include "ops/rows.hpp"
#include "rows.hpp"
#include "test_support.hpp"

namespace tavo_storage {
namespace {

namespace sqlite = zarvo_graph::sqlite;
using tavo_core::Instant;

using testing::at;

// Collects the text of every statement the connection runs.
class StatementLog {
 public:
  explicit StatementLog(sqlite::Connection& c) : c_(c) {
    sqlite3_trace_v2(c_.raw(), SQLITE_TRACE_STMT, &StatementLog::on_statement, this);
  }
  ~StatementLog() { sqlite3_trace_v2(c_.raw(), 0, nullptr, nullptr); }
  std::size_t count_containing(std::string_view text) const {
    return std::count_if(sql_.begin(), sql_.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
  }
  std::vector<std::string> sql_;

 private:
  static int on_statement(unsigned, void* self, void* stmt, void*) {
    static_cast<StatementLog*>(self)->sql_.emplace_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
    return 0;
  }
  sqlite::Connection& c_;
};

class RowsTest : public testing::StoreFixture {
 protected:
  template <class F>
  auto with_connection(F&& f) {
    auto connection = store().lock_connection();
    return f(*connection);
  }
  // Every entry in id order, or the first read failure.
  StoreResult<std::vector<tavo_core::TimeEntry>> list_entries() {
    return with_connection([](sqlite::Connection& c) -> StoreResult<std::vector<tavo_core::TimeEntry>> {
      auto stmt = c.prepare(fmt::format("SELECT {} FROM time_entry ORDER BY id", rows::ENTRY_COLUMNS));
      std::vector<tavo_core::TimeEntry> entries;
      for (;;) {
        auto more = stmt->step();
        if (!more) return tavo_core::err(StoreError(more.error()));
        if (!*more) return entries;
        auto entry = rows::map_entry_row(*stmt);
        if (!entry) return tavo_core::err(StoreError(entry.error()));
        entries.push_back(std::move(*entry));
      }
    });
  }
  tavo_core::TimeEntry entry(std::string_view id) {
    return with_connection([&](sqlite::Connection& c) {
      auto e = ops::get_entry(c, id);
      EXPECT_TRUE(e.has_value() && e->has_value()) << id;
      return e && *e ? **e : tavo_core::TimeEntry{};
    });
  }
  void write(const tavo_core::TimeEntry& e) {
    auto status = with_connection([&](sqlite::Connection& c) { return ops::write_entry(c, e); });
    ASSERT_TRUE(status.has_value()) << status.error().message();
  }
};

TEST_F(RowsTest, LookupsCompareIdsAsTheirColumnsDo) {
  exec("INSERT INTO client (id, name) VALUES ('abc', 'A')");
  exec("INSERT INTO time_entry (id) VALUES ('abc')");
  exec("INSERT INTO webhook_config (id) VALUES ('hook')");
  with_connection([](sqlite::Connection& c) {
    EXPECT_EQ((*ops::get_entry(c, "ABC"))->id, "abc");
    EXPECT_EQ((*ops::get_client(c, "aBc"))->name, std::optional<std::string>("A"));
    EXPECT_FALSE(ops::get_webhook(c, "HOOK")->has_value());
    EXPECT_FALSE(ops::get_project(c, "abc")->has_value());
    EXPECT_EQ(ops::require_client(c, "zzz").error().message(), "Client not found");
    EXPECT_EQ(ops::require_project(c, "zzz").error().message(), "Project not found");
  });
}

TEST_F(RowsTest, TimeStampsReadLeniently) {
  exec("INSERT INTO time_entry (id, start_time, end_time, last_heartbeat) VALUES "
       "('e', '2025-03-07T14:05:09', ' 2025-03-07 15:00:00.5 ', NULL)");
  tavo_core::TimeEntry e = entry("e");
  EXPECT_EQ(e.start_time, at(14, 5, 9));
  EXPECT_EQ(e.end_time, at(15, 0, 0, 500'000'000));
  EXPECT_FALSE(e.last_heartbeat);
  EXPECT_TRUE(e.kept.empty());
  write(e);
  EXPECT_EQ(query_text("SELECT start_time FROM time_entry"), "2025-03-07 14:05:09.000");
  EXPECT_EQ(query_text("SELECT end_time FROM time_entry"), "2025-03-07 15:00:00.500");
  EXPECT_EQ(query_text("SELECT last_heartbeat FROM time_entry"), "<null>");
}

// A time stamp that is not text, or text that is not UTF-8, fails the row as any other text
// column does.
TEST_F(RowsTest, TimeStampsOfAnotherStorageClassFailTheRow) {
  struct Case {
    std::string value;
    std::string message_part;
  };
  const Case cases[] = {
      {"X'00ff'", "Invalid column type"},
      {"42", "Invalid column type"},
      {"CAST(X'ff' AS TEXT)", "Invalid UTF-8 text at index: 5, name: start_time"},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM time_entry");
    exec("INSERT INTO time_entry (id, start_time) VALUES ('e', " + c.value + ")");
    with_connection([&](sqlite::Connection& db) {
      auto read = ops::get_entry(db, "e");
      ASSERT_FALSE(read.has_value()) << c.value;
      EXPECT_NE(read.error().message().find(c.message_part), std::string::npos) << c.value << ": " << read.error().message();
      EXPECT_NE(read.error().message().find("start_time"), std::string::npos) << c.value;
    });
  }
}

// Reading a record and saving it again never loses what was stored, even where a field could
// not be read.
TEST_F(RowsTest, UnreadableValuesAreWrittenBackUnchanged) {
  exec("INSERT INTO client (id, rounding_mode, created_at, updated_at) VALUES ('c', 'Up', 'yesterday', '2025-03-07 10:00:00.000')");
  exec("INSERT INTO project (id, client_id, budget_type, budget_period, created_at) VALUES "
       "('p', 'c', 'Hours', '', '31.12.2024')");
  exec("INSERT INTO time_entry (id, start_time, end_time, duration, last_heartbeat, is_running) VALUES "
       "('e', 'soon', '2025-02-30 10:00:00', 3000000000, 'x', 1)");
  exec("INSERT INTO webhook_config (id, created_at) VALUES ('w', 'never')");
  exec("INSERT INTO webhook_delivery (id, status, next_retry_at) VALUES ('d', 'Paused', '-')");

  with_connection([](sqlite::Connection& c) {
    auto client = **ops::get_client(c, "c");
    EXPECT_FALSE(client.created_at);
    EXPECT_FALSE(tavo_core::rounding_mode_of(client.rounding_mode));
    EXPECT_TRUE(ops::write_client(c, client).has_value());

    auto project = **ops::get_project(c, "p");
    EXPECT_FALSE(tavo_core::budget_type_of(project.budget_type));
    EXPECT_FALSE(tavo_core::budget_period_of(project.budget_period));
    EXPECT_TRUE(ops::write_project(c, project).has_value());

    auto webhook = **ops::get_webhook(c, "w");
    EXPECT_TRUE(ops::write_webhook(c, webhook).has_value());
    auto stmt = c.prepare(fmt::format("SELECT {} FROM webhook_delivery", rows::DELIVERY_COLUMNS));
    ASSERT_TRUE(*stmt->step());
    tavo_core::WebhookDelivery delivery = *rows::map_delivery_row(*stmt);
    (void)stmt->reset();
    EXPECT_FALSE(delivery.next_retry_at);
    EXPECT_FALSE(tavo_core::delivery_status_of(delivery.status));
    EXPECT_TRUE(ops::write_webhook_delivery(c, delivery).has_value());
  });
  tavo_core::TimeEntry e = entry("e");
  EXPECT_FALSE(e.start_time);
  EXPECT_FALSE(e.end_time);
  EXPECT_FALSE(e.duration);
  write(e);

  EXPECT_EQ(query_text("SELECT rounding_mode || '|' || created_at || '|' || updated_at FROM client"),
            "Up|yesterday|2025-03-07 10:00:00.000");
  EXPECT_EQ(query_text("SELECT budget_type || '|' || budget_period || '|' || created_at FROM project"), "Hours||31.12.2024");
  EXPECT_EQ(query_text("SELECT start_time || '|' || end_time || '|' || duration || '|' || last_heartbeat FROM time_entry"),
            "soon|2025-02-30 10:00:00|3000000000|x");
  EXPECT_EQ(query_text("SELECT created_at FROM webhook_config"), "never");
  EXPECT_EQ(query_text("SELECT status || '|' || next_retry_at FROM webhook_delivery"), "Paused|-");

  // A value the caller sets wins over the kept text.
  e.start_time = at(9, 0);
  e.duration = 5;
  write(e);
  EXPECT_EQ(query_text("SELECT start_time || '|' || duration FROM time_entry"), "2025-03-07 09:00:00.000|5");
}

// A write that clears a field drops its kept text too: a resumed entry has no end at all, so
// the overlap rules see it as running.
TEST_F(RowsTest, ClearingAFieldDropsItsUnreadableText) {
  exec("INSERT INTO client (id, name) VALUES ('c', 'Acme')");
  exec("INSERT INTO project (id, client_id, name) VALUES ('p', 'c', 'Site')");
  exec("INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time) VALUES "
       "('e', 'c', 'p', 'Work', '2025-03-07 09:00:00.000', 'later')");
  auto resumed = store().resume_entry("e", at(10, 0));
  ASSERT_TRUE(resumed.has_value()) << resumed.error().message();
  EXPECT_EQ(query_text("SELECT end_time FROM time_entry"), "<null>");
  EXPECT_EQ(query_text("SELECT is_running FROM time_entry"), "1");
  with_connection([](sqlite::Connection& c) {
    EXPECT_TRUE(ops::count_overlapping(c, "p", at(8, 0), at(9, 30)).has_value());
  });
}

TEST_F(RowsTest, ADurationBeyond32BitsReadsAsAbsentForThatRowOnly) {
  exec("INSERT INTO time_entry (id, start_time, duration, is_running) VALUES "
       "('a', '2025-03-07 08:00:00.000', 3000000000, 1), ('b', '2025-03-07 09:00:00.000', 15, 1)");
  tavo_core::log::Capture log;
  auto listed = list_entries();
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  const auto& entries = *listed;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_FALSE(entries[0].duration);
  EXPECT_EQ(entries[1].duration, 15);
  EXPECT_TRUE(log.contains(tavo_core::log::Level::warn, "tavo_storage::rows", "time entry a has a duration of 3000000000"));
}

TEST_F(RowsTest, ValuesOfTheWrongKindFailTheWholeQuery) {
  struct Case {
    std::string insert;
  };
  const std::vector<Case> cases = {
      {"INSERT INTO time_entry (id, is_running, start_time) VALUES ('x', 1, 20250307)"},
      {"INSERT INTO time_entry (id, is_running, billable) VALUES ('x', 1, 'yes')"},
      {"INSERT INTO time_entry (id, is_running, duration) VALUES ('x', 1, 1.5)"},
      {"INSERT INTO time_entry (id, is_running, notes) VALUES ('x', 1, x'41')"},
      {"INSERT INTO time_entry (id, is_running, notes) VALUES ('x', 1, CAST(x'ff' AS TEXT))"},
      {"INSERT INTO time_entry (id, is_running, frozen_earnings) VALUES ('x', 1, 'a lot')"},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM time_entry");
    exec("INSERT INTO time_entry (id, is_running) VALUES ('good', 1)");
    exec(c.insert);
    auto entries = list_entries();
    ASSERT_FALSE(entries.has_value()) << c.insert;
    EXPECT_EQ(entries.error().kind(), StoreError::Kind::Sqlite);
    EXPECT_EQ(entries.error().sqlite_error()->code, SQLITE_MISMATCH) << entries.error().message();
  }
}

TEST_F(RowsTest, AmountsAcceptWholeNumbersAndOptionalsAcceptNull) {
  exec("INSERT INTO client (id, hourly_rate) VALUES ('c', 90)");
  exec("INSERT INTO webhook_config (id) VALUES ('w')");
  exec("INSERT INTO webhook_delivery (id, webhook_id, response_code) VALUES ('d', 'w', NULL)");
  exec("INSERT INTO activity_sample (app_name, timestamp, window_title) VALUES ('Editor', '2025-03-07 09:00:00.000', 'main.cpp')");
  exec("INSERT INTO saved_filter (id, name) VALUES ('f', 'Week')");
  with_connection([](sqlite::Connection& c) {
    EXPECT_EQ((*ops::get_client(c, "c"))->hourly_rate, 90.0);
    auto d = c.prepare(fmt::format("SELECT {} FROM webhook_delivery", rows::DELIVERY_COLUMNS));
    ASSERT_TRUE(*d->step());
    auto delivery = rows::map_delivery_row(*d);
    ASSERT_TRUE(delivery.has_value());
    EXPECT_FALSE(delivery->response_code);
    EXPECT_EQ(delivery->webhook_id, std::optional<std::string>("w"));

    auto s = c.prepare(fmt::format("SELECT {} FROM activity_sample", rows::ACTIVITY_SAMPLE_COLUMNS));
    ASSERT_TRUE(*s->step());
    auto sample = rows::map_activity_sample_row(*s);
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->id, 1);
    EXPECT_EQ(sample->timestamp, at(9, 0));
    EXPECT_EQ(sample->window_title, std::optional<std::string>("main.cpp"));

    auto f = c.prepare(fmt::format("SELECT {} FROM saved_filter", rows::SAVED_FILTER_COLUMNS));
    ASSERT_TRUE(*f->step());
    auto filter = saved_filters::map_saved_filter_row(*f);
    ASSERT_TRUE(filter.has_value());
    EXPECT_EQ(filter->chip, "all");
    EXPECT_EQ(filter->query, "");
    EXPECT_EQ(filter->period, "thisMonth");

    auto t = c.prepare("SELECT 5");
    ASSERT_TRUE(*t->step());
    EXPECT_FALSE(rows::read_timestamp_column(*t, 0).has_value());
  });
}

TEST_F(RowsTest, TheInternalClientIsNeverBilledInTheStore) {
  exec("INSERT INTO client (id) VALUES ('TAVO-INTERNAL'), ('c')");
  tavo_core::TimeEntry internal;
  internal.id = "i";
  internal.client_id = "tavo-internal";
  internal.billable = true;
  write(internal);
  EXPECT_TRUE(internal.billable);
  tavo_core::TimeEntry loose;
  loose.id = "l";
  loose.billable = true;
  write(loose);
  EXPECT_EQ(query_text("SELECT group_concat(id || billable, ',') FROM (SELECT * FROM time_entry ORDER BY id)"), "i0,l1");

  with_connection([](sqlite::Connection& c) {
    tavo_core::Project p;
    p.id = "p";
    p.client_id = "Tavo-Internal";
    EXPECT_TRUE(ops::write_project(c, p).has_value());
    p.id = "q";
    p.client_id = "c";
    EXPECT_TRUE(ops::write_project(c, p).has_value());
    p.id = "r";
    p.client_id = "";
    EXPECT_TRUE(ops::write_project(c, p).has_value());
  });
  EXPECT_EQ(query_text("SELECT group_concat(id || billable_default || coalesce(client_id, '-'), ',') FROM "
                       "(SELECT * FROM project ORDER BY id)"),
            "p0Tavo-Internal,q1c,r1-");
}

TEST_F(RowsTest, WritersUpsertEveryColumnWithNumberedParameters) {
  store();
  auto connection = store().lock_connection();
  StatementLog log(*connection);
  tavo_core::Client c;
  c.id = "c";
  c.name = "Acme";
  c.created_at = at(8, 0);
  ASSERT_TRUE(ops::write_client(*connection, c).has_value());
  c.name = "Acme GmbH";
  c.created_at = std::nullopt;
  ASSERT_TRUE(ops::write_client(*connection, c).has_value());
  ASSERT_FALSE(log.sql_.empty());
  EXPECT_TRUE(log.sql_[0].starts_with(
      "INSERT INTO client (id, name, color, currency_code, hourly_rate, is_active, zg_org_id, rounding_increment_minutes, "
      "rounding_mode, created_at, updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)\n"
      "ON CONFLICT(id) DO UPDATE SET name=excluded.name, color=excluded.color,"))
      << log.sql_[0];
  EXPECT_TRUE(log.sql_[0].ends_with("updated_at=excluded.updated_at")) << log.sql_[0];
  // The update overwrites the creation time too.
  EXPECT_EQ(*connection->query_text("SELECT name || coalesce(created_at, '-') FROM client"),
            std::optional<std::string>("Acme GmbH-"));
}

TEST_F(RowsTest, AFailedWriteChangesNothing) {
  tavo_core::TimeEntry e;
  e.id = "e";
  e.project_id = "missing";
  auto status = with_connection([&](sqlite::Connection& c) { return ops::write_entry(c, e); });
  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(status.error().sqlite_error()->is_constraint());
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 0);
}

TEST_F(RowsTest, AWebhookSecretNeverReachesTheTable) {
  tavo_core::WebhookConfig w;
  w.id = "w";
  w.secret = "s3cret";
  with_connection([&](sqlite::Connection& c) {
    EXPECT_TRUE(ops::write_webhook(c, w).has_value());
    EXPECT_FALSE((*ops::get_webhook(c, "w"))->secret);
  });
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM webhook_config WHERE name IS NULL AND events IS NULL AND url IS NULL"), 1);
}

TEST_F(RowsTest, RelationsAreReadOncePerIdAndMayBeMissing) {
  exec("INSERT INTO client (id) VALUES ('c')");
  exec("INSERT INTO project (id, client_id) VALUES ('p', 'c')");
  std::vector<tavo_core::TimeEntry> entries(4);
  for (std::size_t i = 0; i < 3; ++i) {
    entries[i].id = "e" + std::to_string(i);
    entries[i].client_id = i == 1 ? "C" : "c";
    entries[i].project_id = i == 2 ? "P" : "p";
  }
  entries[3].id = "orphan";
  entries[3].project_id = "gone";
  auto connection = store().lock_connection();
  StatementLog log(*connection);
  auto related = ops::entries_with_relations(*connection, entries);
  ASSERT_TRUE(related.has_value());
  ASSERT_EQ(related->size(), 4u);
  EXPECT_EQ(log.count_containing("FROM project"), 2u);  // p once, gone once
  EXPECT_EQ(log.count_containing("FROM client"), 1u);
  EXPECT_EQ((*related)[2].project->id, "p");
  EXPECT_EQ((*related)[1].client->id, "c");
  EXPECT_FALSE((*related)[3].project);
  EXPECT_FALSE((*related)[3].client);

  auto one = ops::entry_with_relations(*connection, entries[0]);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->client->id, "c");
  EXPECT_EQ(one->project->id, "p");
}

TEST(ProjectInputTest, ApplyInput) {
  struct Case {
    ProjectInput input;
    std::optional<std::string> description, mode, budget_type, budget_period;
    double rate, amount;
  };
  ProjectInput base;
  base.name = "Site";
  base.project_description = "";
  base.rounding_increment_minutes = 1;
  base.rounding_mode = tavo_core::RoundingMode::up;
  base.budget_amount = 50;
  ProjectInput full = base;
  full.project_description = "Relaunch";
  full.hourly_rate = 80;
  full.rounding_increment_minutes = 15;
  full.budget_type = tavo_core::BudgetType::money;
  full.budget_period = tavo_core::BudgetPeriod::monthly;
  const std::vector<Case> cases = {
      {base, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0},
      {full, "Relaunch", "up", "money", "monthly", 80, 50},
  };
  for (const auto& c : cases) {
    tavo_core::Project p;
    p.id = "keep";
    p.client_id = "client";
    p.budget_type = "hours";
    apply_input(c.input, p);
    EXPECT_EQ(p.id, "keep");
    EXPECT_EQ(p.client_id, "client");
    EXPECT_EQ(p.name, std::optional<std::string>("Site"));
    EXPECT_EQ(p.project_description, c.description);
    EXPECT_EQ(p.rounding_mode, c.mode);
    EXPECT_EQ(p.budget_type, c.budget_type);
    EXPECT_EQ(p.budget_period, c.budget_period);
    EXPECT_EQ(p.hourly_rate, c.rate);
    EXPECT_EQ(p.budget_amount, c.amount);
  }
}

TEST(RecordIdTest, NewIdsAreLowerCaseVersion4Uuids) {
  const std::string a = new_record_id();
  const std::string b = new_record_id();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  EXPECT_EQ(a[14], '4');
  EXPECT_EQ(a[8], '-');
  EXPECT_EQ(a.find_first_of("ABCDEF"), std::string::npos);
}

}  // namespace
}  // namespace tavo_storage

namespace tavo_storage {
namespace {

class CatalogReadTest : public testing::StoreFixture {};

TEST_F(CatalogReadTest, ListsAreInNameByteOrder) {
  exec("INSERT INTO client (id, name) VALUES ('1', 'gamma'), ('2', 'Beta'), ('3', 'alpha')");
  auto clients = store().list_clients();
  ASSERT_TRUE(clients.has_value());
  std::string names;
  for (const auto& c : *clients) names += *c.name + " ";
  EXPECT_EQ(names, "Beta alpha gamma ");
}

TEST_F(CatalogReadTest, PhoneCatalogKeepsActiveRowsAndCapsItsTime) {
  auto empty = store().clients_and_projects(at(12, 0));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->updated_at_seconds, 0);

  exec("INSERT INTO client (id, name, is_active, updated_at) VALUES "
       "('c', 'Acme', 1, '2025-03-07 09:00:00.900'), ('old', 'Old', 0, '2025-03-07 11:00:00.000')");
  exec("INSERT INTO project (id, client_id, name, is_active, created_at) VALUES "
       "('p', 'c', 'Site', 1, '2025-03-07 10:00:00.000'), ('q', 'C', 'Case differs', 1, NULL), "
       "('r', 'c', 'Archived', 0, NULL), ('s', 'old', 'Of archived client', 1, NULL)");
  auto input = store().clients_and_projects(at(12, 0));
  ASSERT_TRUE(input.has_value()) << input.error().message();
  ASSERT_EQ(input->clients.size(), 1u);
  EXPECT_EQ(input->clients[0].id, "c");
  ASSERT_EQ(input->projects.size(), 1u);
  EXPECT_EQ(input->projects[0].first.id, "p");
  EXPECT_EQ(input->projects[0].second.id, "c");
  EXPECT_EQ(input->updated_at_seconds, at(11, 0).unix_seconds());

  auto capped = store().clients_and_projects(at(10, 30, 30));
  EXPECT_EQ(capped->updated_at_seconds, at(10, 30, 30).unix_seconds());
}

}  // namespace
}  // namespace tavo_storage
