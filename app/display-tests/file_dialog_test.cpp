// The native file dialogs in the real toolkit, answered as a user would: the X11 probe
// (tavo_shell_x11_probe, named by X11_PROBE) waits for the dialog's title and types a key into
// it. Each dialog is asked for on a worker thread, as a command asks for it; the panel's modal
// count goes up before and down after.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "startup/shell_host.hpp"
#include "state_fixture.hpp"
#include "tavo_app/dialogs/file_dialog.hpp"
#include "tavo_core/child_process.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_app::testing {
namespace {

class PageAssets final : public tavo_shell::AssetProvider {
 public:
  std::optional<tavo_shell::Asset> get(std::string_view path) const override {
    if (path != "index.html") return std::nullopt;
    return tavo_shell::Asset{"<!doctype html><title>main</title>", "text/html", std::string("default-src 'self'")};
  }
};

std::string probe() {
  const char* path = std::getenv("X11_PROBE");
  return path ? path : "";
}

bool shows(const std::string& title) {
  auto titles = tavo_core::child_process::run({probe(), "titles"});
  return titles && titles->output.find(title + "\n") != std::string::npos;
}

// Types the key into the window with the title once it shows, again while it stays (the chooser
// takes keys only once it has drawn); true once it has gone after a key, false when that did
// not happen within 60 s (a loaded machine draws slowly).
bool answer(const std::string& title, const std::string& key) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool typed = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!shows(title)) {
      if (typed) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    auto sent = tavo_core::child_process::run({probe(), "key", title, key});
    if (sent && sent->exit_code == 0) {
      typed = true;
      // Some time to close before the next key.
      const auto settle = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(2));
      while (shows(title) && std::chrono::steady_clock::now() < settle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }
  return typed && !shows(title);
}

struct Outcome {
  std::optional<std::filesystem::path> chosen;
  bool answered = false;
  std::vector<int> modal;  // the panel's modal amounts, in order
};

// Runs one dialog in a shell of its own, answered with the key.
Outcome run_dialog(const dialogs::FileDialogOptions& options, std::optional<std::string> parent, const std::string& key) {
  tavo_testing::TempDir dir;
  auto host = std::make_shared<startup::ShellHost>();
  auto surface = std::make_shared<FakeSurface>();
  host->set_surface(surface);
  Outcome outcome;
  std::thread worker;
  std::thread user;
  tavo_shell::Builder builder;
  builder.application("tavo-file-dialog-test", "app.quabil.tavo-file-dialog-test", "0.0.0")
      .assets(std::make_shared<PageAssets>())
      .website_data(dir.path() / "data", dir.path() / "cache")
      .setup([&](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
        host->attach(app.main_thread());
        tavo_shell::WindowConfig main;
        main.label = "main";
        main.title = "main";
        if (auto made = app.create_window(main); !made) return made;
        worker = std::thread([&, main_thread = app.main_thread()] {
          outcome.chosen = dialogs::show_file_dialog(*host, parent, options);
          (void)main_thread->post([](tavo_shell::App& a) { a.destroy("main"); });
        });
        user = std::thread([&] { outcome.answered = answer(options.title, key); });
        return {};
      });
  auto code = builder.run(tavo_shell::StartInfo{{"/bin/file-dialog-test"}, "/"});
  EXPECT_TRUE(code) << (code ? "" : code.error());
  if (worker.joinable()) worker.join();
  if (user.joinable()) user.join();
  for (const auto& event : surface->events) {
    if (event.kind == surface::PanelEvent::Kind::Modal) outcome.modal.push_back(event.amount);
  }
  return outcome;
}

class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (probe().empty()) GTEST_SKIP() << "X11_PROBE names no probe";
    std::filesystem::create_directories(folder.path() / "inner");
  }
  tavo_testing::TempDir folder;
  tavo_testing::ScopedEnv no_portal{"GTK_USE_PORTAL", std::string("0")};
};

TEST_F(FileDialogs, ASaveDialogAnswersTheProposedNameInItsStartFolder) {
  auto options = dialogs::file_dialog_options(dialogs::FileDialogKind::Save, "Save a backup",
                                              dialogs::FileDialogFilter{"Tavo Backup", {"tavobackup"}});
  options.default_folder = folder.path();
  options.default_name = "tavo.tavobackup";
  const Outcome outcome = run_dialog(options, std::string("main"), "Return");
  EXPECT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.chosen, folder.path() / "tavo.tavobackup");
  EXPECT_EQ(outcome.modal, (std::vector<int>{1, -1}));
}

TEST_F(FileDialogs, ACancelledDialogAnswersNothingAndStillBalancesTheModal) {
  auto options = dialogs::file_dialog_options(dialogs::FileDialogKind::OpenFile, "Restore a backup",
                                              dialogs::FileDialogFilter{"Tavo Backup", {"tavobackup"}});
  options.default_folder = folder.path();
  const Outcome outcome = run_dialog(options, std::nullopt, "Escape");
  EXPECT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.chosen, std::nullopt);
  EXPECT_EQ(outcome.modal, (std::vector<int>{1, -1}));
}

TEST_F(FileDialogs, AFolderDialogAnswersTheFolderItShows) {
  auto options =
      dialogs::file_dialog_options(dialogs::FileDialogKind::PickFolder, "Folder for automatic backups", std::nullopt);
  options.default_folder = folder.path() / "inner";
  // A hidden or missing parent gives a dialog without owner, not one owned by another window.
  const Outcome outcome = run_dialog(options, std::string("panel"), "Return");
  EXPECT_TRUE(outcome.answered);
  EXPECT_EQ(outcome.chosen, folder.path() / "inner");
}

TEST(FileDialogParent, ANamedWindowCountsOnlyWhenVisible) {
  tavo_testing::TempDir dir;
  std::vector<std::string> seen;
  tavo_shell::Builder builder;
  builder.application("tavo-dialog-parent-test", "app.quabil.tavo-dialog-parent-test", "0.0.0")
      .assets(std::make_shared<PageAssets>())
      .website_data(dir.path() / "data", dir.path() / "cache")
      .setup([&](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
        for (const char* label : {"main", "panel"}) {
          tavo_shell::WindowConfig config;
          config.label = label;
          config.title = label;
          if (auto made = app.create_window(config); !made) return made;
        }
        app.post([&] {
          app.hide("panel");
          seen.push_back(dialogs::dialog_parent_window(app, std::string_view("panel")));
          seen.push_back(dialogs::dialog_parent_window(app, std::string_view("main")));
          seen.push_back(dialogs::dialog_parent_window(app, std::string_view("nudge")));
          seen.push_back(dialogs::dialog_parent_window(app, std::nullopt));
          app.destroy("panel");
          app.destroy("main");
        });
        return {};
      });
  auto code = builder.run(tavo_shell::StartInfo{{"/bin/dialog-parent-test"}, "/"});
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(seen, (std::vector<std::string>{"", "main", "", "main"}));
}

TEST(SaveStartFolder, DocumentsThatPointNowhereStartInTheHomeFolder) {
  tavo_testing::TempDir home;
  tavo_testing::ScopedEnv env_home{"HOME", home.path().string()};
  tavo_testing::ScopedEnv config{"XDG_CONFIG_HOME", (home.path() / ".config").string()};
  std::filesystem::create_directories(home.path() / ".config");
  write_file(home.path() / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n");
  EXPECT_EQ(dialogs::save_start_folder(), home.path());
  std::filesystem::create_directories(home.path() / "Gone");
  EXPECT_EQ(dialogs::save_start_folder(), home.path() / "Gone");
}

}  // namespace
}  // namespace tavo_app::testing
