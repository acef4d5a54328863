#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "foreground/desktop_names.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_platform::foreground::desktop_names {
namespace {

void write_entry(const std::filesystem::path& folder, const std::string& file, const std::string& body) {
  std::ofstream(folder / file) << "[Desktop Entry]\nType=Application\n" << body;
}

// GLib passes over entries whose program is not installed.
std::string program(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / name) << "#!/bin/sh\n";
  std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
  return (folder / name).string();
}

// GLib reads the XDG folders once, at the first lookup; each test runs in its own process.
TEST(DesktopNames, TheEntryByWindowClassThenByIdThenByProgram) {
  tavo_testing::TempDir dir;
  const auto apps = dir.path() / "data" / "applications";
  std::filesystem::create_directories(apps);
  std::filesystem::create_directories(dir.path() / "system");
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (dir.path() / "system").c_str(), 1);
  const auto bin = dir.path() / "bin";
  write_entry(apps, "editor-launcher.desktop",
              "Name=Fine Editor\nExec=" + program(bin, "editor") + " %F\nStartupWMClass=FineEdit\n");
  write_entry(apps, "org.example.Viewer.desktop", "Name=Viewer\nExec=" + program(bin, "viewer-bin") + "\n");
  write_entry(apps, "sheets.desktop", "Name=  Sheets  \nExec=" + program(bin, "sheets-bin") + " --new\n");
  write_entry(apps, "blank.desktop", "Name= \nExec=" + program(bin, "blank") + "\n");
  write_entry(apps, "missing.desktop", "Name=Missing\nExec=/nonexistent/missing\n");

  struct Case {
    const char* name;
    std::string exe;
    std::optional<std::string> wm_class;
    std::optional<std::string> wm_instance;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"by StartupWMClass, whatever the program", "/usr/bin/other", "FineEdit", "fineedit", "Fine Editor"},
      {"by StartupWMClass in another case", "/usr/bin/other", "fineedit", std::nullopt, "Fine Editor"},
      {"by the entry's id", "/usr/bin/other", "org.example.Viewer", std::nullopt, "Viewer"},
      {"by the program's file name, name trimmed", "/somewhere/sheets-bin", "Unknown", "unknown", "Sheets"},
      {"a blank name is none", "/usr/bin/blank", std::nullopt, std::nullopt, std::nullopt},
      {"an entry of a program not installed", "/usr/bin/missing", std::nullopt, std::nullopt, std::nullopt},
      {"no entry fits", "/usr/bin/nothing", "Nothing", "nothing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(display_name(c.exe, c.wm_class, c.wm_instance), c.expected) << c.name;
}

}  // namespace
}  // namespace tavo_platform::foreground::desktop_names
