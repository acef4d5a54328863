#include "zarvo_mcp/setup/installer/statusline_command.hpp"

#include <gtest/gtest.h>

namespace {

using zarvo_mcp::setup::installer::shell_quote;
using zarvo_mcp::setup::installer::statusline_command;

TEST(ShellQuote, PlainTextsStandQuotedOthersDoNot) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  const Case cases[] = {
      {"/home/u1/.claude/tavo-statusline.json", "/home/u1/.claude/tavo-statusline.json"},
      {"/opt/a\\b/zarvo-mcp", "'/opt/a\\b/zarvo-mcp'"},
      {"a%b+c,d-e.f/g:h=i@j_k", "a%b+c,d-e.f/g:h=i@j_k"},
      {"it's", "'it'\\''s'"},
      {"$HOME", "'$HOME'"},
      {"é", "'é'"},
      {"", "''"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_quote(c.text), c.quoted) << c.text;
}

TEST(StatuslineCommand, ProgramBackupAndContainer) {
  EXPECT_EQ(statusline_command("/c/zarvo/runtime/zarvo-mcp", "/h/.claude/tavo-statusline.json", std::nullopt),
            "/c/zarvo/runtime/zarvo-mcp statusline --chain /h/.claude/tavo-statusline.json");
  EXPECT_EQ(statusline_command("/c/my suite/runtime/zarvo-mcp", "/h/.claude/tavo-statusline.json", "/c/my suite's"),
            "ZARVO_CONTAINER_DIR='/c/my suite'\\''s' '/c/my suite/runtime/zarvo-mcp' statusline --chain "
            "/h/.claude/tavo-statusline.json");
  EXPECT_EQ(statusline_command("/p", "/b", "/plain"), "ZARVO_CONTAINER_DIR='/plain' /p statusline --chain /b");
}

}  // namespace
