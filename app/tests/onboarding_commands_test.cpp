// The onboarding commands through the dispatcher, over the fixture's real store, state.json
// and settings.json in the fixture's folder.

#include "tavo_app/commands/onboarding.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command_dispatch_fixture.hpp"

namespace tavo_app::testing {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view kMissingNames = "Client or project could not be saved correctly.";

class OnboardingCommands : public CommandDispatch {
 protected:
  // The file as written, or an empty object when there is none.
  ordered_json file_json(const std::filesystem::path& path) {
    auto text = read_file(path);
    if (!text) return ordered_json::object();
    return ordered_json::parse(*text, nullptr, false);
  }
  ordered_json state_json() { return file_json(paths.state_file()); }
  ordered_json settings_json() { return file_json(paths.settings_file()); }

  ordered_json setup(const std::string& client, const std::string& rate, const std::string& project,
             std::optional<std::string> client_id = std::nullopt, std::optional<std::string> project_id = std::nullopt) {
    ordered_json input{{"clientName", client}, {"hourlyRateText", rate}, {"projectName", project}};
    if (client_id) input["clientId"] = *client_id;
    if (project_id) input["projectId"] = *project_id;
    return ok("onboarding_complete_setup", {{"input", input}});
  }

  std::int64_t clients() { return query_int("SELECT COUNT(*) FROM client"); }
  std::int64_t projects() { return query_int("SELECT COUNT(*) FROM project"); }
  std::optional<std::string> first_play() { return state->lock_windows()->onboarding_preselection; }
  std::optional<tavo_core::Client> client_named(const std::string& name) {
    auto all = store().list_clients();
    EXPECT_TRUE(all);
    for (const auto& c : *all) {
      if (c.name == name) return c;
    }
    return std::nullopt;
  }
  std::vector<tavo_core::Project> projects_of(const std::string& client_id) {
    auto all = store().projects_of_client(client_id);
    EXPECT_TRUE(all);
    return all ? *all : std::vector<tavo_core::Project>{};
  }

  const ordered_json kDone = ordered_json{{"ok", true}, {"entryId", nullptr}, {"error", nullptr}};
};

ordered_json failed(std::string_view text) { return ordered_json{{"ok", false}, {"entryId", nullptr}, {"error", text}}; }

TEST_F(OnboardingCommands, ThePhaseIsKeptInTheStateFile) {
  EXPECT_EQ(ok("onboarding_set_phase", {{"phase", "timeline"}}), ordered_json(nullptr));
  EXPECT_EQ(state_json()["onboardingPhase"], "timeline");
  const auto written = read_file(paths.state_file());

  struct Case {
    ordered_json args;
    std::string text;
  };
  const Case refusals[] = {
      {{{"phase", "Setup"}},
       "invalid args `phase` for command `onboarding_set_phase`: unknown variant `Setup`, expected one of "
       "`quickTrack`, `nudge`, `timeline`, `drag`, `trayHint`, `setup`"},
      {ordered_json::object(),
       "invalid args `phase` for command `onboarding_set_phase`: command onboarding_set_phase missing required key "
       "phase"},
  };
  for (const auto& c : refusals) EXPECT_EQ(refused("onboarding_set_phase", c.args), c.text);
  EXPECT_EQ(read_file(paths.state_file()), written);

  EXPECT_EQ(ok("onboarding_set_phase", {{"phase", "setup"}}), ordered_json(nullptr));
  EXPECT_EQ(state_json()["onboardingPhase"], "setup");
  EXPECT_EQ(state_json()["hasCompletedOnboarding"], false);
  EXPECT_EQ(state->runtime().onboarding_phase, state::OnboardingPhase::setup);
}

TEST_F(OnboardingCommands, ANewClientAndProjectAreCreatedAnnouncedAndStartedFirst) {
  const auto revision = state->data_revision();
  EXPECT_EQ(setup(" Acme ", "85,50", "\tWebsite "), kDone);

  const auto client = client_named("Acme");
  ASSERT_TRUE(client);
  EXPECT_DOUBLE_EQ(client->hourly_rate, 85.5);
  EXPECT_EQ(client->color, "#A6A8C4");
  const auto made = projects_of(client->id);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].name, "Website");
  EXPECT_EQ(clients(), 1);
  EXPECT_EQ(first_play(), made[0].id);
  EXPECT_FALSE(state->lock_windows()->onboarding_pair);
  EXPECT_GT(state->data_revision(), revision);

  // The first client and project reach the webhooks like any other.
  EXPECT_EQ(webhooks->names(), (std::vector<std::string>{"client_created", "project_created"}));

  EXPECT_EQ(state_json()["hasCompletedOnboarding"], true);
  EXPECT_EQ(state_json()["onboardingPhase"], nullptr);
}

TEST_F(OnboardingCommands, TheHourlyRateAsTyped) {
  struct Case {
    const char* text;
    double rate;
  };
  const Case cases[] = {
      {"85,50", 85.5}, {" 12.5 ", 12.5}, {"1000000", 1000000}, {"abc", 0},
      {"-5", 0},       {"2000000", 0},   {"", 0},               {"1.000,50", 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "Client " + std::to_string(++n);
    EXPECT_EQ(setup(name, c.text, "P"), kDone) << c.text;
    const auto client = client_named(name);
    ASSERT_TRUE(client) << c.text;
    EXPECT_DOUBLE_EQ(client->hourly_rate, c.rate) << c.text;
  }
}

TEST_F(OnboardingCommands, BlankNamesAreRefusedAndNothingIsWritten) {
  const auto site = add_project("Site", "Acme");
  const std::string acme = client_of(site);
  struct Case {
    const char* client;
    const char* project;
    std::optional<std::string> client_id;
  };
  const Case cases[] = {
      {" \t ", "Website", std::nullopt},
      {"Acme", "  ", std::nullopt},
      {"\u3000", "Website", std::nullopt},  // an ideographic space is white space too
      {"Neu", "\u00a0\n", acme},            // even with a client picked
  };
  for (const auto& c : cases) {
    EXPECT_EQ(setup(c.client, "80", c.project, c.client_id), failed(kMissingNames)) << c.client << "|" << c.project;
  }
  EXPECT_EQ(clients(), 1);
  EXPECT_EQ(projects(), 1);
  EXPECT_TRUE(webhooks->names().empty());
  EXPECT_FALSE(first_play());
  EXPECT_FALSE(state->runtime().has_completed_onboarding);
  EXPECT_NE(state_json().value("hasCompletedOnboarding", false), true);
}

TEST_F(OnboardingCommands, APickedClientAndProjectAreUsedOnlyWhenTheyBelongTogether) {
  const std::string site = add_project("Site", "Acme");
  const std::string acme = client_of(site);
  const std::string other = add_project("Other", "Beta");
  const std::string beta = client_of(other);
  exec("INSERT INTO client (id, name, color, hourly_rate, is_active, created_at, updated_at) "
       "VALUES ('archived-client', 'Old', '#000000', 10, 0, '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')");

  // Active and together, with the ids in another letter case: nothing is created.
  auto upper = [](std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
  };
  EXPECT_EQ(setup("ignored", "1", "ignored", upper(acme), upper(site)), kDone);
  EXPECT_EQ(first_play(), site);
  EXPECT_EQ(clients(), 3);
  EXPECT_EQ(projects(), 2);
  EXPECT_TRUE(webhooks->names().empty());

  // The picked project belongs to another client: a new project for the picked client.
  EXPECT_EQ(setup("ignored", "1", " Launch ", acme, other), kDone);
  const auto acme_projects = projects_of(acme);
  ASSERT_EQ(acme_projects.size(), 2u);
  const auto launch = std::find_if(acme_projects.begin(), acme_projects.end(),
                                   [](const tavo_core::Project& p) { return p.name == "Launch"; });
  ASSERT_NE(launch, acme_projects.end());
  EXPECT_EQ(first_play(), launch->id);
  EXPECT_EQ(projects_of(beta).size(), 1u);
  EXPECT_EQ(clients(), 3);
  EXPECT_EQ(webhooks->names(), std::vector<std::string>{"project_created"});

  // An archived client does not count: a new client and project from the typed names.
  EXPECT_EQ(setup("Fresh", "40", "Start", std::string("archived-client")), kDone);
  const auto fresh = client_named("Fresh");
  ASSERT_TRUE(fresh);
  EXPECT_DOUBLE_EQ(fresh->hourly_rate, 40);
  EXPECT_EQ(projects_of("archived-client").size(), 0u);
  EXPECT_EQ(clients(), 4);
}

TEST_F(OnboardingCommands, ThePairOfASetUpRunningMeanwhileIsUsedWhileItsProjectIsActive) {
  const std::string site = add_project("Site", "Acme");
  state->lock_windows()->onboarding_pair = state::OnboardingPair{client_of(site), site};
  EXPECT_EQ(setup("Other", "1", "Other"), kDone);
  EXPECT_EQ(first_play(), site);
  EXPECT_EQ(clients(), 1);
  EXPECT_FALSE(state->lock_windows()->onboarding_pair);

  exec("UPDATE project SET is_active = 0 WHERE id = '" + site + "'");
  state->lock_windows()->onboarding_pair = state::OnboardingPair{client_of(site), site};
  EXPECT_EQ(setup("Other", "1", "Other"), kDone);
  EXPECT_EQ(clients(), 2);
  EXPECT_NE(first_play(), site);
}

TEST_F(OnboardingCommands, AFailedCreationIsAnsweredAndChangesNothing) {
  const std::string site = add_project("Site", "Acme");
  const std::string acme = client_of(site);
  state->lock_windows()->onboarding_setup_shown = true;
  const auto settings_before = state->settings();
  EXPECT_EQ(setup("Acme", "1", "site", acme),
            failed("Couldn’t create: A project with this name already exists for this client"));
  EXPECT_EQ(projects(), 1);
  EXPECT_TRUE(webhooks->names().empty());
  EXPECT_FALSE(first_play());
  EXPECT_TRUE(state->lock_windows()->onboarding_setup_shown);
  EXPECT_FALSE(state->runtime().has_completed_onboarding);
  EXPECT_EQ(state->settings(), settings_before);

  // In the interface language; a store text without a translation key stays English.
  set_settings([](settings::AppSettings& s) { s.language = "de"; });
  EXPECT_EQ(setup("Acme", "1", "Site", acme).at("error"),
            "Anlegen fehlgeschlagen: A project with this name already exists for this client");

  EXPECT_EQ(refused("onboarding_complete_setup", {{"input", {{"clientName", "A"}, {"projectName", "B"}}}}),
            "invalid args `input` for command `onboarding_complete_setup`: missing field `hourlyRateText`");
  EXPECT_EQ(projects(), 1);
}

TEST_F(OnboardingCommands, ANewClientWithATakenNameIsRefusedLikeAnyNewClient) {
  add_project("Site", "Acme");
  // The page found no match (it sends no id), so the set-up would create a second "Acme".
  for (const std::string name : {"Acme", "ACME "}) {
    EXPECT_EQ(setup(name, "80", "Website"), failed("Couldn’t create: A client with this name already exists")) << name;
  }
  EXPECT_EQ(clients(), 1);
  EXPECT_EQ(projects(), 1);
  EXPECT_TRUE(webhooks->names().empty());
  EXPECT_FALSE(first_play());
  EXPECT_FALSE(state->runtime().has_completed_onboarding);
}

TEST_F(OnboardingCommands, TheFirstFinishSwitchesOnIdleDetectionAndActivityCapture) {
  set_settings([](settings::AppSettings& s) { s.idle.timeout_minutes = 25; });
  EXPECT_EQ(ok("onboarding_close"), ordered_json(nullptr));
  EXPECT_TRUE(state->settings().idle.detection_enabled);
  EXPECT_EQ(state->settings().idle.timeout_minutes, 25);
  EXPECT_TRUE(state->settings().activity_capture_enabled);
  EXPECT_EQ(settings_json()["idle"]["detectionEnabled"], true);
  EXPECT_EQ(settings_json()["idle"]["timeoutMinutes"], 25);
  EXPECT_EQ(settings_json()["activityCaptureEnabled"], true);
  EXPECT_EQ(state_json()["hasCompletedOnboarding"], true);

  // Later finishes leave the user's settings alone.
  set_settings([](settings::AppSettings& s) {
    s.idle.detection_enabled = false;
    s.activity_capture_enabled = false;
  });
  const auto settings_before = state->settings();
  EXPECT_EQ(ok("onboarding_reopen_setup"), ordered_json(nullptr));
  EXPECT_EQ(state_json()["onboardingPhase"], "setup");
  EXPECT_EQ(state_json()["hasCompletedOnboarding"], true);
  EXPECT_TRUE(state->lock_windows()->onboarding_setup_shown);

  EXPECT_EQ(ok("onboarding_close"), ordered_json(nullptr));
  EXPECT_EQ(state->settings(), settings_before);
  EXPECT_EQ(state_json()["onboardingPhase"], nullptr);
  EXPECT_FALSE(state->lock_windows()->onboarding_setup_shown);

  // So does a set-up after the reopened form.
  EXPECT_EQ(ok("onboarding_reopen_setup"), ordered_json(nullptr));
  EXPECT_EQ(setup("Acme", "80", "Website"), kDone);
  EXPECT_EQ(state->settings(), settings_before);
  EXPECT_FALSE(state->lock_windows()->onboarding_setup_shown);
  EXPECT_EQ(state_json()["onboardingPhase"], nullptr);
}

TEST_F(OnboardingCommands, TheFirstSetUpAppliesThePreselectedSettingsToo) {
  EXPECT_EQ(setup("Acme", "80", "Website"), kDone);
  EXPECT_TRUE(state->settings().idle.detection_enabled);
  EXPECT_TRUE(state->settings().activity_capture_enabled);
  EXPECT_EQ(settings_json()["activityCaptureEnabled"], true);
}

}  // namespace
}  // namespace tavo_app::testing
