// The toggle shortcut: the canonical form of shortcut texts, what each request does to the
// registration, the state the windows are shown, and the command line offered where the
// session cannot grab keys. The facility is a recording fake.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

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
  // The test's own thread stands for the main thread.
  tavo_core::Result<void, std::string> post(std::function<void()> work) override {
    work();
    return {};
  }
  bool on_main_thread() const override { return true; }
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

// A facility with a main thread of its own that runs posted work in order, and a grab
// table that fails the test when it is touched from any other thread.
class ThreadedFacility final : public ShortcutFacility {
 public:
  ThreadedFacility() : main_([this] { run(); }) {}
  ~ThreadedFacility() override { close(); }

  bool can_grab_keys() const override { return true; }
  tavo_core::Result<void, std::string> parse(const std::string&) const override { return {}; }
  tavo_core::Result<void, std::string> register_shortcut(const std::string& accelerator,
                                                         std::function<void(bool)>) override {
    EXPECT_TRUE(on_main_thread());
    if (!grabbed.insert(accelerator).second) return tavo_core::err(accelerator + " is already registered");
    most_grabbed = std::max(most_grabbed, grabbed.size());
    return {};
  }
  tavo_core::Result<void, std::string> unregister(const std::string& accelerator) override {
    EXPECT_TRUE(on_main_thread());
    if (!grabbed.erase(accelerator)) return tavo_core::err(accelerator + " is not registered");
    return {};
  }
  tavo_core::Result<void, std::string> post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    if (closed_) return tavo_core::err(std::string("the shell has closed"));
    work_.push_back(std::move(work));
    wake_.notify_one();
    return {};
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_.get_id(); }
  void close() {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      closed_ = true;
      wake_.notify_one();
    }
    main_.join();
  }

  // Main thread only.
  std::set<std::string> grabbed;
  std::size_t most_grabbed = 0;

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return closed_ || !work_.empty(); });
      // What was queued before the close still runs; nothing is queued after it.
      if (work_.empty()) return;
      auto work = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  bool closed_ = false;
  std::thread main_;
};

TEST(ToggleShortcut, ApplyingFromManyThreadsRegistersOnTheMainThreadOneCombinationAtATime) {
  auto facility = std::make_shared<ThreadedFacility>();
  GlobalToggleShortcut::Options options;
  options.facility = facility;
  options.language = [] { return std::string("en"); };
  GlobalToggleShortcut shortcut(options);
  const std::vector<std::string> texts = {"Ctrl+Alt+T", "Ctrl+Alt+K", "Ctrl+Shift+P", "", "Super+Space"};
  std::vector<std::thread> callers;
  for (int t = 0; t < 6; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        auto state = shortcut.apply(texts[(t + i) % texts.size()]);
        ASSERT_TRUE(state) << state.error();
        // Each call's own outcome: an ordered operation never sees another one half done.
        EXPECT_NE(state->status, ipc::HotkeyStatus::rejected) << state->accelerator;
      }
    });
  }
  for (auto& caller : callers) caller.join();
  const auto in_force = shortcut.registered();
  std::set<std::string> grabbed;
  ASSERT_TRUE(facility->post([&] { grabbed = facility->grabbed; }));
  facility->close();
  EXPECT_EQ(facility->most_grabbed, 1u);
  EXPECT_EQ(grabbed, in_force ? std::set<std::string>{*in_force} : std::set<std::string>{});
}

TEST(ToggleShortcut, AShellThatHasClosedRefusesTheChangeAndKeepsTheRecord) {
  auto facility = std::make_shared<ThreadedFacility>();
  GlobalToggleShortcut::Options options;
  options.facility = facility;
  options.stored = "Ctrl+Alt+T";
  GlobalToggleShortcut shortcut(options);
  facility->close();
  auto state = shortcut.apply("Ctrl+Alt+K");
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error(), "the shell has closed");
  EXPECT_EQ(shortcut.state().status, ipc::HotkeyStatus::disabled);
  EXPECT_EQ(shortcut.registered(), std::nullopt);
}

TEST(ToggleShortcut, TheLabelNamesTheCanonicalPartsInTheLanguage) {
  struct Case {
    const char* text;
    const char* language;
    ipc::HostOs os;
    const char* label;
  };
  const Case cases[] = {
      {"ctrl+alt+t", "de", ipc::HostOs::linux_, "Strg+Alt+T"},
      {"super + ctrl + t", "en", ipc::HostOs::linux_, "Ctrl+Super+T"},
      {"super+ctrl+t", "en", ipc::HostOs::windows, "Ctrl+Win+T"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortcut_label(c.text, c.language, c.os), c.label) << c.text;
}

TEST(ToggleShortcutPlugin, UnregisteringTakesTheRegisteredCombinationAwayOnce) {
  FakeFacility facility;
  plugin::RegisteredShortcut registered;
  const HotkeyRecord record = plugin::register_toggle_shortcut(facility, registered, "alt+ctrl+k", [](bool) {});
  EXPECT_EQ(record.status, ipc::HotkeyStatus::active);
  EXPECT_EQ(record.accelerator, "alt+ctrl+k");
  EXPECT_EQ(registered.copy(), "Ctrl+Alt+K");

  plugin::unregister_toggle_shortcut(facility, registered);
  plugin::unregister_toggle_shortcut(facility, registered);
  EXPECT_EQ(registered.copy(), std::nullopt);
  EXPECT_EQ(facility.calls, (std::vector<std::string>{"register Ctrl+Alt+K", "unregister Ctrl+Alt+K"}));
}

TEST(ToggleShortcut, TheStartUpTaskLogsTheOutcomeWithItsMessage) {
  Fixture f;
  tavo_core::log::Capture capture;
  apply_stored_toggle_shortcut(*f.shortcut, "Ctrl+Alt+T");
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, "tavo_app::surface", "toggle shortcut: Active "));
  apply_stored_toggle_shortcut(*f.shortcut, "Ctrl");
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, "tavo_app::surface",
                               "toggle shortcut: Rejected Not a valid shortcut"));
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
