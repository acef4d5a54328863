#include "state_fixture.hpp"

#include <map>

#include "tavo_storage/inputs.hpp"
#include "tavo_storage/write_inputs.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_app::testing {

StateFixture::~StateFixture() {
  // The state is let go here once no worker holds it, so that it is destroyed on this thread:
  // a worker dropping the last reference would still be tearing it down (closing the store,
  // ending its threads) after the wait below, into the removed folder or the process's exit.
  EXPECT_TRUE(tavo_testing::wait_until([&] { return state.use_count() <= 1; }, std::chrono::seconds(30)))
      << "a worker still holds the application state";
  const std::weak_ptr<state::AppState> held = state;
  state.reset();
  EXPECT_TRUE(tavo_testing::wait_until([&] { return held.expired(); }, std::chrono::seconds(30)))
      << "a worker still holds the application state";
}

void StateFixture::SetUp() {
  paths = paths::AppPaths{dir.path() / "data", dir.path() / "config"};
  state = load();
  ASSERT_TRUE(state);
}

std::shared_ptr<state::AppState> StateFixture::load(state::LoadOptions options) {
  options.providers.webhooks = webhooks;
  options.providers.foreground = foreground;
  options.providers.idle = idle;
  options.providers.capture = capture;
  state::Host host{app, snapshots, alerts, clock};
  host.runtime = runtime;
  host.updater = updater;
  auto loaded = state::AppState::load(host, paths, std::move(options));
  EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
  return loaded ? *loaded : nullptr;
}

void StateFixture::exec(const std::string& sql) {
  auto connection = state->store().lock_connection();
  auto done = connection->exec(sql);
  ASSERT_TRUE(done) << sql;
}

std::int64_t StateFixture::query_int(const std::string& sql) {
  auto connection = state->store().lock_connection();
  auto stmt = connection->prepare(sql);
  EXPECT_TRUE(stmt);
  auto row = stmt->step();
  EXPECT_TRUE(row && *row) << sql;
  return stmt->get_int64(0);
}

std::string StateFixture::query_text(const std::string& sql) {
  auto connection = state->store().lock_connection();
  auto stmt = connection->prepare(sql);
  EXPECT_TRUE(stmt);
  auto row = stmt->step();
  EXPECT_TRUE(row && *row) << sql;
  return stmt->get_optional_text(0).value_or("");
}

void StateFixture::set_settings(const std::function<void(settings::AppSettings&)>& change) {
  auto inner = state->lock_settings();
  change(inner->settings);
}

std::string StateFixture::add_project(const std::string& name, const std::string& client) {
  const Instant now = clock->utc_now();
  if (!client_ids.contains(client)) {
    tavo_storage::ClientInput input;
    input.name = client;
    auto made = store().create_client(input, now);
    EXPECT_TRUE(made) << made.error().message();
    client_ids[client] = made->client.id;
  }
  tavo_storage::ProjectInput input;
  input.client_id = client_ids[client];
  input.name = name;
  auto made = store().create_project(client_ids[client], input, now);
  EXPECT_TRUE(made) << made.error().message();
  return made->project.id;
}

void StateFixture::hold_prompts() {
  auto prompts = state->lock_prompts();
  auto windows = state->lock_windows();
  prompts->recovery = state::PendingRecovery{"r1", {}};
  prompts->idle_recovery = state::PendingIdleRecovery{"i1", {}, utc(2025, 3, 7, 11, 0)};
  prompts->nudge = state::OfferedNudge{"n1", "aiSession"};
  windows->highlight = ipc::EntryHighlight{};
  windows->onboarding_preselection = "p1";
}

std::string StateFixture::client_of(const std::string& project_id) {
  return query_text("SELECT client_id FROM project WHERE id = '" + project_id + "'");
}

std::string StateFixture::add_running(const std::string& project_id, Instant start, std::optional<Instant> heartbeat) {
  static int counter = 0;
  const std::string id = "run-" + std::to_string(++counter);
  exec("INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, is_running, last_heartbeat) "
       "SELECT '" + id + "', client_id, id, 'work', '" + tavo_core::format_db_timestamp(start) + "', 1, " +
       (heartbeat ? "'" + tavo_core::format_db_timestamp(*heartbeat) + "'" : std::string("NULL")) +
       " FROM project WHERE id = '" + project_id + "'");
  return id;
}

void StateFixture::add_finished(const std::string& project_id, Instant start, Instant end) {
  static int counter = 0;
  exec("INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
       "is_running) SELECT 'done-" + std::to_string(++counter) + "', client_id, id, 'work', '" +
       tavo_core::format_db_timestamp(start) + "', '" + tavo_core::format_db_timestamp(end) + "', 0, 0 FROM project "
       "WHERE id = '" + project_id + "'");
}

std::optional<Instant> StateFixture::end_of(const std::string& id) {
  auto entry = store().get_entry(id);
  EXPECT_TRUE(entry && *entry) << id;
  return entry && *entry ? (*entry)->end_time : std::nullopt;
}

std::optional<Instant> StateFixture::heartbeat_of(const std::string& id) {
  auto entry = store().get_entry(id);
  EXPECT_TRUE(entry && *entry) << id;
  return entry && *entry ? (*entry)->last_heartbeat : std::nullopt;
}

}  // namespace tavo_app::testing
