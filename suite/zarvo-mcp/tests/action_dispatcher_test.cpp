// The action dispatcher on a real suite container: actions registered through the core store,
// runs taken up by the real action worker (in this process for core and for a running owner),
// and the owner started for real: a program playing ranvo, copied outside the container as
// ranvo-sibling, that records how it was started.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_testing/process_gone.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/wait_until.hpp"
#include "zarvo_graph/action_worker.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/graph_reader.hpp"
#include "zarvo_mcp/action_dispatcher.hpp"

namespace zarvo_mcp::testing {
namespace {

namespace fs = std::filesystem;
namespace ad = zarvo_mcp::action_dispatcher;
using namespace std::chrono_literals;
using ad::DispatchOutcome;
using tavo_testing::ScopedEnv;
using zarvo_graph::SuiteApp;
using Kind = DispatchOutcome::Kind;

constexpr std::string_view kTarget = "zarvo_mcp::action_dispatcher";

// A fresh home (no sibling installed anywhere), a default container elsewhere, and a suite
// container made by the store's own migrations.
class Dispatcher : public ::testing::Test {
 protected:
  Dispatcher()
      : home_("HOME", (dir_.path() / "home").string()),
        xdg_("XDG_DATA_HOME", (dir_.path() / "xdg").string()),
        container_variable_("ZARVO_CONTAINER_DIR", (dir_.path() / "elsewhere").string()) {
    fs::create_directories(dir_.path() / "home");
    level_ = tavo_core::log::min_level();
    tavo_core::log::set_min_level(tavo_core::log::Level::debug);
  }
  ~Dispatcher() override {
    tavo_core::log::set_min_level(level_);
    if (owner_pid_ > 0) {
      std::ofstream(apps() / "owner-stop") << "stop";
      tavo_testing::wait_until([&] { return tavo_testing::process_gone(owner_pid_); }, 20s);
    }
  }

  // The container, made with its core store unless `none`.
  const fs::path& container() {
    if (!made_) {
      made_ = true;
      auto core = zarvo_graph::core_store::CoreStore::open(container_);
      EXPECT_TRUE(core) << core.error().message();
    }
    return container_;
  }
  void use_default_container() { container_ = dir_.path() / "xdg" / "zarvo"; }

  void action(const std::string& id, SuiteApp app, const std::string& schema, const std::string& dispatch) {
    auto core = zarvo_graph::core_store::CoreStore::open(container());
    ASSERT_TRUE(core);
    const auto now = tavo_core::Instant::now();
    ASSERT_TRUE(core->register_actions(10s, {{id, id, schema, dispatch, now, app}}));
  }
  void safe_action(const std::string& id, SuiteApp app, const std::string& schema = "{}") {
    action(id, app, schema, R"({"safe":true})");
  }

  zarvo_graph::GraphResult<DispatchOutcome> dispatch(std::string_view id, std::string_view params,
                                                     SuiteApp caller = SuiteApp::Tavo) {
    return ad::dispatch_action(container(), caller, id, params);
  }
  DispatchOutcome outcome(std::string_view id, std::string_view params) {
    auto done = dispatch(id, params);
    EXPECT_TRUE(done) << done.error().message();
    return done ? *done : DispatchOutcome{};
  }

  std::optional<zarvo_graph::QueuedAction> row(const std::string& id) {
    auto reader = zarvo_graph::GraphReader::open(container());
    auto found = reader.queued_action(id);
    EXPECT_TRUE(found);
    return found ? *found : std::nullopt;
  }
  long queued_rows() {
    auto core = zarvo_graph::core_store::CoreStore::open(container());
    auto connection = core->lock_connection();
    auto count = connection->connection().prepare("SELECT COUNT(*) FROM action_queue");
    if (!count || !count->step()) return -1;
    return static_cast<long>(count->get_int64(0));
  }
  std::string counter() {
    auto text = tavo_core::file_io::read_file(container_ / "graph.changed");
    return text ? *text : std::string("<none>");
  }
  bool launching() const { return fs::exists(zarvo_graph::app_registry::launching_marker_path(container_, SuiteApp::Ranvo)); }

  // The real worker for an application, in this process; it answers with the parameters.
  std::shared_ptr<zarvo_graph::action_worker::ActionWorker> worker_for(SuiteApp app) {
    auto worker = zarvo_graph::action_worker::ActionWorker::create(
        container(), app, [](const std::string&, const std::string& params) -> tavo_core::Result<std::string, std::string> {
          return params;
        });
    worker->start();
    return worker;
  }

  // The owner program, copied outside the container under `name` and registered there.
  fs::path apps() const { return dir_.path() / "apps"; }
  fs::path install_owner(const std::string& mode, const std::string& name = "ranvo-sibling") {
    fs::create_directories(apps());
    const auto program = apps() / name;
    fs::copy_file(ZARVO_MCP_ACTION_OWNER, program, fs::copy_options::overwrite_existing);
    std::ofstream(apps() / "owner-mode") << mode;
    register_owner(program);
    return program;
  }
  void register_owner(const fs::path& executable) {
    const auto file = zarvo_graph::app_registry::registration_file_path(container(), SuiteApp::Ranvo);
    fs::create_directories(file.parent_path());
    nlohmann::json registration = zarvo_graph::app_registry::AppRegistration{executable.string(), "1.0"};
    ASSERT_FALSE(tavo_core::file_io::write_file(file, registration.dump()));
  }
  nlohmann::json owner_start() {
    const auto file = apps() / "owner-start.json";
    if (!tavo_testing::wait_until([&] { return fs::exists(file); }, 20s)) return nullptr;
    auto start = nlohmann::json::parse(*tavo_core::file_io::read_file(file));
    owner_pid_ = start["pid"].get<pid_t>();
    return start;
  }

  tavo_testing::TempDir dir_;
  ScopedEnv home_, xdg_, container_variable_;
  fs::path container_ = dir_.path() / "suite";
  bool made_ = false;
  pid_t owner_pid_ = -1;
  tavo_core::log::Level level_;
};

TEST_F(Dispatcher, UnknownIdsAndContainersWithoutACoreStoreWriteNothing) {
  auto none = ad::dispatch_action(dir_.path() / "empty", SuiteApp::Tavo, "ranvo.createInvoice", "{}");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, DispatchOutcome::unknown_action());
  EXPECT_FALSE(fs::exists(dir_.path() / "empty" / "core.sqlite"));

  safe_action("ranvo.createInvoice", SuiteApp::Ranvo);
  EXPECT_EQ(outcome("ranvo.createinvoice", "{}"), DispatchOutcome::unknown_action());
  EXPECT_EQ(queued_rows(), 0);
}

TEST_F(Dispatcher, OwnAndUnsafeActionsAreNotAllowedAndTouchNothing) {
  install_owner("done");
  safe_action("tavo.quickTrack", SuiteApp::Tavo);
  action("ranvo.absent", SuiteApp::Ranvo, "{}", "{}");
  action("ranvo.false", SuiteApp::Ranvo, "{}", R"({"safe":false})");
  action("ranvo.text", SuiteApp::Ranvo, "{}", R"({"safe":"true"})");
  action("ranvo.broken", SuiteApp::Ranvo, "{}", "not json");
  const auto before = counter();
  for (const char* id : {"tavo.quickTrack", "ranvo.absent", "ranvo.false", "ranvo.text", "ranvo.broken"})
    EXPECT_EQ(outcome(id, "not even params"), DispatchOutcome::not_allowed()) << id;
  EXPECT_EQ(queued_rows(), 0);
  EXPECT_EQ(counter(), before);
  EXPECT_FALSE(launching());
  EXPECT_FALSE(fs::exists(apps() / "owner-start.json"));
}

TEST_F(Dispatcher, ParametersMustBeAnObjectWithTheRequiredMembers) {
  safe_action("core.note", SuiteApp::Core, R"({"required":["a","b",3]})");
  for (const char* params : {"[]", "null", "2", "{broken", ""})
    EXPECT_EQ(outcome("core.note", params), DispatchOutcome::invalid("params must be a JSON object")) << params;
  EXPECT_EQ(outcome("core.note", R"({"b":1})"), DispatchOutcome::invalid("missing required param 'a'"));
  EXPECT_EQ(queued_rows(), 0);
  const auto worker = worker_for(SuiteApp::Core);
  const auto passed = outcome("core.note", R"({"a":null,"b":""})");
  EXPECT_EQ(passed.kind, Kind::Done);
  EXPECT_EQ(passed.result_json, R"({"a":null,"b":""})");
}

TEST_F(Dispatcher, RequiredParametersFollowTheSchemaAlone) {
  struct Case {
    const char* params;
    const char* schema;
    std::optional<std::string> missing;
  };
  const Case cases[] = {
      {"{}", "not json", std::nullopt},       {"{}", "[]", std::nullopt},
      {"{}", R"({"required":[]})", std::nullopt}, {"{}", R"({"required":"a"})", std::nullopt},
      {R"({"a":1})", R"({"required":[1,"a","b"]})", "b"}, {"[]", R"({"required":["a"]})", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(ad::missing_required_param(c.params, c.schema), c.missing) << c.schema;
}

TEST_F(Dispatcher, PaletteDefaultsFillBlankParametersAndRewriteTheText) {
  action("core.defaults", SuiteApp::Core, "{}", R"({"safe":true,"paletteParams":{"y":2,"x":"d"}})");
  action("core.required", SuiteApp::Core, R"({"required":["x"]})", R"({"safe":true,"paletteParams":{"x":"d"}})");
  action("core.missing", SuiteApp::Core, "{}", R"({"safe":true})");
  action("core.empty", SuiteApp::Core, "{}", R"({"safe":true,"paletteParams":{}})");
  action("core.array", SuiteApp::Core, "{}", R"({"safe":true,"paletteParams":["x"]})");
  const auto worker = worker_for(SuiteApp::Core);
  EXPECT_EQ(outcome("core.defaults", R"({"x":"  ","y":5})").result_json, R"({"x":"d","y":5})");
  EXPECT_EQ(outcome("core.defaults", "{}").result_json, R"({"x":"d","y":2})");
  EXPECT_EQ(outcome("core.required", "{}"), DispatchOutcome::invalid("missing required param 'x'"));
  for (const char* id : {"core.missing", "core.empty", "core.array"}) {
    const auto done = outcome(id, R"({ "z" : 1, "a":"  "})");
    ASSERT_EQ(done.kind, Kind::Done) << id;
    EXPECT_EQ(row(done.queue_id)->params_json, R"({ "z" : 1, "a":"  "})") << id;
  }
}

TEST_F(Dispatcher, AnOwnerThatIsNotInstalledGetsNothingQueued) {
  safe_action("ranvo.createInvoice", SuiteApp::Ranvo);
  EXPECT_EQ(outcome("ranvo.createInvoice", "{}"), DispatchOutcome::app_not_installed(SuiteApp::Ranvo));
  EXPECT_EQ(queued_rows(), 0);
}

TEST_F(Dispatcher, CoreActionsAndRunningOwnersAreQueuedAndAnnouncedWithoutAStart) {
  install_owner("done");
  safe_action("core.note", SuiteApp::Core);
  safe_action("ranvo.createInvoice", SuiteApp::Ranvo);
  const auto core_worker = worker_for(SuiteApp::Core);
  const auto before = counter();
  const auto noted = outcome("core.note", R"({"n":1})");
  EXPECT_EQ(noted.kind, Kind::Done);
  EXPECT_NE(counter(), before);
  // This process holds ranvo's presence, so ranvo runs.
  auto presence = zarvo_graph::app_registry::AppRegistry(container()).register_app(SuiteApp::Ranvo, apps() / "ranvo-sibling", "1.0");
  ASSERT_TRUE(presence);
  const auto ranvo_worker = worker_for(SuiteApp::Ranvo);
  const auto invoiced = outcome("ranvo.createInvoice", R"({"n":2})");
  EXPECT_EQ(invoiced, DispatchOutcome::done(invoiced.queue_id, R"({"n":2})"));
  EXPECT_EQ(invoiced.queue_id.size(), 36u);
  EXPECT_FALSE(launching());
  EXPECT_FALSE(fs::exists(apps() / "owner-start.json"));
}

TEST_F(Dispatcher, AnUnregisteredOwnerIsLeftToTheChangeBus) {
  fs::create_directories(dir_.path() / "home" / ".local" / "bin");
  std::ofstream(dir_.path() / "home" / ".local" / "bin" / "ranvo") << "installed";
  safe_action("ranvo.createInvoice", SuiteApp::Ranvo);
  tavo_core::log::Capture capture;
  auto worker_later = std::async(std::launch::async, [&] {
    tavo_testing::wait_until([&] { return queued_rows() == 1; }, 5s);
    return worker_for(SuiteApp::Ranvo);
  });
  const auto done = outcome("ranvo.createInvoice", "{}");
  EXPECT_EQ(done.kind, Kind::Done);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::debug, kTarget,
                               "action for ranvo: app not registered in the container; relying on the change bus"));
  EXPECT_FALSE(launching());
}

TEST_F(Dispatcher, ExecutableChecksComeInTheirOrder) {
  fs::create_directories(apps());
  for (const char* name : {"RANVO Desktop", "Ranv\u00f8", "ranvo", "other"}) std::ofstream(apps() / name) << "x";
  fs::create_directories(container() / "bin");
  std::ofstream(container() / "bin" / "ranvo") << "x";
  struct Case {
    std::string executable;
    SuiteApp app;
    std::optional<std::string> refused;
  };
  const Case cases[] = {
      {"ranvo", SuiteApp::Ranvo, "registered executable is not absolute"},
      {(apps() / "other").string(), SuiteApp::Ranvo, "registered executable is not named like the app"},
      {(apps() / "ranvo").string(), SuiteApp::Core, "registered executable is not named like the app"},
      {(container() / "bin" / "ranvo").string(), SuiteApp::Ranvo, "registered executable lies inside the shared container"},
      {(container() / "bin" / ".." / "bin" / "ranvo").string(), SuiteApp::Ranvo,
       "registered executable lies inside the shared container"},
      {(apps() / "ranvo-missing").string(), SuiteApp::Ranvo, "registered executable does not exist"},
      {apps().string() + "/", SuiteApp::Ranvo, "registered executable is not named like the app"},
      {(dir_.path() / "ranvo-folder").string(), SuiteApp::Ranvo, "registered executable does not exist"},
      {(apps() / "RANVO Desktop").string(), SuiteApp::Ranvo, std::nullopt},
      {(apps() / "Ranv\u00f8").string(), SuiteApp::Ranvo, std::nullopt},
  };
  fs::create_directories(dir_.path() / "ranvo-folder");
  for (const auto& c : cases) {
    const auto checked = ad::validate_executable(container(), c.app, {c.executable, "1"});
    if (c.refused) {
      ASSERT_FALSE(checked) << c.executable;
      EXPECT_EQ(checked.error(), *c.refused) << c.executable;
    } else {
      ASSERT_TRUE(checked) << c.executable << ": " << checked.error();
      EXPECT_EQ(*checked, fs::path(c.executable));
    }
  }
  EXPECT_EQ(ad::launch_app("ranvo", container(), false).error(), "registered executable is not absolute");
}

TEST_F(Dispatcher, ABadRegistrationIsLoggedAndTheRunStaysQueued) {
  install_owner("done");
  register_owner(apps() / "other-program");
  safe_action("ranvo.createInvoice", SuiteApp::Ranvo);
  std::ofstream(dir_.path() / "home" / ".local-ranvo") << "x";
  fs::create_directories(dir_.path() / "home" / ".local" / "bin");
  std::ofstream(dir_.path() / "home" / ".local" / "bin" / "ranvo") << "installed";
  tavo_core::log::Capture capture;
  const auto queued = outcome("ranvo.createInvoice", "{}");
  EXPECT_EQ(queued.kind, Kind::NotFinished);
  EXPECT_EQ(row(queued.queue_id)->state, zarvo_graph::ActionState::Pending);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, kTarget,
                               "not starting ranvo (" + (apps() / "other-program").string() +
                                   "): registered executable is not named like the app"));
  EXPECT_FALSE(launching());
}

TEST_F(Dispatcher, AProgramThatCannotStartIsLoggedAndItsClaimRemoved) {
  const auto program = install_owner("done");
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
  safe_action("ranvo.createInvoice", SuiteApp::Ranvo);
  tavo_core::log::Capture capture;
  EXPECT_EQ(outcome("ranvo.createInvoice", "{}").kind, Kind::NotFinished);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, kTarget,
                               "could not start ranvo (" + program.string() + "): Permission denied"));
  EXPECT_FALSE(launching());
}

TEST_F(Dispatcher, TheOwnerStartsOnItsOwnInTheBackgroundAndAnswers) {
  install_owner("done");
  safe_action("ranvo.createInvoice", SuiteApp::Ranvo);
  // A lock this process holds must not reach the owner.
  const auto held = dir_.path() / "held.oslock";
  const int lock_fd = ::open(held.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock_fd, 0);
  ASSERT_EQ(::flock(lock_fd, LOCK_EX), 0);
  const int leaky_fd = ::open(held.c_str(), O_RDONLY);  // without close-on-exec

  const auto done = outcome("ranvo.createInvoice", "{}");
  EXPECT_EQ(done, DispatchOutcome::done(done.queue_id, R"({"dialog":"Rechnung erstellt."})"));
  const auto start = owner_start();
  ASSERT_FALSE(start.is_null());
  EXPECT_EQ(start["argv"], nlohmann::json({"--background"}));
  EXPECT_EQ(start["cwd"], apps().string());
  EXPECT_EQ(start["container"], container().string());
  EXPECT_EQ(start["sid"], start["pid"]);
  EXPECT_NE(start["ppid"].get<pid_t>(), ::getpid());
  std::vector<std::string> descriptors;
  for (const auto& [fd, target] : start["fds"].items()) {
    // The owner's own reading of the folder shows up as one more descriptor.
    if (target.get<std::string>().starts_with("/proc/")) continue;
    descriptors.push_back(fd + "=" + target.get<std::string>());
  }
  EXPECT_EQ(descriptors, (std::vector<std::string>{"0=/dev/null", "1=/dev/null", "2=/dev/null"}));

  std::ofstream(apps() / "owner-stop") << "stop";
  EXPECT_TRUE(tavo_testing::wait_until([&] { return tavo_testing::process_gone(owner_pid_); }, 20s));
  // Neither the owner nor the process that started it is left to this one to reap.
  int status = 0;
  EXPECT_EQ(::waitpid(owner_pid_, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  ::close(leaky_fd);
  ::close(lock_fd);
}

TEST_F(Dispatcher, TheDefaultContainerIsNotNamedToTheOwner) {
  use_default_container();
  install_owner("done");
  safe_action("ranvo.createInvoice", SuiteApp::Ranvo);
  EXPECT_EQ(outcome("ranvo.createInvoice", "{}").kind, Kind::Done);
  EXPECT_TRUE(owner_start()["container"].is_null());
}

TEST_F(Dispatcher, TwoDispatchesWithinTheWindowStartTheOwnerOnce) {
  install_owner("late");
  safe_action("ranvo.createInvoice", SuiteApp::Ranvo);
  auto first = std::async(std::launch::async, [&] { return outcome("ranvo.createInvoice", R"({"n":1})"); });
  // The owner has started and not registered yet: its launch claim stands.
  ASSERT_FALSE(owner_start().is_null());
  ASSERT_FALSE(zarvo_graph::app_registry::AppRegistry(container()).is_alive(SuiteApp::Ranvo));
  const auto second = outcome("ranvo.createInvoice", R"({"n":2})");
  EXPECT_EQ(second.kind, Kind::Done);
  EXPECT_EQ(first.get().kind, Kind::Done);
  std::ifstream starts(apps() / "owner-starts.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(starts, line);) lines.push_back(line);
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(Dispatcher, ARunDoneAfterThreeSecondsIsDoneAndOneStillRunningIsNotFinished) {
  install_owner("slow");
  safe_action("ranvo.createInvoice", SuiteApp::Ranvo);
  const auto started = std::chrono::steady_clock::now();
  const auto slow = outcome("ranvo.createInvoice", "{}");
  EXPECT_EQ(slow.kind, Kind::Done);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 3s);
  ASSERT_FALSE(owner_start().is_null());
  std::ofstream(apps() / "owner-mode") << "never";
  std::ofstream(apps() / "owner-stop") << "stop";
  ASSERT_TRUE(tavo_testing::wait_until([&] { return tavo_testing::process_gone(owner_pid_); }, 20s));
  fs::remove(apps() / "owner-start.json");
  fs::remove(apps() / "owner-stop");
  fs::remove(zarvo_graph::app_registry::launching_marker_path(container(), SuiteApp::Ranvo));
  const auto waiting = outcome("ranvo.createInvoice", "{}");
  ASSERT_EQ(waiting.kind, Kind::NotFinished);
  owner_start();
  const auto left = row(waiting.queue_id);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->state, zarvo_graph::ActionState::Running);
}

TEST(OutcomeFromRow, EveryStateOfTheRow) {
  using zarvo_graph::ActionState;
  auto queued = [](ActionState state, std::optional<std::string> result, std::optional<std::string> error) {
    zarvo_graph::QueuedAction row;
    row.id = "q";
    row.state = state;
    row.result_json = std::move(result);
    row.error_text = std::move(error);
    return std::optional<zarvo_graph::QueuedAction>(row);
  };
  struct Case {
    std::optional<zarvo_graph::QueuedAction> row;
    DispatchOutcome outcome;
  };
  const Case cases[] = {
      {std::nullopt, DispatchOutcome::not_finished("q")},
      {queued(ActionState::Pending, {}, {}), DispatchOutcome::not_finished("q")},
      {queued(ActionState::Running, "{}", {}), DispatchOutcome::not_finished("q")},
      {queued(ActionState::Done, std::nullopt, {}), DispatchOutcome::done("q", "{}")},
      {queued(ActionState::Done, "ok", {}), DispatchOutcome::done("q", "\"ok\"")},
      {queued(ActionState::Done, R"({ "b": 1, "a": [true] })", {}), DispatchOutcome::done("q", R"({"a":[true],"b":1})")},
      {queued(ActionState::Failed, {}, std::nullopt), DispatchOutcome::failed("q", "action failed")},
      {queued(ActionState::Failed, {}, ""), DispatchOutcome::failed("q", "")},
      {queued(ActionState::Failed, {}, "Abgelehnt"), DispatchOutcome::failed("q", "Abgelehnt")},
  };
  for (const auto& c : cases) EXPECT_EQ(ad::outcome_from_row("q", c.row), c.outcome);
}

}  // namespace
}  // namespace zarvo_mcp::testing
