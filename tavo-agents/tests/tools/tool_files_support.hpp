#pragma once
// A fresh home for the tests of the AI tools' files, with helpers to look at them.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_mcp/setup/installer/environment.hpp"

namespace tavo_agents::testing {

namespace fs = std::filesystem;

class ToolFiles : public ::testing::Test {
 protected:
  ToolFiles() {
    home_ = dir_.path() / "home";
    fs::create_directories(home_);
    environment_.home = home_;
    environment_.roaming_dir = home_ / ".config";
    environment_.local_dir = home_ / ".local" / "share";
    environment_.path = "/usr/bin:/bin";
  }

  // Claude Code's configuration folder in the fresh home.
  fs::path claude() const { return home_ / ".claude"; }

  static void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    ASSERT_FALSE(tavo_core::file_io::write_file(path, text));
  }
  static std::string read(const fs::path& path) {
    auto text = tavo_core::file_io::read_file(path);
    return text ? *text : std::string("<unreadable>");
  }
  static nlohmann::json read_json(const fs::path& path) { return nlohmann::json::parse(read(path)); }
  static ino_t inode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  }

  tavo_testing::TempDir dir_;
  fs::path home_;
  zarvo_mcp::setup::installer::Environment environment_;
};

}  // namespace tavo_agents::testing
