#include "state_fixture.hpp"

#include <map>

#include "tavo_storage/inputs.hpp"
#include "tavo_storage/write_inputs.hpp"

namespace tavo_app::testing {

namespace {

const std::map<std::string, std::pair<std::string, std::string>, std::less<>>& texts() {
  static const std::map<std::string, std::pair<std::string, std::string>, std::less<>> table = {
      {"settings.general.updates.notice.installRunning",
       {"Tavo is installing an update. Try again after it restarts.",
        "Tavo installiert ein Update. Versuche es nach dem Neustart erneut."}},
      {"settings.general.updates.notice.finishRecovery",
       {"Finish timer recovery before installing the update.", "Schließe die Timer-Wiederherstellung ab."}},
      {"menubar.workingOn", {"Working on %@", "Arbeit an %@"}},
      {"quickadd.project.fallback", {"project", "Projekt"}},
      {"timer.error.stopAtFuture", {"The end cannot be in the future.", "Das Ende darf nicht in der Zukunft liegen."}},
      {"timer.error.stopAtBeforeStart",
       {"The end must be after the timer's start.", "Das Ende muss nach dem Beginn des Timers liegen."}},
      {"timer.error.saveFailed",
       {"Stopping the timer failed — the time entry may not have been saved. Please check your entries. (%@)",
        "Der Timer konnte nicht gestoppt werden — der Zeiteintrag wurde möglicherweise nicht gespeichert. Bitte prüfe "
        "deine Einträge. (%@)"}},
      {"timer.error.resumeFailed",
       {"The timer could not be resumed — the entry remains stopped at the last saved time. (%@)",
        "Der Timer konnte nicht fortgesetzt werden — der Eintrag bleibt zum zuletzt gespeicherten Zeitpunkt gestoppt. "
        "(%@)"}},
      {"timer.error.startFailed", {"Couldn't start timer: %@", "Timer konnte nicht gestartet werden: %@"}},
      {"internal.client.name", {"Internal", "Intern"}},
      {"internal.project.name", {"General", "Allgemein"}},
      {"secrets.error.unavailable",
       {"The system credential store is locked or unavailable. Unlock it and try again.",
        "Der Schlüsselbund des Systems ist gesperrt oder nicht verfügbar. Entsperre ihn und versuche es erneut."}},
      {"entry.error.overlap", {"Overlaps another entry.", "Überschneidet sich mit einem anderen Eintrag."}},
      {"main.palette.suite.timerRunning",
       {"A timer is already running (%@). Choose in Tavo whether to switch or start in parallel.",
        "Es läuft schon ein Timer (%@). Entscheide in Tavo, ob du wechselst oder parallel startest."}},
      {"main.palette.suite.timerRunningUnnamed",
       {"A timer is already running. Choose in Tavo whether to switch or start in parallel.",
        "Es läuft schon ein Timer. Entscheide in Tavo, ob du wechselst oder parallel startest."}},
      {"onboarding.error.create_failed", {"Couldn’t create: %@", "Anlegen fehlgeschlagen: %@"}},
  };
  return table;
}

}  // namespace

std::optional<std::string> TestCatalogue::find(std::string_view language, std::string_view key) const {
  auto it = texts().find(key);
  if (it == texts().end()) return std::nullopt;
  return language == "de" ? it->second.second : it->second.first;
}

void install_test_catalogue() { text::install_catalogues(std::make_shared<TestCatalogue>()); }

void StateFixture::SetUp() {
  install_test_catalogue();
  reset_install_gate();
  paths = paths::AppPaths{dir.path() / "data", dir.path() / "config"};
  state = load();
  ASSERT_TRUE(state);
}

std::shared_ptr<state::AppState> StateFixture::load(state::LoadOptions options) {
  options.providers.webhooks = webhooks;
  options.providers.foreground = foreground;
  options.providers.idle = idle;
  state::Host host{app, snapshots, alerts, clock};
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
  auto inner = state->lock();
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
