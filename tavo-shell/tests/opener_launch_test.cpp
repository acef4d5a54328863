// The opener hands allowed addresses to the desktop's default handler. The handler here is
// a script of the test's own, made the default for https and mailto links in a fresh home of
// a child process (GLib reads the XDG folders once per process).

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tavo_core/file_io.hpp"
#include "tavo_shell/plugins/opener.hpp"
#include "tavo_testing/fresh_home.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_shell::opener {
namespace {

namespace fs = std::filesystem;

TEST(OpenerLaunch, HttpsAndMailtoReachTheDefaultHandlerWithTheAddressAsOneArgument) {
  tavo_testing::FreshHome home;
  const fs::path data = home.data_home();
  const fs::path config = home.config_home();
  const fs::path received = home.home() / "received.txt";
  fs::create_directories(data / "applications");
  const fs::path handler = home.home() / "handler.sh";
  {
    std::ofstream script(handler);
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << received.string() << "'; done\n";
  }
  fs::permissions(handler, fs::perms::owner_all);
  {
    std::ofstream entry(data / "applications" / "fake-handler.desktop");
    entry << "[Desktop Entry]\nType=Application\nName=Fake\nExec=" << handler.string()
          << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;\n";
  }
  {
    std::ofstream mimeapps(config / "mimeapps.list");
    mimeapps << "[Default Applications]\nx-scheme-handler/https=fake-handler.desktop\n"
                "x-scheme-handler/mailto=fake-handler.desktop\n";
  }

  const pid_t child = ::fork();
  if (child == 0) {
    home.export_to_environment();
    ::setenv("XDG_DATA_DIRS", (home.home() / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home.home() / "none").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    auto opener = Opener::create({"mailto:*", "tel:*", "http://*", "https://*"});
    if (!opener) ::_exit(1);
    // The launches complete on the main loop; the refusal at once.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int pending = 3;
    bool ok = true;
    auto expect = [&](bool success) {
      return [&, success](tavo_core::Result<void, std::string> result) {
        ok = ok && static_cast<bool>(result) == success;
        if (--pending == 0) g_main_loop_quit(loop);
      };
    };
    opener->open_url("https://example.org/a?b=c&d='e'", expect(true));
    opener->open_url("mailto:someone@example.org", expect(true));
    opener->open_url("file:///etc/passwd", expect(false));
    if (pending > 0) g_main_loop_run(loop);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::string text;
  tavo_testing::wait_until([&] {
    text = tavo_core::file_io::read_file(received).value_or("");
    return text.find("mailto:") != std::string::npos && text.find("https:") != std::string::npos;
  });
  EXPECT_NE(text.find("https://example.org/a?b=c&d='e'\n"), std::string::npos) << text;
  EXPECT_NE(text.find("mailto:someone@example.org\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("file:"), std::string::npos);
}

}  // namespace
}  // namespace tavo_shell::opener
