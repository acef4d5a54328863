// Launch at login over the shell's XDG autostart entry in a fresh XDG_CONFIG_HOME, and the
// quoting repair of the entry's Exec line.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tavo_app/services/autostart.hpp"
#include "tavo_app/startup/autostart.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/plugins/autostart.hpp"
#include "tavo_shell/plugins/desktop_entry.hpp"
#include "test_support.hpp"

namespace tavo_app {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
using tavo_testing::ScopedEnv;
namespace as = services::autostart;

class FailingFacility final : public surface::AutostartFacility {
 public:
  tavo_core::Result<void, std::string> enable() override { return tavo_core::err(std::string("refused")); }
  tavo_core::Result<void, std::string> disable() override { return tavo_core::err(std::string("refused")); }
  tavo_core::Result<bool, std::string> is_enabled() const override { return enabled; }
  bool enabled = false;
};

class LaunchAtLogin : public ::testing::Test {
 protected:
  TempDir home;
  ScopedEnv config{"XDG_CONFIG_HOME", (home.path() / "config").string()};
  std::shared_ptr<const tavo_shell::autostart::Autostart> entry =
      std::make_shared<tavo_shell::autostart::Autostart>(tavo_shell::desktop_entry::user_autostart_dir(), "tavo",
                                                         "Tavo", "/opt/Tavo Apps/tavo",
                                                         std::vector<std::string>{"--background"});
  std::shared_ptr<surface::AutostartFacility> facility = surface::shell_autostart(entry);
};

TEST_F(LaunchAtLogin, SwitchingOnWritesTheEntryAndOffRemovesIt) {
  EXPECT_FALSE(surface::autostart_enabled(facility.get()));
  EXPECT_TRUE(surface::set_autostart(facility.get(), true));
  const auto file = home.path() / "config" / "autostart" / "tavo.desktop";
  const auto text = read_file(file);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Exec=\"/opt/Tavo Apps/tavo\" --background\n"), std::string::npos) << *text;
  EXPECT_TRUE(surface::autostart_enabled(facility.get()));

  EXPECT_FALSE(surface::set_autostart(facility.get(), false));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(surface::set_autostart(facility.get(), false)) << "no entry is no failure";
}

TEST_F(LaunchAtLogin, WithoutAFacilityNothingIsOn) {
  EXPECT_FALSE(surface::autostart_enabled(nullptr));
  EXPECT_FALSE(surface::set_autostart(nullptr, true));
}

TEST_F(LaunchAtLogin, ARefusedSwitchIsLoggedAndTheReadBackStateReturned) {
  FailingFacility refusing;
  tavo_core::log::Capture log;
  EXPECT_FALSE(surface::set_autostart(&refusing, true));
  EXPECT_TRUE(log.contains(tavo_core::log::Level::warn, "tavo_app::surface", "launch at login (true): refused"));
  refusing.enabled = true;
  EXPECT_TRUE(surface::set_autostart(&refusing, false));
  EXPECT_TRUE(log.contains(tavo_core::log::Level::warn, "tavo_app::surface", "launch at login (false): refused"));
}

TEST(RunEntryQuoting, QuotesAnUnquotedProgramPathOnly) {
  const std::string exe = "/opt/Tavo Apps/tavo";
  struct Case {
    const char* name;
    std::string exec;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {"path, a space and the argument", exe + " --background", "\"" + exe + "\" --background"},
      {"the path alone", exe, "\"" + exe + "\""},
      {"surrounding white space", "  " + exe + " --background \t", "\"" + exe + "\" --background"},
      {"the path followed directly by 2", exe + "2", std::nullopt},
      {"already quoted", "\"" + exe + "\" --background", std::nullopt},
      {"another program", "/usr/bin/other --background", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(as::quoted_exec(c.exec, exe), c.expected) << c.name;
  EXPECT_EQ(as::quoted_exec("/opt/tavo", ""), std::nullopt) << "no executable path";
  EXPECT_EQ(as::quoted_exec("/opt/$x/tavo --background", "/opt/$x/tavo"), "\"/opt/\\$x/tavo\" --background");
  EXPECT_EQ(as::quoted_exec("/opt/100%/tavo", "/opt/100%/tavo"), "\"/opt/100%%/tavo\"") << "no field code";
}

TEST(RunEntryQuoting, RewritesOnlyTheExecLineOfTheEntryAndOnlyOnce) {
  TempDir dir;
  const auto file = dir.path() / "tavo.desktop";
  write_file(file,
             "[Desktop Entry]\nType=Application\nName=Tavo\nExec=/opt/Tavo Apps/tavo --background\n"
             "X-GNOME-Autostart-enabled=true\n[Desktop Action x]\nExec=/opt/Tavo Apps/tavo\n");
  tavo_core::log::Capture log;
  as::repair_run_entry_quoting("/opt/Tavo Apps/tavo", {{"user", file}, {"system", dir.path() / "missing.desktop"}});
  EXPECT_EQ(read_file(file),
            "[Desktop Entry]\nType=Application\nName=Tavo\nExec=\"/opt/Tavo Apps/tavo\" --background\n"
            "X-GNOME-Autostart-enabled=true\n[Desktop Action x]\nExec=/opt/Tavo Apps/tavo\n");
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, as::kLogTarget, "autostart: quoted the user Run entry"));
  EXPECT_FALSE(log.contains(tavo_core::log::Level::info, as::kLogTarget, "system"));

  const auto before = read_file(file);
  EXPECT_EQ(as::repair_entry(file, "/opt/Tavo Apps/tavo").kind, as::RepairOutcome::Kind::nothing);
  EXPECT_EQ(read_file(file), before) << "the repair is idempotent";

  // A backslash in the path is escaped for the quotes and again for the key file.
  write_file(file, "[Desktop Entry]\nExec=/opt/a\\\\b/tavo --background\n");
  EXPECT_EQ(as::repair_entry(file, "/opt/a\\b/tavo").kind, as::RepairOutcome::Kind::repaired);
  EXPECT_EQ(read_file(file), "[Desktop Entry]\nExec=\"/opt/a\\\\\\\\b/tavo\" --background\n");
  write_file(file, *before);

  // The desktop now reads the quoted program as one word.
  EXPECT_TRUE(tavo_shell::desktop_entry::starts_at_login(*read_file(file)));
}

TEST(RunEntryQuoting, AnEntryThatCannotBeWrittenIsLoggedAtDebug) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
  TempDir dir;
  const auto folder = dir.path() / "autostart";
  std::filesystem::create_directories(folder);
  write_file(folder / "tavo.desktop", "[Desktop Entry]\nType=Application\nExec=/opt/tavo --background\n");
  ::chmod(folder.c_str(), 0555);
  tavo_core::log::Capture log;
  as::repair_run_entry_quoting("/opt/tavo", {{"system", folder / "tavo.desktop"}});
  EXPECT_TRUE(log.contains(tavo_core::log::Level::debug, as::kLogTarget,
                           "autostart: system Run entry not quoted: write: 13"));
  ::chmod(folder.c_str(), 0755);
}

TEST(RunEntryQuoting, LooksAtTheUserEntryThenTheSystemOnes) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "c").string()};
  ScopedEnv dirs{"XDG_CONFIG_DIRS", "/etc/one:relative:/etc/two"};
  const auto places = as::entry_locations("tavo");
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].place, "user");
  EXPECT_EQ(places[0].file, dir.path() / "c" / "autostart" / "tavo.desktop");
  EXPECT_EQ(places[1].file, std::filesystem::path("/etc/one/autostart/tavo.desktop"));
  EXPECT_EQ(places[2].place, "system");
  ScopedEnv unset{"XDG_CONFIG_DIRS", std::nullopt};
  EXPECT_EQ(as::entry_locations("tavo").back().file, std::filesystem::path("/etc/xdg/autostart/tavo.desktop"));
}

}  // namespace
}  // namespace tavo_app
