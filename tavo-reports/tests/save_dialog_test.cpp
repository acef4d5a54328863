#include "tavo_reports/save_dialog.hpp"

#include <gtest/gtest.h>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/fresh_home.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_reports::save_dialog {
namespace {

// The shell's dialog service and the surfaces as the prompt sees them; the real service is
// the shell's GTK file chooser, which needs a display and a user.
struct FakeHost : ExportDialogHost {
  DialogAnswer answer;
  bool ready = true;
  bool main_visible = true;
  std::optional<std::filesystem::path> documents = std::filesystem::path("/home/u/Dokumente");
  std::optional<std::filesystem::path> home = std::filesystem::path("/home/u");
  int modal = 0;
  std::vector<int> modal_while_shown;
  std::vector<SaveRequest> requests;

  DialogAnswer show_save_dialog(const SaveRequest& request) override {
    requests.push_back(request);
    modal_while_shown.push_back(modal);
    return answer;
  }
  bool surfaces_ready() override { return ready; }
  void modal_dialogs(int delta) override { modal += delta; }
  bool window_visible(std::string_view label) override { return label == "main" ? main_visible : true; }
  std::optional<std::filesystem::path> documents_folder() override { return documents; }
  std::optional<std::filesystem::path> home_folder() override { return home; }
};

FileFilter csv() { return {"CSV", {"csv"}}; }

TEST(AskSavePath, FromThePanelHoldsItWhileTheDialogShows) {
  FakeHost host;
  host.answer = std::filesystem::path("/home/u/Dokumente/a.csv");
  const auto path = ask_save_path(host, std::nullopt, "Export Time Entries", "time_entries.csv", csv());
  EXPECT_EQ(path, std::filesystem::path("/home/u/Dokumente/a.csv"));
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.modal_while_shown.front(), 1);
  EXPECT_EQ(host.modal, 0);  // given back after the dialog
  const SaveRequest& request = host.requests.front();
  EXPECT_EQ(request.title, "Export Time Entries");
  EXPECT_EQ(request.file_name, "time_entries.csv");
  EXPECT_EQ(request.filter.name, "CSV");
  EXPECT_EQ(request.filter.extensions, std::vector<std::string>{"csv"});
  EXPECT_EQ(request.folder, std::filesystem::path("/home/u/Dokumente"));
  EXPECT_EQ(request.parent, "panel");
}

TEST(AskSavePath, TheMainWindowHoldsNothingAndParentsOnlyWhenVisible) {
  FakeHost host;
  host.main_visible = false;
  host.documents.reset();
  host.answer = std::filesystem::path("/tmp/x.pdf");
  EXPECT_TRUE(ask_save_path(host, "main", "Export timesheet as PDF", "x.pdf", {"PDF", {"pdf"}}).has_value());
  EXPECT_EQ(host.modal_while_shown.front(), 0);
  EXPECT_EQ(host.requests.front().parent, std::nullopt);
  EXPECT_EQ(host.requests.front().folder, std::filesystem::path("/home/u"));  // Documents did not resolve

  host.main_visible = true;
  host.home.reset();
  (void)ask_save_path(host, "main", "t", "x.pdf", {"PDF", {"pdf"}});
  EXPECT_EQ(host.requests.back().parent, "main");
  EXPECT_EQ(host.requests.back().folder, std::nullopt);  // the dialog's own default
}

TEST(AskSavePath, SurfacesNotSetUpHoldNothing) {
  FakeHost host;
  host.ready = false;
  (void)ask_save_path(host, std::nullopt, "t", "n", csv());
  EXPECT_EQ(host.modal_while_shown.front(), 0);
  EXPECT_EQ(host.modal, 0);
}

TEST(AskSavePath, CancelAndUrlAnswers) {
  FakeHost host;
  EXPECT_EQ(ask_save_path(host, std::nullopt, "t", "n", csv()), std::nullopt);
  EXPECT_EQ(host.modal, 0);
  struct Case {
    std::string url;
    std::optional<std::filesystem::path> path;
  };
  for (const Case& c : std::vector<Case>{
           {"file:///home/u/Zeit%20Eintr%C3%A4ge.csv", "/home/u/Zeit Einträge.csv"},
           {"file://localhost/home/u/a.csv", "/home/u/a.csv"},
           {"FILE://LocalHost/a.csv", "/a.csv"},
           {"file://server/share/a.csv", std::nullopt},
           {"https://example.org/a.csv", std::nullopt},
           {"file:///bad%zz", std::nullopt},
       }) {
    host.answer = c.url;
    EXPECT_EQ(ask_save_path(host, "main", "t", "n", csv()), c.path) << c.url;
  }
}

TEST(SaveExport, WritesAtomicallyOrNothing) {
  tavo_testing::TempDir dir;
  FakeHost host;
  const auto target = dir.path() / "export.csv";
  const auto cancelled = save_export(host, std::nullopt, "t", "export.csv", csv(), "bytes");
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_EQ(*cancelled, std::nullopt);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  host.answer = target;
  const auto saved = save_export(host, std::nullopt, "t", "export.csv", csv(), "a;b\n");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(*saved, target);
  EXPECT_EQ(tavo_core::file_io::read_file(target).value(), "a;b\n");

  host.answer = dir.path() / "missing" / "export.csv";
  const auto failed = save_export(host, std::nullopt, "t", "export.csv", csv(), "x");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), std::errc::no_such_file_or_directory);
}

TEST(DocumentsFolder, AsXdgUserDirReportsIt) {
  tavo_testing::FreshHome home;
  tavo_testing::ScopedEnv home_env("HOME", home.home().string());
  tavo_testing::ScopedEnv config_env("XDG_CONFIG_HOME", home.config_home().string());
  // Without a user-dirs file the tool answers the home folder.
  EXPECT_EQ(xdg_documents_folder(), home.home());
  ASSERT_FALSE(tavo_core::file_io::write_file(home.config_home() / "user-dirs.dirs",
                                              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
  EXPECT_EQ(xdg_documents_folder(), home.home() / "Dokumente");  // whether it exists or not
  EXPECT_EQ(home_from_environment(), home.home());
  tavo_testing::ScopedEnv relative("HOME", std::string("relative"));
  EXPECT_EQ(home_from_environment(), std::nullopt);
}

}  // namespace
}  // namespace tavo_reports::save_dialog
