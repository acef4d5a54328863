// The toggle shortcut: the canonical form of shortcut texts, what each request does to the
// registration, the state the windows are shown, and the command line offered where the
// session cannot grab keys. The facility is a recording fake.

#include <gtest/gtest.h>

#include <set>

#include "tavo_app/surface/shortcut.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::surface::shortcut {
namespace {

class FakeFacility final : public ShortcutFacility {
 public:
  bool can_grab_keys() const override { return grabs; }
  tavo_core::Result<void, std::string> parse(const std::string& accelerator) const override {
    if (accelerator.find("Nonsense") != std::string::npos) return tavo_core::err(std::string("unknown key Nonsense"));
    return {};
  }
  tavo_core::Result<void, std::string> register_shortcut(const std::string& accelerator,
                                                         std::function<void(bool)> handler) override {
    calls.push_back("register " + accelerator);
    if (held_elsewhere.count(accelerator))
      return tavo_core::err("unable to register " + accelerator + ": another application holds the combination");
    if (broken) return tavo_core::err(std::string("the X server went away"));
    handlers[accelerator] = std::move(handler);
    return {};
  }
  tavo_core::Result<void, std::string> unregister(const std::string& accelerator) override {
    calls.push_back("unregister " + accelerator);
    handlers.erase(accelerator);
    return {};
  }
  bool grabs = true;
  bool broken = false;
  std::set<std::string> held_elsewhere;
  std::vector<std::string> calls;
  std::map<std::string, std::function<void(bool)>> handlers;
};

struct Fixture {
  explicit Fixture(bool probe = false) {
    GlobalToggleShortcut::Options options;
    options.facility = facility;
    options.on_key = [this](bool pressed) { keys.push_back(pressed); };
    options.probe_build = probe;
    options.language = [this] { return language; };
    options.command_line = [] { return std::string("tavo --toggle"); };
    options.stored = "Ctrl+Alt+T";
    shortcut = std::make_unique<GlobalToggleShortcut>(options);
  }
  ipc::HotkeyState apply(const std::string& text) { return *shortcut->apply(text); }

  std::shared_ptr<FakeFacility> facility = std::make_shared<FakeFacility>();
  std::vector<bool> keys;
  std::string language = "en";
  std::unique_ptr<GlobalToggleShortcut> shortcut;
};

TEST(ToggleShortcut, TextsTakeTheirCanonicalForm) {
  struct Case {
    const char* text;
    const char* canonical;
  };
  const Case cases[] = {
      {"ctrl + alt + t", "Ctrl+Alt+T"}, {"Strg+Umschalt+x", "Ctrl+Shift+X"}, {"CmdOrCtrl+Space", "Ctrl+Space"},
      {"Win+Alt+a", "Alt+Super+A"},     {"Ctrl+A+B", "Ctrl+B"},              {"Ctrl+Ctrl+T", "Ctrl+T"},
      {"+", ""},                        {"  ", ""},                          {"Super+logo+ F5 ", "Super+F5"},
      {"AltGr+ä", "Alt+ä"},             {"shift+pageup", "Shift+pageup"},    {"Meta", "Super"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_accelerator(c.text), c.canonical) << c.text;
  EXPECT_TRUE(is_complete_accelerator("ctrl+alt+t"));
  for (const char* incomplete : {"T", "Ctrl", "Ctrl+Alt", "", "+"}) EXPECT_FALSE(is_complete_accelerator(incomplete));
}

TEST(ToggleShortcut, TheStartingStateIsTheStoredTextDisabled) {
  Fixture f;
  const auto state = f.shortcut->state();
  EXPECT_EQ(state.accelerator, "Ctrl+Alt+T");
  EXPECT_EQ(state.default_accelerator, "Ctrl+Alt+T");
  EXPECT_EQ(state.status, ipc::HotkeyStatus::disabled);
  EXPECT_EQ(state.message, std::nullopt);
  EXPECT_FALSE(state.configurable);
}

TEST(ToggleShortcut, ARegisteredCombinationReachesTheHandlerAndTheSameTextAgainChangesNothing) {
  Fixture f;
  tavo_core::log::Capture capture;
  auto state = f.apply("ctrl+alt+t");
  EXPECT_EQ(state.status, ipc::HotkeyStatus::active);
  EXPECT_EQ(state.accelerator, "ctrl+alt+t");  // as passed in
  EXPECT_EQ(f.shortcut->registered(), "Ctrl+Alt+T");
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, "tavo_app::surface", "toggle shortcut registered: Ctrl+Alt+T"));
  f.facility->handlers.at("Ctrl+Alt+T")(true);
  f.facility->handlers.at("Ctrl+Alt+T")(false);
  EXPECT_EQ(f.keys, (std::vector<bool>{true, false}));

  EXPECT_EQ(f.apply("Alt + CTRL + t").status, ipc::HotkeyStatus::active);
  EXPECT_EQ(f.facility->calls, std::vector<std::string>{"register Ctrl+Alt+T"});
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::debug, "tavo_app::surface", "toggle shortcut unchanged: Alt + CTRL + t"));

  EXPECT_EQ(f.apply("Ctrl+Shift+K").status, ipc::HotkeyStatus::active);
  EXPECT_EQ(f.facility->calls,
            (std::vector<std::string>{"register Ctrl+Alt+T", "unregister Ctrl+Alt+T", "register Ctrl+Shift+K"}));
}

TEST(ToggleShortcut, InvalidTextsAreRejectedAndTakeTheWorkingShortcutAway) {
  for (const char* text : {"T", "Ctrl", "Ctrl+Alt", "Ctrl+Nonsense"}) {
    Fixture f;
    f.apply("Ctrl+Alt+T");
    tavo_core::log::Capture capture;
    const auto state = f.apply(text);
    EXPECT_EQ(state.status, ipc::HotkeyStatus::rejected) << text;
    EXPECT_EQ(state.message, "Not a valid shortcut") << text;
    EXPECT_EQ(f.shortcut->registered(), std::nullopt) << text;
    EXPECT_EQ(f.facility->calls.back(), "unregister Ctrl+Alt+T") << text;
    EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::surface", std::string("toggle shortcut invalid: ") + text));
  }
}

TEST(ToggleShortcut, AnEmptyTextDisablesTheShortcut) {
  Fixture f;
  f.apply("Ctrl+Alt+T");
  const auto state = f.apply("");
  EXPECT_EQ(state.status, ipc::HotkeyStatus::disabled);
  EXPECT_EQ(state.message, std::nullopt);
  EXPECT_EQ(f.shortcut->registered(), std::nullopt);
  EXPECT_TRUE(f.facility->handlers.empty());
}

TEST(ToggleShortcut, ARefusedCombinationIsRejectedWithItsReasonInTheLanguageAndNothingStaysActive) {
  struct Case {
    const char* language;
    bool held_elsewhere;
    const char* message;
  };
  const Case cases[] = {
      {"en", true, "Already used by another application"},
      {"de", true, "Wird bereits von einer anderen Anwendung verwendet"},
      {"en", false, "The system could not register the shortcut"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.language = c.language;
    f.apply("Ctrl+Alt+T");
    if (c.held_elsewhere) f.facility->held_elsewhere.insert("Ctrl+Shift+T");
    else f.facility->broken = true;
    tavo_core::log::Capture capture;
    const auto state = f.apply("Ctrl+Shift+T");
    EXPECT_EQ(state.status, ipc::HotkeyStatus::rejected);
    EXPECT_EQ(state.message, c.message);
    EXPECT_EQ(f.shortcut->registered(), std::nullopt);
    EXPECT_TRUE(f.facility->handlers.empty());
    EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_app::surface", "toggle shortcut Ctrl+Shift+T rejected: "));
  }
}

TEST(ToggleShortcut, TheProbeBuildMovesCtrlSuperTAside) {
  for (const char* text : {"Ctrl+Super+T", "super+ctrl+t", "Control+Command+T"}) {
    Fixture probe(true);
    EXPECT_EQ(probe.apply(text).accelerator, "Ctrl+Alt+Super+T") << text;
    EXPECT_EQ(probe.shortcut->registered(), "Ctrl+Alt+Super+T") << text;
    Fixture normal(false);
    EXPECT_EQ(normal.apply(text).accelerator, text);
    EXPECT_EQ(normal.shortcut->registered(), "Ctrl+Super+T") << text;
  }
}

TEST(ToggleShortcut, ASessionThatCannotGrabKeysOffersTheCommandLine) {
  Fixture f;
  f.facility->grabs = false;
  const auto state = f.apply("Ctrl+Alt+T");
  EXPECT_EQ(state.status, ipc::HotkeyStatus::unavailable);
  EXPECT_EQ(state.message, "tavo --toggle");
  EXPECT_EQ(state.trigger, std::nullopt);
  EXPECT_TRUE(f.facility->calls.empty());
  EXPECT_EQ(f.apply("  ").status, ipc::HotkeyStatus::disabled);
}

TEST(ToggleCommandLine, TheNameWhenTheFolderIsOnPathElseTheQuotedPath) {
  struct Case {
    std::optional<std::filesystem::path> executable;
    std::optional<std::string> path;
    const char* line;
  };
  const Case cases[] = {
      {"/opt/tavo/tavo", "/usr/bin:/opt/tavo", "tavo --toggle"},
      {"/opt/tavo/tavo", "/usr/bin:/opt/tavo/", "tavo --toggle"},
      {"/opt/tavo/tavo", "/usr/bin:/opt/./tavo", "tavo --toggle"},
      {"/opt/tavo/tavo.AppImage", "/opt/tavo", "tavo --toggle"},
      {"/opt/tavo/tavo", "/usr/bin::/opt", "\"/opt/tavo/tavo\" --toggle"},
      {"/opt/tavo/tavo", std::nullopt, "\"/opt/tavo/tavo\" --toggle"},
      {"/home/a b/tavo", "/usr/bin", "\"/home/a b/tavo\" --toggle"},
      {"tavo", "/usr/bin", "\"tavo\" --toggle"},
      {std::nullopt, "/usr/bin", "tavo --toggle"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toggle_command_line(c.executable, c.path), c.line) << (c.executable ? c.executable->string() : "none");
  }
}

}  // namespace
}  // namespace tavo_app::surface::shortcut
