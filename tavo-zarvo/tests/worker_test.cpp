#include "tavo_zarvo/worker/worker.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tavo_testing/temp_dir.hpp"
#include "zarvo_graph/action_registry/tavo_actions.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_zarvo::testing {
namespace {

using worker::ActionEntryEdit;
using worker::ActionNewEntry;
using worker::ActionNewProject;
using worker::HandlerResult;
using worker::SuiteActionError;

tavo_core::Project project(std::string id, std::string name) {
  tavo_core::Project p;
  p.id = std::move(id);
  p.name = std::move(name);
  return p;
}

tavo_core::Client client(std::string id, std::optional<std::string> name) {
  tavo_core::Client c;
  c.id = std::move(id);
  c.name = std::move(name);
  return c;
}

// Records every call as one line and answers from its fields.
class FakeHandler final : public worker::SuiteActionHandler {
 public:
  std::vector<tavo_core::Project> projects;
  std::vector<tavo_core::Client> clients;
  std::vector<std::optional<std::string>> running;
  std::optional<SuiteActionError> failure;  // every writing call fails with it
  mutable std::vector<std::string> calls;
  mutable std::optional<ActionNewEntry> added;
  mutable std::optional<ActionNewProject> created;
  mutable std::optional<ActionEntryEdit> edited;

  HandlerResult<std::vector<tavo_core::Project>> list_active_projects() const override { return projects; }
  HandlerResult<std::vector<tavo_core::Client>> list_active_clients() const override { return clients; }
  HandlerResult<std::vector<std::optional<std::string>>> running_timer_project_names() const override {
    return running;
  }
  HandlerResult<void> open_panel() const override {
    calls.push_back("open_panel");
    return {};
  }
  HandlerResult<std::string> start_timer(const std::string& id, const std::string& description) const override {
    return written("start " + id + " " + description, "e-new");
  }
  HandlerResult<std::string> start_parallel_timer(const std::string& id, const std::string& description) const override {
    return written("parallel " + id + " " + description, "e-par");
  }
  HandlerResult<void> stop_timer(const std::string& id) const override {
    calls.push_back("stop [" + id + "]");
    if (failure) return tavo_core::err(*failure);
    return {};
  }
  HandlerResult<std::string> add_entry(const ActionNewEntry& entry) const override {
    added = entry;
    return written("add", "e-add");
  }
  HandlerResult<std::string> create_project(const ActionNewProject& p) const override {
    created = p;
    return written("create", "p-new");
  }
  HandlerResult<std::string> edit_entry(const ActionEntryEdit& edit) const override {
    edited = edit;
    return written("edit", edit.entry_id);
  }

 private:
  HandlerResult<std::string> written(std::string call, std::string id) const {
    calls.push_back(std::move(call));
    if (failure) return tavo_core::err(*failure);
    return id;
  }
};

std::string run(const FakeHandler& handler, std::string_view action, std::string_view params) {
  auto answer = worker::run_action(handler, action, params);
  return answer ? *answer : "error: " + answer.error().message();
}

std::vector<std::string> names(int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) out.push_back("P" + std::to_string(i));
  return out;
}

TEST(NameList, ShowsThirtyNamesAndCountsTheRest) {
  const auto thirty = worker::format_name_list(names(30));
  EXPECT_TRUE(thirty.ends_with("P29, P30")) << thirty;
  EXPECT_EQ(worker::format_name_list(names(31)), thirty + ", … (+1 more)");
  EXPECT_EQ(worker::format_name_list(names(35)), thirty + ", … (+5 more)");
  EXPECT_EQ(worker::format_name_list({}), "");
}

TEST(ActionTime, AcceptsTwoFormsWithWholeSeconds) {
  const auto nine = *tavo_core::Instant::from_civil(2025, 3, 1, 9, 0, 0);
  struct Case {
    std::string_view text;
    std::optional<tavo_core::Instant> expected;
  };
  const Case cases[] = {
      {"2025-03-01T09:00:00Z", nine},
      {"2025-03-01T10:00:00+01:00", nine},
      {"2025-03-01T08:30:00-00:30", nine},
      {"2025-03-02T08:59:00+23:59", nine},
      {"2025-03-01T09:00:00+24:00", std::nullopt},
      {"2025-03-01T09:00:00.000Z", std::nullopt},
      {"2025-03-01 09:00:00Z", std::nullopt},
      {"2025-03-01t09:00:00Z", std::nullopt},
      {"2025-03-01T09:00:00z", std::nullopt},
      {"2025-03-01T09:00:00", std::nullopt},
      {"2025-02-30T09:00:00Z", std::nullopt},
      {"2025-03-01T24:00:00Z", std::nullopt},
      {"2025-3-01T09:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(worker::parse_action_time(c.text), c.expected) << c.text;
}

TEST(RunAction, UnknownIdsAndUnusableParameters) {
  FakeHandler handler;
  EXPECT_EQ(run(handler, "tavo.StopTimer", "{}"), "error: unknown action: tavo.StopTimer");
  EXPECT_EQ(run(handler, "", "{}"), "error: unknown action: ");
  for (std::string_view params : {"null", "[]", "not json", "\"text\""}) {
    EXPECT_EQ(run(handler, "tavo.stopTimer", params), R"({"dialog":"Timer gestoppt."})") << params;
    EXPECT_EQ(run(handler, "tavo.addTimeEntry", params), "error: invalid ISO-8601 date for 'start'") << params;
  }
  EXPECT_EQ(handler.calls, std::vector<std::string>(4, "stop []"));
}

TEST(RunAction, QuickTrackResolvesTheProjectByName) {
  FakeHandler handler;
  handler.projects = {project("a1", "Alpha"), project("a2", "Alphabet"), project("", "No id")};
  struct Case {
    std::string params;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"projectName":"alpha"})", R"({"dialog":"Timer für Alpha gestartet.","entryId":"e-new","project":"Alpha"})"},
      {R"({"projectName":"alp"})",
       "error: ambiguous project 'alp' — matches Alpha, Alphabet. Use a more specific name, or pass the project's id "
       "(list_projects) as projectId to tavo.quickTrack."},
      {R"({"projectName":"bet"})",
       R"({"dialog":"Timer für Alphabet gestartet.","entryId":"e-new","project":"Alphabet"})"},
      {R"({"projectName":"  "})", "error: unknown project '  '. Available projects: Alpha, Alphabet."},
      {R"({"projectName":"zeta"})", "error: unknown project 'zeta'. Available projects: Alpha, Alphabet."},
      {R"({"projectName":"alpha","projectId":" A2 "})",
       R"({"dialog":"Timer für Alphabet gestartet.","entryId":"e-new","project":"Alphabet"})"},
      {R"({"projectName":"alpha","projectId":"a3"})", "error: Projekt nicht gefunden."},
  };
  for (const auto& c : cases) EXPECT_EQ(run(handler, "tavo.quickTrack", c.params), c.expected) << c.params;
  handler.projects.clear();
  EXPECT_EQ(run(handler, "tavo.quickTrack", R"({"projectName":"  "})"),
            "error: unknown project '  '. Available projects: (none).");
}

TEST(RunAction, QuickTrackWhileTimersRunFollowsTheMode) {
  FakeHandler handler;
  handler.projects = {project("a1", "Alpha")};
  handler.running = {"A", std::nullopt, "B"};
  const std::string conflict =
      "error: Es läuft bereits ein Timer (A, B). Nochmal aufrufen mit mode=\"replace\" (laufenden ersetzen) oder "
      "mode=\"parallel\" (zusätzlich starten).";
  struct Case {
    std::string mode;
    std::string expected;
  };
  const Case cases[] = {
      {"", conflict},
      {R"(,"mode":" parallel")", conflict},
      {R"(,"mode":"PARALLEL")",
       R"({"dialog":"Zusätzlicher Timer für Alpha gestartet.","entryId":"e-par","project":"Alpha"})"},
      {R"(,"mode":"Replace")", R"({"dialog":"Timer für Alpha gestartet.","entryId":"e-new","project":"Alpha"})"},
      {R"(,"mode":" ASK ")",
       R"({"asking":true,"dialog":"Es läuft schon ein Timer (A, B). Entscheide in Tavo, ob du wechselst oder parallel startest.","project":"Alpha","reason":"timerRunning","running":"A, B"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(handler, "tavo.quickTrack", R"({"projectName":"Alpha","description":"d")" + c.mode + "}"),
              c.expected)
        << c.mode;
  }
  EXPECT_EQ(handler.calls,
            (std::vector<std::string>{"parallel a1 d", "start a1 d", "open_panel"}));

  handler.running = {std::nullopt};
  EXPECT_EQ(run(handler, "tavo.quickTrack", R"({"projectName":"Alpha"})"),
            "error: Es läuft bereits ein Timer (ein anderer Timer). Nochmal aufrufen mit mode=\"replace\" (laufenden "
            "ersetzen) oder mode=\"parallel\" (zusätzlich starten).");
  EXPECT_EQ(run(handler, "tavo.quickTrack", R"({"projectName":"Alpha","mode":"ask"})"),
            R"({"asking":true,"dialog":"Es läuft schon ein Timer (ein anderer Timer). Entscheide in Tavo, ob du wechselst oder parallel startest.","project":"Alpha","reason":"timerRunning","running":null})");
  handler.running.clear();
  EXPECT_EQ(run(handler, "tavo.quickTrack", R"({"projectName":"Alpha","mode":"ask"})"),
            R"({"dialog":"Timer für Alpha gestartet.","entryId":"e-new","project":"Alpha"})");
  handler.running.clear();
  for (auto& name : names(35)) handler.running.emplace_back(name);
  const auto answer = run(handler, "tavo.quickTrack", R"({"projectName":"Alpha"})");
  EXPECT_NE(answer.find("P29, P30, … (+5 more))"), std::string::npos) << answer;
}

TEST(RunAction, AddEntryReadsTimesStrictlyAndFlagsLeniently) {
  FakeHandler handler;
  EXPECT_EQ(run(handler, "tavo.addTimeEntry", R"({"start":"bad","end":"bad"})"),
            "error: invalid ISO-8601 date for 'start'");
  EXPECT_EQ(run(handler, "tavo.addTimeEntry", R"({"start":"2025-03-01T09:00:00Z","end":"2025-03-01"})"),
            "error: invalid ISO-8601 date for 'end'");
  struct Case {
    std::string billable;
    std::optional<bool> expected;
  };
  const Case cases[] = {{"1", true}, {"1.0", true}, {"0", false}, {"true", true}, {"false", false},
                        {"2", std::nullopt}, {"\"true\"", std::nullopt}, {"null", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(run(handler, "tavo.addTimeEntry",
                  R"({"projectId":"p","description":"d","notes":"n","start":"2025-03-01T09:00:00Z","end":"2025-03-01T10:00:00+01:00","billable":)" +
                      c.billable + "}"),
              R"({"dialog":"Eintrag angelegt.","entryId":"e-add"})");
    ASSERT_TRUE(handler.added);
    EXPECT_EQ(handler.added->billable, c.expected) << c.billable;
  }
  EXPECT_EQ(handler.added->project_id, "p");
  EXPECT_EQ(handler.added->notes, "n");
  EXPECT_EQ(handler.added->start, handler.added->end);
}

TEST(RunAction, CreateProjectFindsTheClientIgnoringCase) {
  FakeHandler handler;
  handler.clients = {client("c1", "ACME"), client("c2", std::nullopt), client("c3", "Ärzte")};
  EXPECT_EQ(run(handler, "tavo.createProject", R"({"clientName":" acme ","name":" Site ","hourlyRate":50.5})"),
            R"({"dialog":"Projekt angelegt.","projectId":"p-new"})");
  EXPECT_EQ(handler.created->client_id, "c1");
  EXPECT_EQ(handler.created->name, " Site ");
  EXPECT_EQ(handler.created->hourly_rate, 50.5);
  EXPECT_EQ(run(handler, "tavo.createProject", R"({"clientName":"ärzte","name":"X","hourlyRate":"50"})"),
            R"({"dialog":"Projekt angelegt.","projectId":"p-new"})");
  EXPECT_EQ(handler.created->client_id, "c3");
  EXPECT_EQ(handler.created->hourly_rate, std::nullopt);
  EXPECT_EQ(run(handler, "tavo.createProject", R"({"clientName":" Beta ","name":"X"})"),
            "error: unknown client 'Beta'. Available clients: ACME, Ärzte.");
  handler.clients = {client("c2", std::nullopt)};
  EXPECT_EQ(run(handler, "tavo.createProject", R"({"clientName":"Beta"})"),
            "error: unknown client 'Beta'. Available clients: (none).");
}

TEST(RunAction, HandlerFailuresReachTheCallerUnchanged) {
  FakeHandler handler;
  handler.failure = SuiteActionError(SuiteActionError::Kind::EntryInvoiced);
  EXPECT_EQ(run(handler, "tavo.editTimeEntry", R"({"entryId":"e1","description":"x"})"),
            "error: Eintrag ist fakturiert und schreibgeschützt.");
  EXPECT_EQ(handler.edited->description, "x");
  EXPECT_EQ(handler.edited->start, std::nullopt);
  EXPECT_EQ(run(handler, "tavo.editTimeEntry", R"({"entryId":"e1","start":"2025-03-01T09:00:00.5Z"})"),
            "error: invalid ISO-8601 date for 'start'");
  handler.failure = SuiteActionError::failed("Tavo is shutting down");
  EXPECT_EQ(run(handler, "tavo.startTimer", R"({"projectId":"p"})"), "error: Tavo is shutting down");
  handler.failure.reset();
  EXPECT_EQ(run(handler, "tavo.editTimeEntry", R"({"entryId":"e1","end":"2025-03-01T09:00:00Z"})"),
            R"({"dialog":"Eintrag aktualisiert.","entryId":"e1"})");
  EXPECT_EQ(run(handler, "tavo.startTimer", R"({"projectId":"p","description":"d"})"),
            R"({"dialog":"Timer gestartet.","entryId":"e-new"})");
}

TEST(DescribeAction, LabelsFollowTheLanguageExactly) {
  EXPECT_EQ(worker::describe_action("tavo.addTimeEntry", "{}", "de").label, "Zeit nachtragen");
  EXPECT_EQ(worker::describe_action("tavo.addTimeEntry", "{}", "de-DE").label, "Add time entry");
  EXPECT_EQ(worker::describe_action("tavo.addTimeEntry", "{}", "en").label, "Add time entry");
  EXPECT_EQ(worker::describe_action("tavo.quickTrack", "{}", "de").label, "Timer starten");
  EXPECT_EQ(worker::describe_action("ranvo.createInvoice", "{}", "de").label, "ranvo.createInvoice");
  const auto described = worker::describe_action("tavo.stopTimer", R"({"entryId":"e1","b":2})", "en");
  EXPECT_EQ(described.summary, "b: 2\nentryId: e1");
  EXPECT_EQ(worker::describe_action("tavo.stopTimer", "[]", "en").summary, "");
}

}  // namespace
}  // namespace tavo_zarvo::testing

namespace tavo_zarvo::testing {
namespace {

TEST(ActionWorkerHandleTest, AStartThatComesAfterTheStopRunsNothing) {
  tavo_testing::TempDir dir;
  auto core = zarvo_graph::core_store::CoreStore::open(dir.path());
  ASSERT_TRUE(core) << core.error().message();
  ASSERT_TRUE(core->register_actions(zarvo_graph::core_store::kCoreWriteWait,
                                     zarvo_graph::action_registry::tavo_action_registrations(tavo_core::Instant::now())));
  auto run = core->queue_action("tavo.stopTimer", "{}");
  ASSERT_TRUE(run);
  auto handler = std::make_shared<FakeHandler>();
  auto handle = worker::start(dir.path(), handler);
  handle->stop();
  handle->subscribe();
  EXPECT_TRUE(handler->calls.empty());
  auto state = zarvo_graph::sqlite::Connection::open(dir.path() / "core.sqlite")
                   ->query_text("SELECT state FROM action_queue WHERE id = '" + *run + "'");
  ASSERT_TRUE(state && *state);
  EXPECT_EQ(**state, "pending");
}

TEST(ActionWorkerHandleTest, SubscribingRunsTheQueuedActionsThroughTheRunner) {
  tavo_testing::TempDir dir;
  auto core = zarvo_graph::core_store::CoreStore::open(dir.path());
  ASSERT_TRUE(core) << core.error().message();
  ASSERT_TRUE(core->register_actions(zarvo_graph::core_store::kCoreWriteWait,
                                     zarvo_graph::action_registry::tavo_action_registrations(tavo_core::Instant::now())));
  auto run = core->queue_action("tavo.addTimeEntry", R"({"start":"2025-03-01"})");
  ASSERT_TRUE(run);
  auto handler = std::make_shared<FakeHandler>();
  auto handle = worker::start(dir.path(), handler);
  handle->subscribe();
  handle->stop();
  auto outcome = zarvo_graph::sqlite::Connection::open(dir.path() / "core.sqlite")
                     ->query_text("SELECT state || ' ' || errorText FROM action_queue WHERE id = '" + *run + "'");
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ(**outcome, "failed invalid ISO-8601 date for 'start'");
}

}  // namespace
}  // namespace tavo_zarvo::testing
