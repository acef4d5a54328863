// The report command and the exports through the dispatcher, on a real store filled by a
// seeded generator: the report against the core's general gathering and against sums taken
// straight from the table; the exports with a fake save dialog, their CSV read back by
// Python's csv module and their PDF by pdftotext and pdffonts.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/report_cache.hpp"
#include "state_fixture.hpp"
#include "tavo_app/commands/dispatch.hpp"
#include "tavo_app/commands/reports.hpp"
#include "tavo_app/ipc/args_json.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/services/budget_figures.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/services/billing.hpp"
#include "tavo_app/settings/catalog.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_core/calc/report.hpp"
#include "tavo_core/log.hpp"
#include "tavo_reports/pdf.hpp"
#include "tavo_storage/report_store.hpp"
#include "tavo_testing/report.hpp"

namespace tavo_app::testing {
namespace {

namespace fs = std::filesystem;
namespace rp = tavo_core::calc::report_periods;
namespace sd = tavo_reports::save_dialog;
using commands::CommandEnv;

class Reply final : public tavo_shell::Reply {
 public:
  void resolve(std::string json_value) override { settle(true, std::move(json_value)); }
  void reject_json(std::string json_value) override { settle(false, std::move(json_value)); }
  bool answered() const override {
    std::lock_guard lock(mutex_);
    return answered_;
  }
  std::pair<bool, nlohmann::json> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return answered_; });
    EXPECT_TRUE(answered_);
    return {resolved_, nlohmann::json::parse(value_, nullptr, false)};
  }

 private:
  void settle(bool resolved, std::string value) {
    {
      std::lock_guard lock(mutex_);
      if (answered_) return;
      answered_ = true;
      resolved_ = resolved;
      value_ = std::move(value);
    }
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool answered_ = false;
  bool resolved_ = false;
  std::string value_;
};

class Shell final : public shell::ShellControl {
 public:
  std::shared_ptr<state::AppState> registered_state() const override { return state; }
  std::shared_ptr<surface::Surface> surface() const override { return nullptr; }
  void request_exit(int) override {}
  std::shared_ptr<state::AppState> state;
};

// The save dialog, answering with a path or cancelling; the requests and modal counts it saw.
class FakeDialogs final : public sd::ExportDialogHost {
 public:
  sd::DialogAnswer show_save_dialog(const sd::SaveRequest& request) override {
    std::lock_guard lock(mutex);
    requests.push_back(request);
    if (!answer) return std::nullopt;
    return sd::DialogAnswer(*answer);
  }
  bool surfaces_ready() override { return true; }
  void modal_dialogs(int delta) override {
    std::lock_guard lock(mutex);
    modal.push_back(delta);
  }
  bool window_visible(std::string_view label) override { return label == "main" || label == "panel"; }
  std::optional<fs::path> documents_folder() override { return documents; }
  std::optional<fs::path> home_folder() override { return fs::path("/home/someone"); }

  std::mutex mutex;
  std::optional<fs::path> answer;  // none: the user cancels
  std::optional<fs::path> documents = fs::path("/home/someone/Documents");
  std::vector<sd::SaveRequest> requests;
  std::vector<int> modal;
};

std::string run_tool(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The file read by Python's csv module with the delimiter: whether it starts with a BOM, and
// its rows.
struct CsvRead {
  bool bom = false;
  std::vector<std::vector<std::string>> rows;
};

CsvRead read_csv(const fs::path& file, char delimiter) {
  const std::string script = fmt::format(
      "import csv,json,sys\n"
      "raw=open(sys.argv[1],'rb').read()\n"
      "text=raw.decode('utf-8-sig')\n"
      "rows=list(csv.reader(text.splitlines(keepends=True), delimiter='{}'))\n"
      "print(json.dumps({{'bom': raw.startswith(b'\\xef\\xbb\\xbf'), 'rows': rows}}))\n",
      delimiter);
  const fs::path script_file = file.parent_path() / "read_csv.py";
  std::ofstream(script_file) << script;
  const auto parsed = nlohmann::json::parse(run_tool("python3 '" + script_file.string() + "' '" + file.string() + "'"),
                                            nullptr, false);
  CsvRead read;
  if (parsed.is_discarded()) return read;
  read.bom = parsed["bom"].get<bool>();
  read.rows = parsed["rows"].get<std::vector<std::vector<std::string>>>();
  return read;
}

double number_of(std::string text) {
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  return std::stod(text);
}

class ReportCommandsTest : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    clock->set(utc(2025, 3, 7, 12, 0));
    shell->state = state;
    env = CommandEnv{shell, runtime, nullptr, nullptr};
    env.export_dialogs = dialogs;
    generate();
  }

  // Three clients (two in EUR, one in CHF, one rounding to 15 minutes), five projects (one
  // with an hours budget, one with a money budget), about 570 finished entries from the start of
  // 2024 to the clock, some invoiced, some not billable, and one running entry.
  void generate() {
    exec("INSERT INTO client (id, name, currency_code, hourly_rate, rounding_increment_minutes, rounding_mode, "
         "created_at, updated_at) VALUES "
         "('c-acme', 'Acme', 'EUR', 90, 0, 'up', '2023-12-01 09:00:00.000', '2023-12-01 09:00:00.000'), "
         "('c-bolt', 'Bolt; \"Søren\" & Co', 'EUR', 120, 15, 'up', '2023-12-01 09:00:00.000', "
         "'2023-12-01 09:00:00.000'), "
         "('c-zug', 'Zug AG', 'CHF', 150, 0, 'up', '2023-12-01 09:00:00.000', '2023-12-01 09:00:00.000')");
    exec("INSERT INTO project (id, client_id, name, hourly_rate, budget_type, budget_amount, budget_period, "
         "created_at, updated_at) VALUES "
         "('p-web', 'c-acme', 'Web', 0, 'hours', 40, 'monthly', '2023-12-01 09:00:00.000', "
         "'2023-12-01 09:00:00.000'), "
         "('p-app', 'c-acme', 'App', 100, NULL, 0, NULL, '2023-12-01 09:00:00.000', '2023-12-01 09:00:00.000'), "
         "('p-ops', 'c-bolt', 'Ops', 0, 'money', 5000, 'total', '2023-12-01 09:00:00.000', "
         "'2023-12-01 09:00:00.000'), "
         "('p-audit', 'c-zug', 'Audit', 0, NULL, 0, NULL, '2023-12-01 09:00:00.000', '2023-12-01 09:00:00.000'), "
         "('p-misc', 'c-zug', 'Misc', 0, NULL, 0, NULL, '2023-12-01 09:00:00.000', '2023-12-01 09:00:00.000')");
    const std::vector<std::pair<std::string, std::string>> projects{
        {"c-acme", "p-web"}, {"c-acme", "p-app"}, {"c-bolt", "p-ops"}, {"c-zug", "p-audit"}, {"c-zug", "p-misc"}};
    const std::vector<std::string> descriptions{"Design review", "Fix; \"quoted\" bug", "Line one\nline two",
                                                "=SUM(A1)", "Kundentermin in Zürich"};
    tavo_testing::SeededGenerator g(20250307);
    Instant at = utc(2024, 1, 2, 7, 0);
    const Instant invoiced_before = utc(2025, 2, 1, 0, 0);
    for (int i = 0; i < 600; ++i) {
      const auto& [client, project] = projects[static_cast<std::size_t>(g.below(5))];
      const int minutes = g.between(10, 180);
      const Instant end = plus_s(at, minutes * 60);
      const bool billable = g.chance(80);
      std::string invoice = "NULL";
      std::string frozen = "NULL";
      if (billable && at < invoiced_before && g.chance(60)) {
        invoice = fmt::format("'INV-{}'", i);
        frozen = fmt::format("{:.2f}", minutes * 1.5);
      }
      exec(fmt::format(
          "INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
          "is_running, is_manual, billable, zg_invoice_ref, frozen_earnings, created_at, updated_at) VALUES "
          "('e-{}', '{}', '{}', '{}', '{}', '{}', {}, 0, 0, {}, {}, {}, '{}', '{}')",
          i, client, project, replace_quotes(descriptions[static_cast<std::size_t>(g.below(5))]),
          tavo_core::format_db_timestamp(at), tavo_core::format_db_timestamp(end), minutes, billable ? 1 : 0,
          invoice, frozen, tavo_core::format_db_timestamp(at), tavo_core::format_db_timestamp(end)));
      at = plus_s(at, static_cast<std::int64_t>(g.between(6, 30)) * 3600);
      if (!(at < utc(2025, 3, 7, 9, 0))) break;
    }
    exec("INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
         "is_running, is_manual, billable, created_at, updated_at) VALUES ('e-running', 'c-acme', 'p-web', "
         "'running', '" + tavo_core::format_db_timestamp(utc(2025, 3, 7, 10, 0)) + "', NULL, 0, 1, 0, 1, '" +
         tavo_core::format_db_timestamp(utc(2025, 3, 7, 10, 0)) + "', '" +
         tavo_core::format_db_timestamp(utc(2025, 3, 7, 10, 0)) + "')");
  }
  static std::string replace_quotes(std::string text) {
    std::string out;
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
  }

  std::pair<bool, nlohmann::json> call(const std::string& name, const nlohmann::json& args) {
    auto reply = std::make_shared<Reply>();
    commands::InvokeDispatcher dispatcher(env);
    dispatcher.dispatch(tavo_shell::Invocation{name, args.dump(), tavo_shell::CallSource{"main", "main", "", true}},
                        reply);
    return reply->wait();
  }

  // The report the core computes from the general gathering (every entry read in full).
  nlohmann::json core_report(const rp::ReportQuery& query) {
    const Instant now = clock->utc_now();
    const auto calendar = state->services().calendar->read();
    const auto range = rp::date_range(query, calendar, now);
    auto context = services::load_earnings_context(store(), *state->services().billing);
    EXPECT_TRUE(context);
    const tavo_storage::StoreReportSource source(store());
    auto inputs = rp::gather_report_inputs<tavo_storage::StoreError>(source, query, range, calendar, now);
    EXPECT_TRUE(inputs);
    const auto translate = settings::translator(state->ui_language());
    const tavo_core::calc::report::BudgetRowMaker budgets =
        [&](const tavo_core::Project& p, std::span<const tavo_core::TimeEntry> entries, Instant at,
            const tavo_core::calc::calendar::Calendar& cal, const tavo_core::calc::earnings::EarningsContext& ctx) {
          return services::project_budget_figures(p, entries, at, cal, ctx, translate);
        };
    const auto data = tavo_core::calc::report::build_report(query, range, *inputs, *context, calendar, translate,
                                                            budgets, now);
    return nlohmann::json::parse(ipc::result_text(data));
  }

  static nlohmann::json query_json(const std::string& period, const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json q{{"period", period},     {"customStart", nullptr}, {"customEnd", nullptr},
                     {"compareStart", nullptr}, {"compareEnd", nullptr}, {"granularity", "month"},
                     {"clientId", nullptr}};
    for (const auto& [k, v] : extra.items()) q[k] = v;
    return q;
  }
  static rp::ReportQuery decoded(const nlohmann::json& q) {
    auto query = ipc::deserialize<rp::ReportQuery>(q);
    EXPECT_TRUE(query);
    return *query;
  }

  std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    return out;
  }

  std::shared_ptr<Shell> shell = std::make_shared<Shell>();
  std::shared_ptr<runtime::Runtime> runtime = std::make_shared<runtime::Runtime>();
  std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
  CommandEnv env;
};

TEST_F(ReportCommandsTest, ReportEqualsTheCoreCalculationForEveryKindOfQuery) {
  const std::vector<nlohmann::json> queries{
      query_json("thisYear"),
      query_json("lastMonth", {{"granularity", "day"}}),
      query_json("thisMonth", {{"granularity", "week"}}),
      query_json("thisWeek"),
      query_json("allTime"),
      query_json("custom", {{"customStart", "2024-06-01"}, {"customEnd", "2024-09-30"}, {"compareStart", "2024-02-01"},
                            {"compareEnd", "2024-05-31"}}),
      query_json("custom", {{"customStart", "2024-06-01"}, {"compareStart", "2024-02-01"}}),
      query_json("thisYear", {{"clientId", "C-ACME"}}),
      query_json("thisYear", {{"clientId", ""}}),
      query_json("thisYear", {{"clientId", "nobody"}}),
  };
  for (const auto& q : queries) {
    const auto [ok, report] = call("get_report", {{"query", q}});
    ASSERT_TRUE(ok) << report;
    EXPECT_EQ(report, core_report(decoded(q))) << q;
    EXPECT_EQ(report["query"], q);
  }
}

TEST_F(ReportCommandsTest, RepeatedReportsOfAnUnchangedStoreMatchFreshOnes) {
  // Without a running entry the last reading is kept; later reports tally its billable items
  // again at their own instant, and any write reads afresh.
  exec("DELETE FROM time_entry WHERE id = 'e-running'");
  commands::reports::forget_kept_report();
  for (const auto& q : {query_json("thisYear"), query_json("allTime", {{"clientId", "C-ACME"}}),
                        query_json("custom", {{"customStart", "2024-06-01"}, {"customEnd", "2024-09-30"},
                                              {"compareStart", "2024-02-01"}, {"compareEnd", "2024-05-31"}})}) {
    for (int step = 0; step < 4; ++step) {
      const auto [ok, report] = call("get_report", {{"query", q}});
      ASSERT_TRUE(ok) << report;
      EXPECT_EQ(report, core_report(decoded(q))) << q << " step " << step;
      // Hours later (open work ages), then a write, then a timer that runs.
      if (step == 0) clock->advance(std::chrono::hours(13));
      if (step == 1) add_finished("p-web", utc(2025, 3, 6, 8, 0), utc(2025, 3, 6, 9, 7));
      if (step == 2) {
        exec("INSERT INTO time_entry (id, client_id, project_id, start_time, duration, is_running, billable, "
             "created_at, updated_at) VALUES ('run-" + std::to_string(step) + q.dump().substr(12, 4) +
             "', 'c-acme', 'p-web', '" + tavo_core::format_db_timestamp(plus_s(clock->utc_now(), -3600)) +
             "', 0, 1, 1, '2025-03-07 10:00:00.000', '2025-03-07 10:00:00.000')");
      }
    }
    exec("DELETE FROM time_entry WHERE is_running = 1");
  }
}

TEST_F(ReportCommandsTest, ReportFiguresMatchTheTable) {
  // All time: every minute of the finished entries plus the running one's two hours; the
  // previous period is null and the range unbounded.
  const auto [ok, all] = call("get_report", {{"query", query_json("allTime")}});
  ASSERT_TRUE(ok) << all;
  EXPECT_EQ(all["range"], nlohmann::json({{"start", nullptr}, {"end", nullptr}}));
  EXPECT_TRUE(all["previousKpis"].is_null());
  EXPECT_EQ(all["kpis"]["totalMinutes"].get<std::int64_t>(),
            query_int("SELECT SUM(duration) FROM time_entry WHERE is_running = 0") + 120);

  // This year: the previous period is last year's, with last year's minutes.
  const auto [ok2, year] = call("get_report", {{"query", query_json("thisYear")}});
  ASSERT_TRUE(ok2);
  EXPECT_EQ(year["range"]["start"], "2024-12-31T23:00:00Z");
  EXPECT_EQ(year["previousKpis"]["totalMinutes"].get<std::int64_t>(),
            query_int("SELECT SUM(duration) FROM time_entry WHERE start_time >= '2023-12-31 23:00:00' AND "
                      "start_time < '2024-12-31 23:00:00'"));

  // Invoiced this year: the frozen amounts of this year's invoiced entries, to the cent, in EUR
  // and CHF.
  std::map<std::string, std::int64_t> invoiced_cents;
  for (const char* code : {"EUR", "CHF"}) {
    invoiced_cents[code] = query_int(fmt::format(
        "SELECT COALESCE(SUM(CAST(ROUND(frozen_earnings * 100) AS INTEGER)), 0) FROM time_entry JOIN client ON "
        "client.id = time_entry.client_id WHERE zg_invoice_ref IS NOT NULL AND start_time >= '2024-12-31 23:00:00' "
        "AND client.currency_code = '{}'",
        code));
  }
  std::map<std::string, std::int64_t> reported;
  for (const auto& a : year["invoicedThisYear"]) {
    reported[a["code"].get<std::string>()] = std::llround(a["amount"].get<double>() * 100);
  }
  for (const auto& [code, cents] : invoiced_cents) {
    if (cents > 0) {
      EXPECT_EQ(reported[code], cents) << code;
    }
  }

  // Open items: billable, not invoiced, not running; the running entry is not among them.
  EXPECT_EQ(year["openItems"]["openMinutes"].get<std::int64_t>() > 0, true);
  std::int64_t by_client = 0;
  for (const auto& c : year["openByClient"]) by_client += c["openMinutes"].get<std::int64_t>();
  EXPECT_EQ(by_client, year["openItems"]["openMinutes"].get<std::int64_t>());

  // The two budgets, with the translated names.
  ASSERT_EQ(year["budgets"].size(), 2u);
  std::set<std::string> budget_projects;
  for (const auto& b : year["budgets"]) budget_projects.insert(b["projectId"].get<std::string>());
  EXPECT_EQ(budget_projects, (std::set<std::string>{"p-web", "p-ops"}));
  EXPECT_EQ(year["rhythm"].size(), 7u);
}

TEST_F(ReportCommandsTest, ClientInOtherCaseSelectsItsEntriesAndAnUnknownOneNone) {
  const auto [ok, upper] = call("get_report", {{"query", query_json("allTime", {{"clientId", "C-ZUG"}})}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(upper["kpis"]["totalMinutes"].get<std::int64_t>(),
            query_int("SELECT SUM(duration) FROM time_entry WHERE client_id = 'c-zug'"));
  const auto [ok2, none] = call("get_report", {{"query", query_json("allTime", {{"clientId", "nobody"}})}});
  ASSERT_TRUE(ok2);
  EXPECT_EQ(none["kpis"]["totalMinutes"], 0);
  // Budgets and open items are not filtered by the client.
  EXPECT_EQ(none["budgets"], upper["budgets"]);
  EXPECT_EQ(none["openItems"], upper["openItems"]);
}

TEST_F(ReportCommandsTest, RefusalsCarryTheirTextsAndWriteNothing) {
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  dialogs->answer = out / "x.csv";
  // Arguments that cannot be decoded: the shell's text, no dialog.
  const auto [ok, text] = call("get_report", {{"query", {{"period", "fortnight"}}}});
  EXPECT_FALSE(ok);
  EXPECT_TRUE(text.get<std::string>().starts_with("invalid args `query` for command `get_report`")) << text;
  const auto [ok2, text2] = call("export_csv", nlohmann::json::object());
  EXPECT_FALSE(ok2);
  EXPECT_EQ(text2, "invalid args `period` for command `export_csv`: command export_csv missing required key period");

  // A store that cannot be read: the translated store text, for the report and the exports.
  exec("DROP TABLE time_entry");
  const auto [ok3, text3] = call("get_report", {{"query", query_json("thisYear")}});
  EXPECT_FALSE(ok3);
  EXPECT_FALSE(text3.get<std::string>().empty());
  for (const auto& [name, args] : std::vector<std::pair<std::string, nlohmann::json>>{
           {"export_csv", {{"period", "thisMonth"}}},
           {"export_report_csv", {{"query", query_json("thisYear")}}},
           {"export_timesheet_pdf", {{"clientId", "c-acme"}, {"query", query_json("thisYear")}}}}) {
    const auto [refused, why] = call(name, args);
    EXPECT_FALSE(refused) << name;
    EXPECT_EQ(why, text3) << name;
  }
  EXPECT_TRUE(dialogs->requests.empty());
  EXPECT_TRUE(files_in(out).empty());
}

TEST_F(ReportCommandsTest, ExportsAreUnknownWithoutTheSaveDialog) {
  env.export_dialogs = nullptr;
  const auto [ok, text] = call("export_report_csv", {{"query", query_json("thisYear")}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(text, "Command export_report_csv not found");
}

TEST_F(ReportCommandsTest, ReportCsvReadsBackWithTheReportsTotals) {
  struct Case {
    std::string language;
    char delimiter;
    std::string date_header;
  };
  for (const Case& c : {Case{"en", ',', "Date"}, Case{"de", ';', "Datum"}}) {
    set_settings([&](settings::AppSettings& s) { s.language = c.language; });
    const fs::path out = dir.path() / ("out-" + c.language);
    fs::create_directories(out);
    dialogs->answer = out / "chosen.csv";
    const auto q = query_json("allTime", {{"clientId", "c-bolt"}});
    const auto [ok, answer] = call("export_report_csv", {{"query", q}});
    ASSERT_TRUE(ok) << answer;
    EXPECT_EQ(answer, nlohmann::json({{"path", (out / "chosen.csv").string()}}));

    const auto read = read_csv(out / "chosen.csv", c.delimiter);
    EXPECT_TRUE(read.bom);
    ASSERT_FALSE(read.rows.empty());
    EXPECT_EQ(read.rows[0].size(), 13u);
    EXPECT_EQ(read.rows[0][0], c.date_header);
    const auto [ok2, report] = call("get_report", {{"query", q}});
    ASSERT_TRUE(ok2);
    ASSERT_EQ(read.rows.size() - 1,
              static_cast<std::size_t>(query_int("SELECT COUNT(*) FROM time_entry WHERE client_id = 'c-bolt'")));
    std::int64_t raw = 0;
    double earnings = 0;
    bool saw_newline = false;
    bool saw_quote = false;
    for (std::size_t i = 1; i < read.rows.size(); ++i) {
      const auto& row = read.rows[i];
      ASSERT_EQ(row.size(), 13u) << i;
      EXPECT_EQ(row[1], "Bolt; \"Søren\" & Co");
      saw_newline = saw_newline || row[3] == "Line one\nline two";
      saw_quote = saw_quote || row[3] == "Fix; \"quoted\" bug";
      if (row[3].starts_with("'")) {
        EXPECT_EQ(row[3], "'=SUM(A1)");
      }
      raw += std::stoll(row[9]);
      earnings += number_of(row[12]);
    }
    EXPECT_TRUE(saw_newline);
    EXPECT_TRUE(saw_quote);
    EXPECT_EQ(raw, report["kpis"]["totalMinutes"].get<std::int64_t>());
    ASSERT_EQ(report["clients"].size(), 1u);
    EXPECT_EQ(std::llround(earnings * 100), std::llround(report["clients"][0]["earnings"].get<double>() * 100));

    ASSERT_FALSE(dialogs->requests.empty());
    const auto& request = dialogs->requests.back();
    EXPECT_EQ(request.parent, std::optional<std::string>("main"));
    EXPECT_EQ(request.title, settings::translate(c.language, "menubar.export.title"));
    EXPECT_TRUE(request.file_name.starts_with("time_entries_all_time_")) << request.file_name;
    EXPECT_EQ(request.filter.name, "CSV");
    EXPECT_EQ(request.filter.extensions, std::vector<std::string>{"csv"});
    EXPECT_EQ(request.folder, std::optional<fs::path>("/home/someone/Documents"));
  }
  // The report dialog belongs to the main window: the panel is not held.
  EXPECT_TRUE(dialogs->modal.empty());
}

TEST_F(ReportCommandsTest, PeriodCsvHoldsThePanelAndCoversItsBounds) {
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  dialogs->answer = out / "all.csv";
  tavo_core::log::Capture capture;
  const auto [ok, answer] = call("export_csv", {{"period", "allTime"}});
  ASSERT_TRUE(ok) << answer;
  const auto all = read_csv(out / "all.csv", ',');
  EXPECT_EQ(all.rows.size() - 1, static_cast<std::size_t>(query_int("SELECT COUNT(*) FROM time_entry")));
  EXPECT_EQ(dialogs->modal, (std::vector<int>{1, -1}));
  EXPECT_EQ(dialogs->requests.back().parent, std::optional<std::string>("panel"));
  EXPECT_TRUE(dialogs->requests.back().file_name.starts_with("time_entries_all_time_"));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, commands::reports::kLogTarget,
                               "CSV exported successfully (" + std::to_string(all.rows.size() - 1) + " entries) → " +
                                   (out / "all.csv").string()));

  // Custom carries no days here: the current month, under the name custom.
  dialogs->answer = out / "custom.csv";
  const auto [ok2, answer2] = call("export_csv", {{"period", "custom"}});
  ASSERT_TRUE(ok2);
  const auto month = read_csv(out / "custom.csv", ',');
  EXPECT_EQ(month.rows.size() - 1,
            static_cast<std::size_t>(query_int("SELECT COUNT(*) FROM time_entry WHERE start_time >= "
                                               "'2025-02-28 23:00:00' AND start_time < '2025-03-31 22:00:00'")));
  EXPECT_TRUE(dialogs->requests.back().file_name.starts_with("time_entries_custom_"));
}

TEST_F(ReportCommandsTest, CancelledOrFailedWritesLeaveNothing) {
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  tavo_core::log::Capture capture;
  dialogs->answer = std::nullopt;
  for (const auto& [name, args] : std::vector<std::pair<std::string, nlohmann::json>>{
           {"export_csv", {{"period", "thisMonth"}}},
           {"export_report_csv", {{"query", query_json("thisYear")}}},
           {"export_timesheet_pdf", {{"clientId", "c-acme"}, {"query", query_json("thisYear")}}}}) {
    const auto [ok, answer] = call(name, args);
    EXPECT_TRUE(ok) << name;
    EXPECT_EQ(answer, nlohmann::json({{"path", nullptr}})) << name;
  }
  EXPECT_EQ(dialogs->requests.size(), 3u);
  EXPECT_TRUE(files_in(out).empty());
  for (const auto& r : capture.records()) EXPECT_NE(r.target, commands::reports::kLogTarget) << r.message;

  // A folder that is not there: "Export failed: " and the system's text; nothing is left.
  dialogs->answer = out / "missing" / "x.csv";
  const auto [ok, why] = call("export_report_csv", {{"query", query_json("thisYear")}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(why, "Export failed: " + std::make_error_code(std::errc::no_such_file_or_directory).message());
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, commands::reports::kLogTarget, "Error writing CSV file: "));
  dialogs->answer = out / "missing" / "x.pdf";
  const auto [ok2, why2] =
      call("export_timesheet_pdf", {{"clientId", "c-acme"}, {"query", query_json("thisYear")}});
  EXPECT_FALSE(ok2);
  EXPECT_EQ(why2, why);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, commands::reports::kLogTarget,
                               "Beleg-Export fehlgeschlagen: "));
  EXPECT_TRUE(files_in(out).empty());
}

TEST_F(ReportCommandsTest, TheTimesheetFooterOfTheShippedCataloguesNeverEndsInADash) {
  struct Case {
    std::string language;
    std::string product_line;  // the footer of a build without the maker's web address
  };
  for (const Case& c : {Case{"en", "Created with Tavo"}, Case{"de", "Erstellt mit Tavo"}}) {
    SCOPED_TRACE(c.language);
    const std::string shipped = settings::translate(c.language, "pdf.footer");
    EXPECT_EQ(tavo_reports::pdf::footer_text(shipped, ""), c.product_line);
    EXPECT_EQ(tavo_reports::pdf::footer_text(shipped, "example.org"), c.product_line + " \u2014 example.org");

    set_settings([&](settings::AppSettings& s) { s.language = c.language; });
    const fs::path out = dir.path() / ("footer-" + c.language);
    fs::create_directories(out);
    dialogs->answer = out / "sheet.pdf";
    const auto [ok, answer] = call("export_timesheet_pdf", {{"clientId", "C-BOLT"}, {"query", query_json("thisYear")}});
    ASSERT_TRUE(ok) << answer;
    const std::string text = run_tool("pdftotext -layout '" + (out / "sheet.pdf").string() + "' -");
    const auto at = text.find(c.product_line);
    ASSERT_NE(at, std::string::npos) << text;
    std::string line = text.substr(at, text.find('\n', at) - at);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) line.pop_back();
    EXPECT_EQ(line, tavo_reports::pdf::footer_text(shipped, tavo_reports::pdf::maker_web_address()));
    EXPECT_FALSE(line.ends_with("\u2014")) << line;
  }
}

TEST_F(ReportCommandsTest, TimesheetPdfOfAClient) {
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  dialogs->answer = out / "sheet.pdf";
  tavo_core::log::Capture capture;
  const auto [ok, answer] = call("export_timesheet_pdf", {{"clientId", "C-BOLT"}, {"query", query_json("thisYear")}});
  ASSERT_TRUE(ok) << answer;
  EXPECT_EQ(answer["path"], (out / "sheet.pdf").string());
  const auto& request = dialogs->requests.back();
  EXPECT_EQ(request.title, "Export timesheet as PDF");
  EXPECT_EQ(request.file_name, "Tavo-Beleg-Bolt-Soeren-Co-2025-01-01.pdf");
  EXPECT_EQ(request.parent, std::optional<std::string>("main"));
  EXPECT_EQ(request.filter.name, "PDF");
  EXPECT_EQ(request.filter.extensions, std::vector<std::string>{"pdf"});

  const std::string text = run_tool("pdftotext -layout '" + (out / "sheet.pdf").string() + "' -");
  EXPECT_NE(text.find("Timesheet"), std::string::npos) << text;
  EXPECT_NE(text.find("Bolt; \"Søren\" & Co"), std::string::npos) << text;
  const std::string fonts = run_tool("pdffonts '" + (out / "sheet.pdf").string() + "'");
  EXPECT_NE(fonts.find("Sora"), std::string::npos) << fonts;
  for (std::size_t line = fonts.find('\n', fonts.find("----")); line != std::string::npos;
       line = fonts.find('\n', line + 1)) {
    const std::string row = fonts.substr(line + 1, fonts.find('\n', line + 1) - line - 1);
    if (row.empty()) continue;
    EXPECT_NE(row.find(" yes yes "), std::string::npos) << "not embedded as a subset: " << row;
  }
  const auto lines = query_int(
      "SELECT COUNT(*) FROM time_entry WHERE client_id = 'c-bolt' AND start_time >= '2024-12-31 23:00:00' AND "
      "is_running = 0");
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, commands::reports::kLogTarget,
                               "timesheet PDF exported (" + std::to_string(lines) + " lines, " +
                                   std::to_string(fs::file_size(out / "sheet.pdf")) + " bytes) → "));
}

TEST_F(ReportCommandsTest, TimesheetOfAnUnknownClientShowsNoDialog) {
  tavo_core::log::Capture capture;
  const auto [ok, answer] = call("export_timesheet_pdf", {{"clientId", "nobody"}, {"query", query_json("allTime")}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(answer, nlohmann::json({{"path", nullptr}}));
  EXPECT_TRUE(dialogs->requests.empty());
  EXPECT_EQ(warnings(capture, commands::reports::kLogTarget),
            std::vector<std::string>{"timesheet export: client nobody not found"});
}

TEST_F(ReportCommandsTest, TimesheetOverAllTimeStartsAtTheClientsFirstEntry) {
  dialogs->answer = std::nullopt;
  const auto [ok, answer] = call("export_timesheet_pdf", {{"clientId", "c-zug"}, {"query", query_json("allTime")}});
  ASSERT_TRUE(ok);
  const std::string first = query_text("SELECT MIN(start_time) FROM time_entry WHERE client_id = 'c-zug'");
  const auto first_instant = tavo_core::parse_db_timestamp(first);
  ASSERT_TRUE(first_instant);
  const auto local = tavo_core::calc::calendar::to_local(state->services().calendar->read(), *first_instant);
  EXPECT_EQ(dialogs->requests.back().file_name,
            fmt::format("Tavo-Beleg-Zug-AG-{:04}-{:02}-{:02}.pdf", local.date.year(), local.date.month(),
                        local.date.day()));
}

TEST(TimesheetRendering, RetriesOnceWithoutFallbackFontsWhenTheyAreRefused) {
  using tavo_reports::pdf::PdfError;
  const tavo_reports::pdf::Timesheet sheet;
  const tavo_core::locale::Locale locale;
  const commands::reports::CatalogueTranslator translator("en");
  const tavo_core::Date today = *tavo_core::Date::from_ymd(2025, 3, 7);
  const std::vector<tavo_reports::text::FallbackFont> fonts{{std::make_shared<const std::string>("x"), 0},
                                                            {std::make_shared<const std::string>("y"), 0}};
  struct Case {
    std::vector<bool> succeed;  // the outcome of each attempt
    bool with_fonts;
    int attempts;
    bool ok;
    int warnings;
  };
  for (const Case& c : {Case{{true}, true, 1, true, 0}, Case{{false, true}, true, 2, true, 1},
                        Case{{false, false}, true, 2, false, 1}, Case{{false}, false, 1, false, 0}}) {
    std::vector<std::size_t> font_counts;
    const commands::reports::TimesheetRenderer render =
        [&](const auto&, const auto&, const auto&, const auto&, std::span<const tavo_reports::text::FallbackFont> f)
        -> tavo_core::Result<std::string, PdfError> {
      const bool good = c.succeed[font_counts.size()];
      font_counts.push_back(f.size());
      if (good) return std::string("%PDF");
      return tavo_core::err(PdfError{PdfError::Kind::Write, {}, "attempt " + std::to_string(font_counts.size())});
    };
    tavo_core::log::Capture capture;
    const auto rendered = commands::reports::render_timesheet_pdf(
        sheet, locale, translator, today, c.with_fonts ? std::span(fonts) : std::span<const tavo_reports::text::FallbackFont>(),
        render);
    EXPECT_EQ(static_cast<int>(font_counts.size()), c.attempts);
    EXPECT_EQ(rendered.has_value(), c.ok);
    if (c.attempts == 2) {
      EXPECT_EQ(font_counts, (std::vector<std::size_t>{2, 0}));
      if (!c.ok) {
        EXPECT_EQ(rendered.error().message, "attempt 2");
      }
    }
    const auto warned = warnings(capture, commands::reports::kLogTarget);
    ASSERT_EQ(static_cast<int>(warned.size()), c.warnings);
    if (c.warnings) {
      EXPECT_TRUE(warned[0].starts_with("PDF export: the system fallback fonts were refused (PDF could not be "
                                        "written: attempt 1); rendering again without them"))
          << warned[0];
      EXPECT_NE(warned[0].find("fonts=2"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tavo_app::testing
