#include "tavo_agents/tools/git_branch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tavo_agents/tools/small_file.hpp"
#include "tavo_core/child_process.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using tavo_agents::tools::git_branch;
using tavo_agents::tools::read_small_file;

// Runs git with a fresh home and no system configuration.
void git(const fs::path& home, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  tavo_core::child_process::Options options;
  options.environment = std::vector<std::string>{
      "HOME=" + home.string(), "PATH=/usr/bin:/bin", "GIT_CONFIG_NOSYSTEM=1", "GIT_AUTHOR_NAME=t",
      "GIT_AUTHOR_EMAIL=t@example.org", "GIT_COMMITTER_NAME=t", "GIT_COMMITTER_EMAIL=t@example.org"};
  options.capture_errors = true;
  options.time_limit = std::chrono::seconds(60);
  const auto done = tavo_core::child_process::run(argv, options);
  ASSERT_TRUE(done.has_value());
  ASSERT_EQ(done->exit_code, 0) << done->errors;
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  ASSERT_FALSE(tavo_core::file_io::write_file(path, text));
}

TEST(GitBranch, RepositoriesAndWorktrees) {
  tavo_testing::TempDir dir;
  const fs::path repo = dir.path() / "repo";
  const fs::path worktree = dir.path() / "wt";
  git(dir.path(), {"init", "-q", "-b", "main", repo.string()});
  git(dir.path(), {"-C", repo.string(), "commit", "-q", "--allow-empty", "-m", "first"});
  git(dir.path(), {"-C", repo.string(), "worktree", "add", "-q", "-b", "feature/x", worktree.string()});
  fs::create_directories(repo / "src" / "deep");
  fs::create_directories(worktree / "sub");

  EXPECT_EQ(git_branch(repo), "main");
  EXPECT_EQ(git_branch(repo / "src" / "deep"), "main");
  EXPECT_EQ(git_branch(worktree), "feature/x");
  EXPECT_EQ(git_branch(worktree / "sub"), "feature/x");
  EXPECT_EQ(git_branch(dir.path()), std::nullopt);
  EXPECT_EQ(git_branch("repo"), std::nullopt);

  git(dir.path(), {"-C", worktree.string(), "checkout", "-q", "--detach"});
  EXPECT_EQ(git_branch(worktree), std::nullopt);
  EXPECT_EQ(git_branch(repo), "main");
}

TEST(GitBranch, HandWrittenGitFilesAndHeads) {
  struct Case {
    const char* name;
    std::string dot_git;  // empty: .git is a folder
    std::string head;
    std::optional<std::string> branch;
  };
  const Case cases[] = {
      {"relative gitdir", "gitdir: ../.git/worktrees/feature\n", "ref: refs/heads/feature/x\n", "feature/x"},
      {"gitdir after another line, with blanks and a carriage return", "other\r\ngitdir:   ../.git/worktrees/feature  \r\n",
       "ref: refs/heads/b\r\n", "b"},
      {"no gitdir line", "gitdir:   \nnothing\n", "ref: refs/heads/b\n", std::nullopt},
      {"folder", "", "ref: refs/heads/main\n\n", "main"},
      {"detached", "", "0123456789abcdef0123456789abcdef01234567\n", std::nullopt},
      {"prefix only", "", "ref: refs/heads/\n", std::nullopt},
      {"space in the name", "", "ref: refs/heads/a b\n", std::nullopt},
      {"no-break space", "", "ref: refs/heads/a\u00a0b\n", std::nullopt},
      {"control character", "", "ref: refs/heads/a\u0085b\n", std::nullopt},
      {"100 characters", "", "ref: refs/heads/" + std::string(98, 'a') + "\u00e9\u00e9\n", std::string(98, 'a') + "\u00e9\u00e9"},
      {"101 characters", "", "ref: refs/heads/" + std::string(101, 'a') + "\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tavo_testing::TempDir dir;
    const fs::path repo = dir.path() / "repo";
    const fs::path wt = repo / "wt";
    fs::create_directories(wt / "inner");
    if (c.dot_git.empty()) {
      write(wt / ".git" / "HEAD", c.head);
    } else {
      write(wt / ".git", c.dot_git);
      write(repo / ".git" / "worktrees" / "feature" / "HEAD", c.head);
    }
    EXPECT_EQ(git_branch(wt / "inner"), c.branch);
  }
}

TEST(GitBranch, AGitdirThatIsNoFolderGivesNothing) {
  tavo_testing::TempDir dir;
  write(dir.path() / "wt" / ".git", "gitdir: " + (dir.path() / "missing").string() + "\n");
  EXPECT_EQ(git_branch(dir.path() / "wt"), std::nullopt);
}

TEST(ReadSmallFile, OnlyRegularFilesUpToTheLimit) {
  tavo_testing::TempDir dir;
  write(dir.path() / "limit", std::string(4096, 'a'));
  write(dir.path() / "over", std::string(4097, 'a'));
  fs::create_symlink(dir.path() / "limit", dir.path() / "link");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(read_small_file(dir.path() / "limit"), std::string(4096, 'a'));
  EXPECT_EQ(read_small_file(dir.path() / "link"), std::string(4096, 'a'));
  EXPECT_EQ(read_small_file(dir.path() / "over"), std::nullopt);
  EXPECT_EQ(read_small_file(dir.path() / "missing"), std::nullopt);
  EXPECT_EQ(read_small_file(dir.path()), std::nullopt);
  EXPECT_EQ(read_small_file(dir.path() / "fifo"), std::nullopt);
}

}  // namespace
