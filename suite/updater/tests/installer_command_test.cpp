#include "norr_plugin_updater/installer_command.hpp"

#include <gtest/gtest.h>

namespace norr_plugin_updater {
namespace {

using M = WindowsUpdateInstallMode;
const std::vector<std::string> kOnlyProgram = {"C:\\Tavo\\tavo.exe"};
const std::vector<std::string> kHidden = {"C:\\Tavo\\tavo.exe", "--hidden"};

TEST(InstallerCommand, NsisParameters) {
  struct Case {
    M mode;
    bool relaunch;
    std::vector<std::string> args;
    std::vector<std::string> extra;
    const char* parameters;
  };
  const Case cases[] = {
      {M::passive, true, kOnlyProgram, {}, "/P /UPDATE /R /ARGS"},
      {M::basicUi, true, kOnlyProgram, {}, "/UPDATE /ARGS"},
      {M::basicUi, false, kOnlyProgram, {}, "/UPDATE"},
      {M::passive, true, kHidden, {}, "/P /UPDATE /R /ARGS --hidden"},
      {M::quiet, true, {"p", "/"}, {"/D=C:\\x"}, "/S /UPDATE /R /ARGS \"/\" /D=C:\\x"},
      {M::quiet, false, {}, {}, "/S /UPDATE"},
  };
  for (const auto& c : cases) {
    const auto command = nsis_command("C:\\Temp\\Tavo-0.20.0-installer.exe", c.mode, c.relaunch, c.args, c.extra);
    EXPECT_EQ(command.program, "C:\\Temp\\Tavo-0.20.0-installer.exe");
    EXPECT_EQ(command.parameters, c.parameters);
  }
}

TEST(InstallerCommand, MsiParameters) {
  const auto basic = msi_command("C:\\Temp\\t.msi", M::basicUi, false, kOnlyProgram, {"ALLUSERS=1"}, std::nullopt);
  EXPECT_EQ(basic.program, "msiexec.exe");
  EXPECT_EQ(basic.parameters, "/i \"C:\\Temp\\t.msi\" /qb+ /promptrestart ALLUSERS=1");
  const auto quiet = msi_command("C:\\Temp\\t.msi", M::quiet, true, kHidden, {}, std::string("C:\\Windows"));
  EXPECT_EQ(quiet.program, "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(quiet.parameters,
            "/i \"C:\\Temp\\t.msi\" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--hidden\"");
  const auto empty = msi_command("p.msi", M::passive, true, kOnlyProgram, {}, std::nullopt);
  EXPECT_EQ(empty.parameters, "/i \"p.msi\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
  EXPECT_EQ(msi_command("p.msi", M::passive, true, {"p", "/"}, {}, std::nullopt).parameters,
            "/i \"p.msi\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"/\"");
  EXPECT_EQ(msi_command("p.msi", M::passive, false, kOnlyProgram, {}, std::string("C:\\\xff")).program, "msiexec.exe");
}

TEST(InstallerCommand, NsisQuoting) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"--hidden", "--hidden"},
      {"C:\\My Files\\", "\"C:\\My Files\\\\\""},
      {"a/b", "\"a/b\""},
      {"say\"hi", "say\\\"hi"},
      {"a\\\\\"b", "a\\\\\\\\\\\"b"},
      {"tab\there", "\"tab\there\""},
      {"/", "\"/\""},
      {"C:\\dir\\", "C:\\dir\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(nsis_quote(c.argument), c.quoted) << c.argument;
}

TEST(InstallerCommand, MsiPropertyQuoting) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  const Case cases[] = {
      {"", "\"\"\"\""},
      {"--hidden", "--hidden"},
      {"my file", "\"\"my file\"\""},
      {"--name=My App", "--name=\"\"My App\"\""},
      {"say\"hi", "\"\"say\"\"\"\"hi\"\""},
      {"/", "/"},
      {"-x=a\"b", "-x=\"\"a\"\"\"\"b\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(msi_property_quote(c.argument), c.quoted) << c.argument;
}

}  // namespace
}  // namespace norr_plugin_updater
