// The one record the native file dialogs are described with.

#include <gtest/gtest.h>

#include "tavo_app/dialogs/file_dialog.hpp"

namespace tavo_app {
namespace {

using dialogs::FileDialogFilter;
using dialogs::FileDialogKind;

TEST(FileDialogOptions, CopyTheTextsAndLeaveTheStartAndTheNameUnset) {
  struct Case {
    FileDialogKind kind;
    std::string title;
    std::optional<FileDialogFilter> filter;
  };
  const Case cases[] = {
      {FileDialogKind::OpenFile, "Restore backup", FileDialogFilter{"Tavo Backup", {"tavobackup"}}},
      {FileDialogKind::PickFolder, "Backup folder", std::nullopt},
      {FileDialogKind::Save, "Save", FileDialogFilter{"Nothing", {}}},
  };
  for (const auto& c : cases) {
    const auto options = dialogs::file_dialog_options(c.kind, c.title, c.filter);
    EXPECT_EQ(options.kind, c.kind);
    EXPECT_EQ(options.title, c.title);
    EXPECT_EQ(options.filter.has_value(), c.filter.has_value()) << c.title;
    if (c.filter) {
      EXPECT_EQ(options.filter->name, c.filter->name);
      EXPECT_EQ(options.filter->extensions, c.filter->extensions) << "an empty list stays a filter without extensions";
    }
    EXPECT_EQ(options.default_folder, std::nullopt);
    EXPECT_EQ(options.default_name, std::nullopt);
  }
  EXPECT_EQ(static_cast<int>(FileDialogKind::Save), 0);
  EXPECT_EQ(static_cast<int>(FileDialogKind::OpenFile), 1);
  EXPECT_EQ(static_cast<int>(FileDialogKind::PickFolder), 2);
}

TEST(FileDialogOptions, ExtensionPatternsMatchEveryLetterCase) {
  struct Case {
    std::string_view extension;
    std::string_view pattern;
  };
  const Case cases[] = {
      {"tavobackup", "*.[tT][aA][vV][oO][bB][aA][cC][kK][uU][pP]"},
      {"CSV", "*.[cC][sS][vV]"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"mp4", "*.[mM][pP]4"},
      {"", "*."},
  };
  for (const auto& c : cases) EXPECT_EQ(dialogs::extension_pattern(c.extension), c.pattern) << c.extension;
}

}  // namespace
}  // namespace tavo_app
