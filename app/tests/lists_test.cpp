#include "tavo_app/snapshot/lists.hpp"

#include <gtest/gtest.h>

#include "tavo_app/services/webhooks_ipc.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/time.hpp"

namespace tavo_app::testing {
namespace {

namespace lists = orchestrator::lists;
using tavo_core::Instant;
using tavo_core::calc::calendar::LocalDateTime;
using tavo_core::calc::earnings::EarningsContext;
using tavo_core::calc::earnings::LiveTotal;
using tavo_core::calc::earnings::RunningPart;


const Instant kNow = tavo_testing::utc(2025, 3, 7, 12, 0);

tavo_core::Client client(std::string id, std::optional<std::string> name, double rate = 0,
                         std::optional<std::string> currency = std::nullopt) {
  tavo_core::Client c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.hourly_rate = rate;
  c.currency_code = std::move(currency);
  return c;
}

tavo_core::Project project(std::string id, std::string client_id, std::optional<std::string> name, double rate = 0) {
  tavo_core::Project p;
  p.id = std::move(id);
  p.client_id = std::move(client_id);
  p.name = std::move(name);
  p.hourly_rate = rate;
  return p;
}

tavo_core::TimeEntry entry(std::string id, std::optional<std::string> client_id, std::optional<std::string> project_id) {
  tavo_core::TimeEntry e;
  e.id = std::move(id);
  e.client_id = std::move(client_id);
  e.project_id = std::move(project_id);
  return e;
}

ipc::RunningTimer timer(std::string id, Instant started, std::optional<std::string> description,
                        std::optional<std::string> project_name, std::optional<std::string> color) {
  ipc::RunningTimer t;
  t.entry_id = std::move(id);
  t.started_at = started;
  t.description = std::move(description);
  t.project_name = std::move(project_name);
  t.client_color = std::move(color);
  return t;
}

TEST(SurfaceRows, DisplayLabelsAndDotColours) {
  const std::vector<ipc::RunningTimer> timers = {
      timer("a", kNow, std::string("  Layout  "), std::string("Site"), std::string("#4fb6c9")),
      timer("b", kNow, std::string("   "), std::string(""), std::string("abc")),
      timer("c", kNow, std::nullopt, std::nullopt, std::string("80E9B949")),
      timer("d", kNow, std::nullopt, std::nullopt, std::string("blue")),
      timer("e", kNow, std::nullopt, std::nullopt, std::nullopt),
  };
  EXPECT_EQ(surface::timer_display_label(timers[0], "en"), "Layout");
  EXPECT_EQ(surface::timer_display_label(timers[1], "en"), "");  // an empty project name stays
  EXPECT_EQ(surface::timer_display_label(timers[2], "en"), "Unknown project");
  EXPECT_EQ(surface::timer_display_label(timers[2], "de"), "Unbekanntes Projekt");
  EXPECT_EQ(surface::timer_dot_colors(timers),
            (std::vector<std::uint32_t>{0xFFC9B64F, 0xFFCCBBAA, 0x8049B9E9, 0xFF49B9E9, 0xFF49B9E9}));

  LiveTotal total;
  total.base_minutes = 10;
  total.running.push_back(RunningPart{"r1", tavo_testing::utc(2025, 3, 7, 11, 0, 1), true, 0, {}});  // 59 min 59 s
  total.running.push_back(RunningPart{"r2", tavo_testing::utc(2025, 3, 7, 13, 0), true, 0, {}});     // in the future
  EXPECT_EQ(surface::running_minutes_total(total, kNow), 69);
}

TEST(ListHelpers, MiniTimerRows) {
  const std::vector<ipc::RunningTimer> timers = {
      timer("a", tavo_testing::utc(2025, 3, 7, 12, 5), std::string("Layout"), std::nullopt, std::string("#e9b949")),
      timer("b", tavo_testing::utc(2025, 3, 3, 8, 0), std::nullopt, std::string("Site"), std::string("#80E9B949")),
  };
  const auto rows = lists::mini_timer_rows(timers, "de", kNow);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].entry_id, "a");
  EXPECT_EQ(rows[0].task, "Layout");
  EXPECT_EQ(rows[0].time, "00:00");  // a start in the future
  EXPECT_EQ(rows[0].color, "#E9B949");
  EXPECT_EQ(rows[0].stop_label, "Layout stoppen");
  EXPECT_EQ(rows[1].time, "100:00");
  EXPECT_EQ(rows[1].color, "#E9B94980");
  EXPECT_EQ(lists::mini_timer_rows(timers, "en", kNow)[1].stop_label, "Stop Site");
}

TEST(ListHelpers, TrayRows) {
  ipc::PanelProject idle;
  idle.id = "p1";
  idle.name = "Site";
  idle.totals.base_minutes = 125;
  ipc::PanelProject busy = idle;
  busy.id = "p2";
  busy.name = "Web";
  busy.totals.base_minutes = -30;
  busy.running_entry_ids = {"e1"};
  const std::vector<ipc::PanelProject> projects = {idle, busy};
  EXPECT_EQ(lists::tray_project_rows(projects, kNow),
            (std::vector<surface::TrayCheckItem>{{"m:p1", "Site  02:05", false, true}, {"m:p2", "Web  00:00", true, false}}));

  const std::vector<surface::OfferedProject> offered = {{"p1", "Site", "Acme"}};
  EXPECT_EQ(lists::tray_start_rows(offered, "de"), (std::vector<surface::TrayPlainItem>{{"p:p1", "▶ Site (Acme)", true}}));
  EXPECT_EQ(lists::tray_start_rows(offered, "en").front().title, "▶ Site (Acme)");
}

TEST(ListHelpers, MonitorRects) {
  const std::vector<surface::ShellMonitor> monitors = {
      {std::string("DP-1"), -1920, -80, 1920, 1080, -1920, -80, 1920, 1040, 1.0},
      {std::nullopt, 0, 0, 4294967295u, 2160, 0, 32, 3840, 2128, 1.5},
  };
  const auto rects = lists::collect_monitor_rects(monitors);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (surface::MonitorRect{std::string("DP-1"), -1920, -80, 1920, 1080, -1920, -80, 1920, 1040, 1.0}));
  EXPECT_EQ(rects[1].width, 4294967295.0);  // sizes read unsigned
  EXPECT_EQ(rects[1].name, std::nullopt);
  EXPECT_EQ(rects[1].scale, 1.5);
}

class RecordingRows final : public services::data::EntryRowMaker {
 public:
  ipc::EntryView entry_row_from_entry(const tavo_core::TimeEntry& entry, const EarningsContext&, Instant now,
                                      bool ignored, const services::data::DraftInvoiceMap& invoiced) const override {
    ipc::EntryView row;
    row.id = entry.id;
    row.is_ignored = ignored;
    row.start_time = now;
    row.draft_invoice_ref = invoiced.empty() ? std::nullopt : std::optional<std::string>(invoiced.begin()->second);
    return row;
  }
};

TEST(ListHelpers, EntryRowsMarkOnlyEntriesWithoutAProjectIgnored) {
  const EarningsContext lookup({}, {}, "EUR", {});
  const std::vector<tavo_core::TimeEntry> entries = {entry("LOOSE-A", std::nullopt, std::nullopt),
                                                     entry("loose-b", std::nullopt, std::string("p1")),
                                                     entry("other", std::nullopt, std::nullopt)};
  const std::set<std::string> ignored = {"loose-a", "loose-b"};
  const services::data::DraftInvoiceMap drafts = {{"zarvo:tavo/timeentry/loose-a", "zarvo:ranvo/invoice/1"}};
  const auto rows = lists::map_entry_rows(entries, lookup, kNow, ignored, drafts, RecordingRows());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].is_ignored);   // in the set in another letter case
  EXPECT_FALSE(rows[1].is_ignored);  // assigned to a project since
  EXPECT_FALSE(rows[2].is_ignored);
  EXPECT_EQ(rows[2].id, "other");
  EXPECT_EQ(rows[0].start_time, kNow);
  EXPECT_EQ(rows[0].draft_invoice_ref, "zarvo:ranvo/invoice/1");
}

TEST(ListHelpers, ExportRows) {
  const auto berlin = tavo_testing::berlin_calendar();
  const EarningsContext lookup({client("acme", std::string("Acme"), 60, std::string("")),
                                client("beta", std::string("Beta"), 80, std::string("CHF"))},
                               {project("p1", "acme", std::string("Site"), 0), project("p2", "beta", std::nullopt, 120)},
                               "EUR", {15, tavo_core::RoundingMode::up});
  auto running = entry("r", std::string("acme"), std::string("p1"));
  running.is_running = true;
  running.billable = true;
  running.start_time = tavo_testing::utc(2025, 3, 7, 11, 58, 30);  // 90 s ago
  running.entry_description = "Layout";
  auto stopped = entry("s", std::string("BETA"), std::string("P2"));
  stopped.start_time = tavo_testing::utc(2025, 3, 6, 22, 30);
  stopped.end_time = tavo_testing::utc(2025, 3, 6, 23, 40);
  stopped.duration = 70;
  stopped.billable = false;
  stopped.notes = "two\nlines";
  auto invoiced = entry("i", std::string("beta"), std::string("p2"));
  invoiced.duration = 30;
  invoiced.billable = true;
  invoiced.zg_invoice_ref = "INV-1";
  invoiced.frozen_earnings = 42.5;
  auto orphan = entry("o", std::string("gone"), std::string("none"));
  orphan.duration = 5;
  const std::vector<tavo_core::TimeEntry> entries = {running, stopped, invoiced, orphan};

  const auto rows = lists::export_rows(entries, lookup, berlin, kNow);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].start, LocalDateTime::from_civil(2025, 3, 7, 12, 58, 30));
  EXPECT_EQ(rows[0].end, std::nullopt);
  EXPECT_EQ(rows[0].client_name, "Acme");
  EXPECT_EQ(rows[0].project_name, "Site");
  EXPECT_EQ(rows[0].description, "Layout");
  EXPECT_EQ(rows[0].currency, "EUR");  // the client's code is empty
  EXPECT_EQ(rows[0].raw_minutes, 1);
  EXPECT_EQ(rows[0].billed_minutes, 15);
  EXPECT_EQ(rows[0].hourly_rate, 60);  // the project has no rate of its own
  EXPECT_EQ(rows[0].earnings, 15.0);
  EXPECT_TRUE(rows[0].billable);

  EXPECT_EQ(rows[1].start, LocalDateTime::from_civil(2025, 3, 6, 23, 30, 0));
  EXPECT_EQ(rows[1].end, LocalDateTime::from_civil(2025, 3, 7, 0, 40, 0));  // the next local day
  EXPECT_EQ(rows[1].client_name, "Beta");  // ids match whatever their case
  EXPECT_EQ(rows[1].project_name, std::nullopt);
  EXPECT_EQ(rows[1].notes, "two\nlines");
  EXPECT_EQ(rows[1].currency, "CHF");
  EXPECT_EQ(rows[1].raw_minutes, 70);
  EXPECT_EQ(rows[1].billed_minutes, 75);
  EXPECT_EQ(rows[1].hourly_rate, 120);
  EXPECT_EQ(rows[1].earnings, 0);  // not billable

  EXPECT_EQ(rows[2].earnings, 42.5);  // frozen by its invoice
  EXPECT_EQ(rows[3].client_name, std::nullopt);
  EXPECT_EQ(rows[3].project_name, std::nullopt);
  EXPECT_EQ(rows[3].currency, "EUR");
  EXPECT_EQ(rows[3].hourly_rate, 0);
  EXPECT_EQ(rows[3].start, std::nullopt);
}

TEST(ListHelpers, TimelineBlocksNamedFromTheirEntries) {
  auto own = client("acme", std::string("Acme"));
  own.color = "#112233";
  auto via_project = client("beta", std::string("Beta"));
  via_project.color = "#445566";
  const EarningsContext lookup({own, via_project}, {project("p1", "beta", std::string("Site"))}, "EUR", {});
  auto first = entry("e1", std::string("ACME"), std::string("p1"));
  first.entry_description = "Layout";
  first.notes = "n";
  auto second = entry("e2", std::nullopt, std::string("P1"));
  std::unordered_map<std::string, tavo_core::TimeEntry> by_id = {{"e1", first}, {"e2", second}};
  const auto laid_out = [](std::string id, Instant start, Instant end, std::int32_t lane, bool unassigned, bool running) {
    tavo_core::calc::day_timeline::TimelineBlock block;
    block.entry_id = std::move(id);
    block.start = start;
    block.end = end;
    block.lane = lane;
    block.unassigned = unassigned;
    block.running = running;
    return block;
  };
  const std::vector<tavo_core::calc::day_timeline::TimelineBlock> items = {
      laid_out("e1", tavo_testing::utc(2025, 3, 7, 8, 0), tavo_testing::utc(2025, 3, 7, 9, 0), 0, false, false),
      laid_out("E2", tavo_testing::utc(2025, 3, 7, 9, 0), tavo_testing::utc(2025, 3, 7, 10, 0), 1, false, true),  // ids match exactly
      laid_out("e2", tavo_testing::utc(2025, 3, 7, 10, 0), tavo_testing::utc(2025, 3, 7, 11, 0), 2, true, true),
  };
  const auto blocks = lists::keyed_lookup_rows(items, by_id, lookup);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].description, "Layout");
  EXPECT_EQ(blocks[0].notes, "n");
  EXPECT_EQ(blocks[0].project_name, "Site");
  EXPECT_EQ(blocks[0].client_name, "Acme");  // the entry's own client first
  EXPECT_EQ(blocks[0].color, "#112233");
  EXPECT_EQ(blocks[1].entry_id, "E2");
  EXPECT_EQ(blocks[1].lane, 1);
  EXPECT_TRUE(blocks[1].running);
  EXPECT_EQ(blocks[1].project_id, std::nullopt);
  EXPECT_EQ(blocks[1].client_name, std::nullopt);
  EXPECT_EQ(blocks[2].project_id, "P1");
  EXPECT_EQ(blocks[2].client_name, "Beta");  // the project's client
  EXPECT_EQ(blocks[2].color, "#445566");
  EXPECT_TRUE(blocks[2].unassigned);
}

TEST(ListHelpers, PanelProjectRowsFromTheGroups) {
  const EarningsContext lookup({client("acme", std::string("Acme"), 60)},
                               {project("P1", "acme", std::string("Site"), 90), project("p2", "acme", std::nullopt)}, "EUR",
                               {1, tavo_core::RoundingMode::nearest});
  auto done = entry("d", std::string("acme"), std::string("p1"));
  done.duration = 30;
  done.billable = true;
  auto running = entry("r", std::string("acme"), std::string("p1"));
  running.is_running = true;
  running.billable = true;
  running.start_time = tavo_testing::utc(2025, 3, 7, 11, 0);
  auto startless = entry("x", std::string("acme"), std::string("p1"));
  startless.is_running = true;
  startless.duration = 7;
  startless.billable = false;
  std::unordered_map<std::string, std::vector<const tavo_core::TimeEntry*>> groups = {{"p1", {&done, &running, &startless}}};
  std::unordered_map<std::string, std::vector<std::string>> running_ids = {{"p1", {"r"}}};
  const std::vector<tavo_core::Project> projects = {project("P1", "acme", std::string("Site"), 90),
                                                    project("p2", "acme", std::nullopt)};
  const auto rows = lists::grouped_name_rows(projects, "acme", "CHF", groups, running_ids, lookup, kNow);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "P1");
  EXPECT_EQ(rows[0].client_id, "acme");
  EXPECT_EQ(rows[0].name, "Site");
  EXPECT_EQ(rows[0].totals.base_minutes, 37);  // the running entry without a start counts as stopped
  EXPECT_DOUBLE_EQ(rows[0].totals.base_earnings, 45.0);  // 30 min at the project's 90; the other is not billable
  EXPECT_EQ(rows[0].totals.currency_code, "CHF");
  ASSERT_EQ(rows[0].totals.running.size(), 1u);
  EXPECT_EQ(rows[0].totals.running[0].entry_id, "r");
  EXPECT_EQ(rows[0].totals.running[0].hourly_rate, 90);
  EXPECT_EQ(rows[0].running_entry_ids, (std::vector<std::string>{"r"}));
  EXPECT_EQ(rows[1].name, "");
  EXPECT_EQ(rows[1].totals.base_minutes, 0);
  EXPECT_TRUE(rows[1].running_entry_ids.empty());
}

class FakeWebhookStore final : public services::WebhookStore {
 public:
  tavo_core::Result<bool, std::string> has_secret(const tavo_core::WebhookConfig& webhook) const override {
    asked.push_back(webhook.id);
    if (webhook.id == fail_for) return tavo_core::err(std::string("locked"));
    return webhook.id == "w2";
  }
  std::optional<tavo_core::WebhookDelivery> latest_delivery(std::string_view webhook_id) const override {
    if (auto it = deliveries.find(std::string(webhook_id)); it != deliveries.end()) return it->second;
    return std::nullopt;
  }
  std::string fail_for;
  std::map<std::string, tavo_core::WebhookDelivery> deliveries;
  mutable std::vector<std::string> asked;
};

TEST(WebhookViews, SummariesWithSecretFlagsAndTheLastDelivery) {
  tavo_core::WebhookConfig w1;
  w1.id = "w1";
  w1.name = "Hook";
  w1.url = "https://example.invalid/hook";
  w1.events = "time_entry_stopped, nonsense,time_entry_started";
  w1.timeout = 5000;
  tavo_core::WebhookConfig w2 = w1;
  w2.id = "w2";
  w2.events.reset();
  tavo_core::WebhookConfig w3 = w1;
  w3.id = "w3";
  FakeWebhookStore store;
  tavo_core::WebhookDelivery pending;
  pending.created_at = tavo_testing::utc(2025, 3, 7, 10, 0);
  store.deliveries["w1"] = pending;
  tavo_core::WebhookDelivery failed;
  failed.status = "failed";
  failed.response_code = 500;
  failed.created_at = tavo_testing::utc(2025, 3, 7, 10, 0);
  failed.last_attempt_at = tavo_testing::utc(2025, 3, 7, 10, 5);
  store.deliveries["w3"] = failed;

  const auto views = services::webhooks_ipc::webhook_views({w1, w2, w3}, store);
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[0].events, (std::vector<tavo_core::WebhookEvent>{tavo_core::WebhookEvent::TimeEntryStarted,
                                                                  tavo_core::WebhookEvent::TimeEntryStopped}));
  EXPECT_EQ(views[0].timeout_ms, 5000);
  EXPECT_FALSE(views[0].has_secret);
  ASSERT_TRUE(views[0].last_delivery);
  EXPECT_EQ(views[0].last_delivery->status, tavo_core::DeliveryStatus::pending);  // no status stored
  EXPECT_EQ(views[0].last_delivery->at, tavo_testing::utc(2025, 3, 7, 10, 0));
  EXPECT_TRUE(views[1].has_secret);
  EXPECT_TRUE(views[1].events.empty());
  EXPECT_FALSE(views[1].last_delivery);
  EXPECT_EQ(views[2].last_delivery->status, tavo_core::DeliveryStatus::failed);
  EXPECT_EQ(views[2].last_delivery->at, tavo_testing::utc(2025, 3, 7, 10, 5));
  EXPECT_EQ(views[2].last_delivery->response_code, 500);
}

TEST(WebhookViews, AnUnreadableCredentialStoreWarnsOnceAndTheListStaysWhole) {
  tavo_core::WebhookConfig w1;
  w1.id = "w1";
  tavo_core::WebhookConfig w2 = w1;
  w2.id = "w2";
  FakeWebhookStore store;
  store.fail_for = "w1";
  tavo_core::WebhookDelivery delivered;
  delivered.status = "delivered";
  store.deliveries["w2"] = delivered;
  tavo_core::log::Capture capture;
  const auto views = services::webhooks_ipc::webhook_views({w1, w2}, store);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_FALSE(views[0].has_secret);
  EXPECT_FALSE(views[1].has_secret);  // not asked again
  EXPECT_EQ(store.asked, (std::vector<std::string>{"w1"}));
  ASSERT_TRUE(views[1].last_delivery);
  EXPECT_EQ(views[1].last_delivery->status, tavo_core::DeliveryStatus::delivered);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::services::webhooks_ipc",
                               "webhook list: credential store unreadable, hasSecret unknown: locked"));
  std::size_t warnings = 0;
  for (const auto& record : capture.records()) warnings += record.level == tavo_core::log::Level::warn ? 1 : 0;
  EXPECT_EQ(warnings, 1u);
}

}  // namespace
}  // namespace tavo_app::testing
