// The start-up failure dialog's texts: a store that cannot be opened shows its error in the
// user's language; any other failure shows its own text. And the toggle shortcut's handler.

#include <gtest/gtest.h>

#include "state_fixture.hpp"
#include "tavo_app/startup/run.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_app::testing {
namespace {

class StartupFailure : public StateFixture {
 protected:
  // The state's store, left as a newer release would leave it.
  void make_store_newer() {
    state.reset();
    auto connection = zarvo_graph::sqlite::Connection::open(paths.store_file());
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->exec("INSERT INTO grdb_migrations (identifier) VALUES ('v9_future')"));
  }
  void save_language(std::string language) {
    settings::AppSettings s;
    s.language = std::move(language);
    ASSERT_TRUE(settings::save_settings(s, paths.settings_file()));
  }
  tavo_core::Result<std::shared_ptr<state::AppState>, state::LoadFailure> load_again() {
    state::Host host{app, snapshots, alerts, clock};
    return state::AppState::load_with_failure(host, paths, {});
  }
};

TEST_F(StartupFailure, ANewerStoreShowsItsErrorTranslatedInTheSettingsLanguage) {
  make_store_newer();
  save_language("de");
  auto loaded = load_again();
  ASSERT_FALSE(loaded);
  ASSERT_TRUE(loaded.error().store);
  // The log keeps the English text with the migration's name.
  EXPECT_EQ(loaded.error().text,
            "the data store was written by a newer Tavo (migration v9_future) — update Tavo to open it");

  const auto texts = startup_failure_texts(paths, loaded.error());
  EXPECT_EQ(texts.title, "Tavo kann nicht starten");
  EXPECT_EQ(texts.message,
            "Tavo konnte seine Daten nicht laden und wird beendet. Es wurde nichts gelöscht.\n\n"
            "Diese Daten wurden mit einer neueren Version von Tavo geschrieben. Aktualisiere Tavo, um sie zu öffnen."
            "\n\nProtokoll: " +
                paths.logs_dir().string());
  EXPECT_EQ(texts.button, "OK");
}

TEST_F(StartupFailure, WithoutSettingsTheSystemLanguageChoosesAndOtherErrorsShowTheirText) {
  ScopedEnv german{"LANGUAGE", std::string("de_AT:en")};
  std::filesystem::remove(paths.settings_file());
  const state::LoadFailure failure{"cannot create /data: Permission denied", std::nullopt};
  const auto texts = startup_failure_texts(paths, failure);
  EXPECT_EQ(texts.title, "Tavo kann nicht starten");
  EXPECT_NE(texts.message.find("\n\ncannot create /data: Permission denied\n\nProtokoll: "), std::string::npos)
      << texts.message;

  ScopedEnv english{"LANGUAGE", std::string("en_GB")};
  EXPECT_EQ(startup_failure_texts(paths, failure).message,
            "Tavo couldn't load its data and will quit. Nothing was deleted.\n\n"
            "cannot create /data: Permission denied\n\nLog: " +
                paths.logs_dir().string());
}

TEST(ToggleShortcutHandler, APressTogglesThePanelForTheHotkeyAndAReleaseDoesNothing) {
  auto surface = std::make_shared<FakeSurface>();
  on_toggle_shortcut(surface, false);
  EXPECT_TRUE(surface->events.empty());
  on_toggle_shortcut(surface, true);
  ASSERT_EQ(surface->events.size(), 1u);
  EXPECT_EQ(surface->events[0].kind, surface::PanelEvent::Kind::Toggle);
  EXPECT_EQ(surface->events[0].reason, surface::ShowReason::Hotkey);
  on_toggle_shortcut(nullptr, true);  // before the surfaces exist
}

}  // namespace
}  // namespace tavo_app::testing
