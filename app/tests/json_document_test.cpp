// The saves of settings.json and state.json when the process ends in the middle of one.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <set>

#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/persisted/persisted_runtime.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using tavo_app::settings::AppSettings;
using tavo_app::state::PersistedRuntime;
using tavo_app::testing::read_file;
using tavo_app::testing::TempDir;

// Two versions of each record, saved in turn by the child.
struct Versions {
  std::array<AppSettings, 2> settings;
  std::array<PersistedRuntime, 2> state;
};

Versions versions() {
  Versions v;
  v.settings[1].language = "de";
  v.state[1].has_completed_onboarding = true;
  v.state[1].recent_project_ids = {"p-1", "p-2"};
  return v;
}

// The texts the two versions are saved as.
std::set<std::string> saved_texts(const fs::path& scratch, const auto& records, auto save) {
  std::set<std::string> texts;
  for (const auto& record : records) {
    const auto path = scratch / "text.json";
    EXPECT_TRUE(save(record, path).has_value());
    texts.insert(*read_file(path));
  }
  return texts;
}

// Saves both files in turn, forever, and writes a byte to the pipe after each round.
[[noreturn]] void save_in_a_loop(const fs::path& settings_path, const fs::path& state_path, int progress) {
  const Versions v = versions();
  for (std::size_t round = 0;; ++round) {
    (void)tavo_app::settings::save_settings(v.settings[round % 2], settings_path);
    (void)tavo_app::state::save_state(v.state[round % 2], state_path);
    (void)!::write(progress, "r", 1);
  }
}

// A save cut off by kill -9 leaves at most the one fixed temporary beside each file, which the
// next save overwrites; the files themselves always hold one whole version.
TEST(JsonDocumentSave, KillsDuringSavesLeaveAtMostOneTemporaryBesideEachFile) {
  TempDir tmp;
  const auto dir = tmp.path() / "files";
  fs::create_directory(dir);
  const auto settings_path = dir / "settings.json";
  const auto state_path = dir / "state.json";
  fs::create_directory(tmp.path() / "scratch");
  const Versions v = versions();
  const auto settings_texts = saved_texts(tmp.path() / "scratch", v.settings, tavo_app::settings::save_settings);
  const auto state_texts = saved_texts(tmp.path() / "scratch", v.state, tavo_app::state::save_state);
  const std::set<std::string> allowed = {"settings.json", "settings.json.tmp", "state.json", "state.json.tmp"};

  constexpr int kKills = 100;
  for (int kill = 0; kill < kKills; ++kill) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(progress[0]);
      save_in_a_loop(settings_path, state_path, progress[1]);
    }
    ::close(progress[1]);
    // Let the child finish a varying number of rounds, so the kill falls at varying points.
    const int rounds = 1 + kill % 3;
    for (int seen = 0; seen < rounds; ++seen) {
      pollfd wait{progress[0], POLLIN, 0};
      ASSERT_EQ(::poll(&wait, 1, 30000), 1) << "the saving child made no progress";
      char byte = 0;
      ASSERT_EQ(::read(progress[0], &byte, 1), 1);
    }
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    ::close(progress[0]);

    const auto names = tavo_app::testing::names_in(dir);
    for (const auto& name : names) EXPECT_TRUE(allowed.contains(name)) << "after kill " << kill + 1 << ": " << name;
    ASSERT_TRUE(fs::exists(settings_path));
    ASSERT_TRUE(fs::exists(state_path));
    EXPECT_TRUE(settings_texts.contains(*read_file(settings_path))) << "after kill " << kill + 1;
    EXPECT_TRUE(state_texts.contains(*read_file(state_path))) << "after kill " << kill + 1;
    if (HasFailure()) return;
  }

  // The next save overwrites the temporary and leaves the two files alone.
  ASSERT_TRUE(tavo_app::settings::save_settings(v.settings[0], settings_path).has_value());
  ASSERT_TRUE(tavo_app::state::save_state(v.state[0], state_path).has_value());
  EXPECT_EQ(tavo_app::testing::names_in(dir), (std::vector<std::string>{"settings.json", "state.json"}));
}

}  // namespace
