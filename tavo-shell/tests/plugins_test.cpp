// The plugins' parts that need no display: links from arguments, desktop entries,
// autostart, the opener's URL patterns, automation and the inspector variables.

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <memory>

#include "tavo_core/file_io.hpp"
#include "tavo_shell/access.hpp"
#include "tavo_shell/assets.hpp"
#include "tavo_shell/automation.hpp"
#include "tavo_shell/plugins/autostart.hpp"
#include "tavo_shell/plugins/deep_link.hpp"
#include "tavo_shell/plugins/desktop_entry.hpp"
#include "tavo_shell/plugins/opener.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_shell {
namespace {

TEST(DeepLink, OnlyOneArgumentOfAnOwnSchemeIsALink) {
  const std::vector<std::string> schemes{"tavo"};
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {{"/bin/tavo", "tavo://timer/start"}, "tavo://timer/start"},
      {{"/bin/tavo", "TAVO://timer/stop"}, "TAVO://timer/stop"},
      {{"/bin/tavo", "tavo://a", "tavo://b"}, std::nullopt},  // two links: neither
      {{"/bin/tavo"}, std::nullopt},
      {{"/bin/tavo", "--toggle"}, std::nullopt},
      {{"/bin/tavo", "https://example.org"}, std::nullopt},
      {{"/bin/tavo", "tavox://a"}, std::nullopt},
      {{"tavo://program-path-only"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(deep_link::link_from_args(c.args, schemes), c.link) << c.args.back();
}

TEST(DesktopEntry, ExecKeepsTheArgumentListWithoutAShell) {
  EXPECT_EQ(desktop_entry::exec_line("/opt/tavo/tavo", {"%u"}), "/opt/tavo/tavo %u");
  EXPECT_EQ(desktop_entry::exec_line("/home/a b/tavo", {"--background"}), "\"/home/a b/tavo\" --background");
  // Quotes, dollar signs and backslashes are escaped inside quotes, then backslashes doubled
  // for the file format; a literal % is doubled so it is no field code.
  EXPECT_EQ(desktop_entry::exec_line("/x/$HOME\"q", {"100%"}), "\"/x/\\\\$HOME\\\\\"q\" 100%%");
}

// The Exec line as the desktop reads it back: the key file's string, then the word list.
std::optional<std::vector<std::string>> read_back_exec(const std::string& text) {
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  gchar* exec = g_key_file_get_string(file.get(), "Desktop Entry", "Exec", nullptr);
  if (!exec) return std::nullopt;
  gchar** argv = nullptr;
  const gboolean parsed = g_shell_parse_argv(exec, nullptr, &argv, nullptr);
  g_free(exec);
  if (!parsed) return std::nullopt;
  std::vector<std::string> words;
  for (gchar** a = argv; *a; ++a) words.emplace_back(*a);
  g_strfreev(argv);
  return words;
}

TEST(DesktopEntry, EveryControlCharacterInTheExecLineReadsBackUnchanged) {
  for (int code = 1; code < 0x80; ++code) {
    if (code >= 0x20 && code != 0x7f) continue;
    const char c = static_cast<char>(code);
    for (const std::string& program : {"/opt/ta" + std::string(1, c) + "vo", "/opt/tavo" + std::string(1, c)}) {
      desktop_entry::Entry entry;
      entry.name = "Tavo";
      entry.exec = program;
      entry.args = {"--background", std::string(1, c), "x" + std::string(1, c)};
      const auto words = read_back_exec(desktop_entry::render(entry));
      ASSERT_TRUE(words) << "character " << code;
      EXPECT_EQ(*words, (std::vector<std::string>{program, "--background", std::string(1, c), "x" + std::string(1, c)}))
          << "character " << code;
    }
  }
}

TEST(DesktopEntry, AValueReadsBackAsTheKeyFileReaderReadsIt) {
  const std::vector<std::string> values{"plain", "a\\b", "two\nlines", "tab\tand\rreturn", "100% \"quoted\" $HOME", "end\\"};
  for (const auto& v : values) {
    const std::string escaped = desktop_entry::escape_value(v);
    EXPECT_EQ(escaped.find('\n'), std::string::npos) << v;
    EXPECT_EQ(desktop_entry::unescape_value(escaped), v) << v;
    const std::string text = "[Desktop Entry]\nName=" + escaped + "\n";
    std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
    ASSERT_TRUE(g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) << v;
    gchar* read = g_key_file_get_string(file.get(), "Desktop Entry", "Name", nullptr);
    ASSERT_NE(read, nullptr) << v;
    EXPECT_EQ(std::string(read), v);
    g_free(read);
  }
  // The reader's own forms: "\s" is a space, an unknown escape stays as written.
  EXPECT_EQ(desktop_entry::unescape_value("a\\sb\\qc\\"), "a b\\qc\\");
}

TEST(DesktopEntry, AQuotedExecWordEscapesWhatTheQuotesWouldRead) {
  EXPECT_EQ(desktop_entry::exec_quoted("/opt/tavo"), "\"/opt/tavo\"");
  EXPECT_EQ(desktop_entry::exec_quoted("/x/$a`b\"c\\d 5%"), "\"/x/\\$a\\`b\\\"c\\\\d 5%%\"");
}

TEST(DesktopEntry, TheLauncherEntryDeclaresTheLinkScheme) {
  desktop_entry::Entry entry;
  entry.name = "Tavo";
  entry.exec = "/opt/tavo/tavo";
  entry.args = {"%u"};
  entry.schemes = {"tavo"};
  const std::string text = desktop_entry::render(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=/opt/tavo/tavo %u\n"), std::string::npos);
  EXPECT_NE(text.find("\nMimeType=x-scheme-handler/tavo;\n"), std::string::npos);

  tavo_testing::TempDir dir;
  ASSERT_TRUE(desktop_entry::install(dir.path() / "applications", "app.quabil.tavo.desktop", entry));
  auto written = tavo_core::file_io::read_file(dir.path() / "applications" / "app.quabil.tavo.desktop");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, text);
}

TEST(Autostart, EnableWritesTheEntryAndDisableRemovesIt) {
  tavo_testing::TempDir dir;
  autostart::Autostart a(dir.path() / "autostart", "tavo", "Tavo", "/opt/tavo/tavo", {"--background"});
  EXPECT_FALSE(a.is_enabled());
  ASSERT_TRUE(a.enable());
  EXPECT_TRUE(a.is_enabled());
  auto text = tavo_core::file_io::read_file(dir.path() / "autostart" / "tavo.desktop");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\nExec=/opt/tavo/tavo --background\n"), std::string::npos);
  ASSERT_TRUE(a.disable());
  EXPECT_FALSE(a.is_enabled());
  EXPECT_TRUE(a.disable());  // nothing to remove is no failure
}

TEST(Autostart, AnEntryHiddenByTheUserCountsAsOff) {
  tavo_testing::TempDir dir;
  autostart::Autostart a(dir.path(), "tavo", "Tavo", "/opt/tavo/tavo", {});
  ASSERT_TRUE(a.enable());
  auto text = tavo_core::file_io::read_file(a.entry_file());
  ASSERT_TRUE(tavo_core::file_io::write_atomically(a.entry_file(), *text + "Hidden=true\n"));
  EXPECT_FALSE(a.is_enabled());
}

TEST(Autostart, AnEntryStartsAtLoginOnlyAsTheKeyFileReaderReadsIt) {
  const std::string head = "[Desktop Entry]\nType=Application\nName=Tavo\nExec=/opt/tavo/tavo --background\n";
  struct Case {
    std::string text;
    bool starts;
  };
  const Case cases[] = {
      {head, true},
      {head + "Hidden=true\n", false},
      {head + "Hidden=false\n", true},
      // No boolean: the key-file reader reads it as false, so the entry is not hidden.
      {head + "Hidden=truex\n", true},
      {head + "X-GNOME-Autostart-enabled=false\n", false},
      {head + "X-GNOME-Autostart-enabled=true\n", true},
      // Inputs the fuzzer found read as enabled before: no key file, or nothing to start.
      {"\nHidden=truex", false},
      {"garbage without a group\nExec=/x\n", false},
      {"[Desktop Entry]\nType=Application\n", false},
      {"[Desktop Entry]\nType=Application\nExec=  \n", false},
      {"[Desktop Entry]\nType=Link\nExec=/x\n", false},
      {"[Other]\nType=Application\nExec=/x\n", false},
      {"[Desktop Entry]\nType=Application\nExec=/x\n\xff\xfe\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_entry::starts_at_login(c.text), c.starts) << c.text;
}

TEST(Opener, OnlyAllowedAddressesOpen) {
  auto opener = opener::Opener::create({"mailto:*", "tel:*", "http://*", "https://*"});
  ASSERT_TRUE(opener);
  EXPECT_TRUE(opener->url_allowed("https://example.org/a?b=c"));
  EXPECT_TRUE(opener->url_allowed("mailto:someone@example.org"));
  EXPECT_FALSE(opener->url_allowed("file:///etc/passwd"));
  EXPECT_FALSE(opener->url_allowed("javascript:alert(1)"));
  auto refused = opener->check_url("file:///etc/passwd");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Not allowed to open url file:///etc/passwd");
  // Matching the pattern is not enough: the address must be a well-formed URI.
  auto malformed = opener->check_url("https://exa mple.org/\"");
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error(), "Not allowed to open url https://exa mple.org/\"");
  EXPECT_FALSE(opener::Opener::create({"[broken"}));
  // A refusal is reported through the completion at once, without a main loop.
  std::optional<std::string> reported;
  opener->open_url("tel:[", [&](tavo_core::Result<void, std::string> r) { reported = r ? "ok" : r.error(); });
  EXPECT_EQ(reported, "Not allowed to open url tel:[");
}

TEST(Opener, OnlyRfc3986UrisPass) {
  struct Case {
    std::string_view text;
    bool uri;
  };
  const Case cases[] = {
      // Inputs the fuzzer found admitted before: no URIs by the grammar.
      {"tel:[", false},
      {std::string_view("K://[::\0\0\0\xf6]:/", 14), false},  // a NUL inside the IP literal
      {"https://[::ffff:1.2.3.4]/", true},
      {"https://example.org/a[b]", false},
      {"https://h/#a#b", false},
      {"https://example.org/a?b=c&d='e'#top", true},
      {"https://user:pw@example.org:8443/p/a%20b;x=1?q=/?#f/?", true},
      {"https://[::1]:8080/", true},
      {"https://[v7.a:b]/", true},
      {"https://[::1/", false},
      {"https://[nope]/", false},
      {"https://example.org:80a/", false},
      {"https://example.org/%zz", false},
      {"https://example.org/%4", false},
      {"https://exa mple.org/", false},
      {"mailto:someone@example.org", true},
      {"tel:+49-30-1234", true},
      {"tel:", true},
      {"http:", true},
      {"1http://x", false},
      {"://x", false},
      {"https://x/\\", false},
      {"https://x/\x7f", false},
      {"https://x/\xc3\xa4", false},  // a raw non-ASCII byte must be percent-encoded
  };
  for (const auto& c : cases) EXPECT_EQ(opener::is_rfc3986_uri(c.text), c.uri) << c.text;
}

TEST(Automation, NeedsTheFlagAfterTheProgramPath) {
  EXPECT_EQ(automation_enabled({"/bin/app", "--automation"}), build_allows_automation());
  EXPECT_FALSE(automation_enabled({"--automation"}));
  EXPECT_FALSE(automation_enabled({"/bin/app", "--automation=1"}));
  EXPECT_FALSE(automation_enabled({"/bin/app"}));
}

TEST(Automation, InspectorVariablesGoUnlessAutomationIsOn) {
  tavo_testing::ScopedEnv server("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222");
  tavo_testing::ScopedEnv http("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9223");
  scrub_inspector_environment(true);
  EXPECT_NE(std::getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);
  EXPECT_NE(std::getenv("WEBKIT_INSPECTOR_HTTP_SERVER"), nullptr);
  scrub_inspector_environment(false);
  EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);
  EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_HTTP_SERVER"), nullptr);
}

TEST(AssetOrigin, OnlyTheOriginItselfCounts) {
  EXPECT_TRUE(is_asset_url("tavoapp://localhost/index.html"));
  EXPECT_TRUE(is_asset_url("tavoapp://localhost/"));
  EXPECT_FALSE(is_asset_url("tavoapp://localhost"));
  EXPECT_FALSE(is_asset_url("tavoapp://localhost.evil.example/index.html"));
  EXPECT_FALSE(is_asset_url("tavoapp://localhost:8080/index.html"));
  EXPECT_FALSE(is_asset_url("https://localhost/index.html"));
  EXPECT_EQ(asset_url("/index.html?page=heute"), "tavoapp://localhost/index.html?page=heute");
  EXPECT_EQ(refusal_text("update_entry"), "Command update_entry not allowed by ACL");
}

}  // namespace
}  // namespace tavo_shell
