#include "tavo_app/process/variant.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tavo_app/settings/catalog.hpp"
#include "tavo_core/log.hpp"
#include "test_support.hpp"

namespace tavo_app::variant {
namespace {

namespace fs = std::filesystem;

// A probe run's surroundings in a temporary home, with the three folders given and valid.
class ProbeChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = dir_.path() / "home";
    fs::create_directories(home_ / ".local/share");
    fs::create_directories(home_ / ".config");
    fs::create_directories(dir_.path() / "probe");
    env_ = {{"TAVO_SECRET_STORE", "memory"},
            {"TAVO_DATA_DIR", (dir_.path() / "probe/data").string()},
            {"TAVO_CONFIG_DIR", (dir_.path() / "probe/config").string()},
            {"ZARVO_CONTAINER_DIR", (dir_.path() / "probe/container").string()}};
  }
  Surroundings around() const {
    Surroundings s;
    auto env = env_;
    s.env = [env](const char* name) -> std::optional<std::string> {
      auto it = env.find(name);
      return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    s.known = paths::KnownFolders{home_ / ".local/share", home_ / ".config"};
    s.home = home_;
    s.default_container = home_ / ".local/share/zarvo";
    return s;
  }
  std::string refusal() const {
    auto d = decide(kProbeIdentifier, around());
    return d ? std::string("started") : d.error();
  }

  testing::TempDir dir_;
  fs::path home_;
  std::map<std::string, std::string> env_;
};

constexpr const char* kNeedFolders = "Tavo Probe und UI-Test benötigen TAVO_DATA_DIR, TAVO_CONFIG_DIR und ZARVO_CONTAINER_DIR.";
constexpr const char* kOutside =
    "Probe-/UI-Test-Verzeichnisse müssen absolut sein und außerhalb echter Daten liegen; '..' ist nicht erlaubt.";
constexpr const char* kOverlap = "Die drei Probe-/UI-Test-Verzeichnisse dürfen sich nicht überschneiden.";
constexpr const char* kLinks = "Probe-Verzeichnisse dürfen keine Symlinks oder unlesbaren übergeordneten Verzeichnisse enthalten.";

TEST_F(ProbeChecks, IsolatedFoldersStartAProbe) {
  EXPECT_EQ(refusal(), "started");
  auto d = decide(kProbeIdentifier, around());
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, BuildVariant::probe);
}

TEST_F(ProbeChecks, EachCheckRefusesWithItsMessage) {
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> change;  // nothing: unset
    std::string message;
  };
  const std::string base = dir_.path().string();
  const std::string home = home_.string();
  const Case cases[] = {
      {"secret store unset", {{"TAVO_SECRET_STORE", std::nullopt}}, "Tavo Probe und UI-Test benötigen TAVO_SECRET_STORE=memory."},
      {"secret store capitalised", {{"TAVO_SECRET_STORE", "Memory"}}, "Tavo Probe und UI-Test benötigen TAVO_SECRET_STORE=memory."},
      {"demo asked for", {{"TAVO_DEMO", "1"}}, "Tavo Probe darf ihre geprüften Verzeichnisse nicht durch TAVO_DEMO ersetzen."},
      {"demo zero", {{"TAVO_DEMO", "0"}}, "started"},
      {"demo blanks", {{"TAVO_DEMO", "   "}}, "started"},
      {"demo not text", {{"TAVO_DEMO", "\xff"}}, "started"},
      {"data folder missing", {{"TAVO_DATA_DIR", std::nullopt}}, kNeedFolders},
      {"container empty", {{"ZARVO_CONTAINER_DIR", ""}}, kNeedFolders},
      {"data folder relative", {{"TAVO_DATA_DIR", "probe/data"}}, kOutside},
      {"data folder with ..", {{"TAVO_DATA_DIR", base + "/probe/../probe/data"}}, kOutside},
      {"inside the real data", {{"TAVO_DATA_DIR", home + "/.local/share/tavo/x"}}, kOutside},
      {"inside an AI client's folder", {{"TAVO_DATA_DIR", home + "/.config/Code/probe"}}, kOutside},
      {"letter case is ignored", {{"TAVO_DATA_DIR", home + "/.config/CODE/probe"}}, kOutside},
      {"containing the real config", {{"TAVO_CONFIG_DIR", home}}, kOutside},
      {"the value of CODEX_HOME", {{"CODEX_HOME", base + "/codex"}, {"TAVO_DATA_DIR", base + "/codex"}}, kOutside},
      {"config inside data", {{"TAVO_CONFIG_DIR", base + "/probe/data/config"}}, kOverlap},
      {"container equal to config", {{"ZARVO_CONTAINER_DIR", base + "/probe/config"}}, kOverlap},
  };
  for (const auto& c : cases) {
    auto saved = env_;
    for (const auto& [name, value] : c.change) {
      if (value) env_[name] = *value;
      else env_.erase(name);
    }
    EXPECT_EQ(refusal(), c.message) << c.name;
    env_ = saved;
  }
}

TEST_F(ProbeChecks, AFolderUnderALinkIsRefusedAndAMissingOneAccepted) {
  fs::create_directories(dir_.path() / "real");
  fs::create_directory_symlink(dir_.path() / "real", dir_.path() / "link");
  env_["TAVO_DATA_DIR"] = (dir_.path() / "link/data").string();
  EXPECT_EQ(refusal(), kLinks);
  env_["TAVO_DATA_DIR"] = (dir_.path() / "probe/not/yet/there").string();
  EXPECT_EQ(refusal(), "started");
}

TEST(Variant, OtherIdentifiersReadNoEnvironment) {
  Surroundings around;
  bool read = false;
  around.env = [&](const char*) -> std::optional<std::string> {
    read = true;
    return std::nullopt;
  };
  auto normal = decide(kNormalIdentifier, around);
  ASSERT_TRUE(normal);
  EXPECT_EQ(*normal, BuildVariant::normal);
  EXPECT_TRUE(decide(kSpikeIdentifier, around));
  EXPECT_FALSE(read);
  auto ci = decide(kCiIdentifier, around);
  ASSERT_FALSE(ci);
  EXPECT_EQ(ci.error(), "CI-Builds dürfen nicht als Anwendung gestartet werden.");
}

TEST(Variant, TheSpikeIdentifierNeedsTheSpikeSwitch) {
  auto refusal = spike_identifier_refusal(kSpikeIdentifier, false);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("app.quabil.tavo.spike"), std::string::npos);
  EXPECT_FALSE(spike_identifier_refusal(kSpikeIdentifier, true));
  EXPECT_FALSE(spike_identifier_refusal(kNormalIdentifier, false));
}

TEST(VariantDeathTest, ARefusalAndASecondSetEndTheProcessWithOne) {
  EXPECT_EXIT(init_variant(kCiIdentifier), ::testing::ExitedWithCode(1),
              "Tavo: CI-Builds dürfen nicht als Anwendung gestartet werden. Nicht gestartet.");
  EXPECT_EXIT(
      {
        init_variant(kNormalIdentifier);
        init_variant(kNormalIdentifier);
      },
      ::testing::ExitedWithCode(1), "Tavo: Die Build-Variante wurde bereits festgelegt. Nicht gestartet.");
}

TEST_F(ProbeChecks, AProbeRunRefusesOperationsWithTheProbeText) {
  EXPECT_EXIT(
      {
        for (const auto& [name, value] : env_) ::setenv(name.c_str(), value.c_str(), 1);
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        auto note = init_variant(kProbeIdentifier);
        tavo_core::log::Capture capture;
        auto refusal = refuse_in_test_build("test_webhook", settings::translator("en"));
        const bool logged = capture.contains(tavo_core::log::Level::warn, "tavo_app::variant", "test build: test_webhook refused");
        std::fprintf(stderr, "%s|%s|%s|%s\n", note.value_or("-").c_str(), is_probe() ? "probe" : "normal",
                     refusal.value_or("-").c_str(), logged ? "logged" : "silent");
        std::fflush(stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "probe build: isolated data, memory secrets, external integrations disabled\\|probe\\|Unavailable in Tavo Probe: "
      "this test run does not change external services or AI-client settings.\\|logged");
}

TEST(Variant, ANormalRunRefusesNothingAndLogsNothing) {
  tavo_core::log::Capture capture;
  bool asked = false;
  EXPECT_FALSE(refuse_in_test_build("test_webhook", [&](std::string_view) {
    asked = true;
    return std::string("x");
  }));
  EXPECT_FALSE(asked);
  EXPECT_TRUE(capture.records().empty());
}

TEST(Variant, IsolationComparesWholeComponentsByTheModesKey) {
  using orchestrator::PathCompareMode;
  struct Case {
    const char* path;
    std::vector<fs::path> protected_paths;
    PathCompareMode mode;
    bool isolated;
  };
  const Case cases[] = {
      {"/home/u/.config/tavo-probe", {"/home/u/.config/tavo"}, PathCompareMode::case_insensitive, true},
      {"/home/u/.config/tavo/", {"/home/u/.config/tavo"}, PathCompareMode::case_insensitive, false},
      {"/HOME/u/.config/Tavo/x", {"/home/u/.config/tavo"}, PathCompareMode::case_insensitive, false},
      {"/HOME/u/.config/Tavo/x", {"/home/u/.config/tavo"}, PathCompareMode::exact, true},
      {"/home", {"/home/u/.config/tavo"}, PathCompareMode::case_insensitive, false},
      {"/tmp/a", {"relative/ignored"}, PathCompareMode::case_insensitive, true},
      {"probe/data", {}, PathCompareMode::case_insensitive, false},
      {"/tmp/probe/../data", {}, PathCompareMode::case_insensitive, false},
      {"/tmp/probe/./data", {"/tmp/probe/data"}, PathCompareMode::case_insensitive, false},
      {"/tmp/any", {}, PathCompareMode::exact, true},
      {"/home/u/AppData2", {"/home/u/AppData"}, PathCompareMode::case_insensitive, true},
      // Letters beyond ASCII are lower-cased too: one folder to a user who sees no case.
      {"/home/\xc3\x9c/x", {"/home/\xc3\xbc"}, PathCompareMode::case_insensitive, false},
      {"/home/\xc3\x9c/x", {"/home/\xc3\xbc"}, PathCompareMode::exact, true},
      {"/System/Volumes/Data/Users/a/x", {"/Users/a"}, PathCompareMode::firmlink, false},
      {"/System/Volumes/Datax/y", {"/Users/a", "/system/volumes/data/users"}, PathCompareMode::firmlink, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_isolated_path(c.path, c.protected_paths, c.mode), c.isolated) << c.path << " mode " << static_cast<int>(c.mode);
}

}  // namespace
}  // namespace tavo_app::variant
