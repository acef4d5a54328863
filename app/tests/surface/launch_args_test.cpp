// The launch arguments and the targets of links, as tables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavo_app/ipc/launch_args.hpp"

namespace tavo_app::orchestrator::windows {
namespace {

TEST(LaunchArgs, ArgumentListsGiveTheirOptionsAndLinks) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    LaunchArgs expected;
  };
  const Case cases[] = {
      {"empty list", {}, {}},
      {"program path only", {"/usr/bin/tavo"}, {}},
      {"toggle and open link", {"tavo", "--toggle", "tavo://open"}, {{"tavo://open"}, true, false, false, false}},
      {"blanks around stop-all", {"tavo", "  --stop-all\t"}, {{}, false, false, true, false}},
      {"capital option ignored", {"tavo", "--STOP-ALL"}, {}},
      {"hidden forms", {"tavo", "--hidden"}, {{}, false, true, false, false}},
      {"minimized", {"tavo", "--minimized"}, {{}, false, true, false, false}},
      {"background (launch at login)", {"tavo", "--background"}, {{}, false, true, false, false}},
      {"new entry", {"tavo", "--new-entry"}, {{}, false, false, false, true}},
      {"prefix case ignored, link kept as written", {"tavo", " TAVO://timer/start "}, {{"TAVO://timer/start"}, false, false, false, false}},
      {"prefix alone is no link", {"tavo", "tavo://"}, {}},
      {"other scheme ignored", {"tavo", "ranvo://invoice?id=1"}, {}},
      {"option twice", {"tavo", "--toggle", "--toggle"}, {{}, true, false, false, false}},
      {"program path is never an option", {"--toggle"}, {}},
      {"several links in order", {"tavo", "tavo://timer/stop", "x", "tavo://open"}, {{"tavo://timer/stop", "tavo://open"}, false, false, false, false}},
      {"stop-all with toggle", {"tavo", "--stop-all", "--toggle"}, {{}, true, false, true, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_launch_args(c.args), c.expected) << c.name;
}

TEST(LinkTarget, LinksGiveTheirTargets) {
  const std::string id160(160, 'a');
  const std::string id161(161, 'a');
  struct Case {
    std::string link;
    ipc::HostOs os;
    LinkTarget expected;
  };
  const Case cases[] = {
      {"tavo://timer/start?session=s&project=p", ipc::HostOs::linux_, link::Timer{}},
      {"TAVO://Timer/stop", ipc::HostOs::linux_, link::Timer{}},
      {"tavo://meeting?id=1", ipc::HostOs::linux_, link::Meeting{}},
      {"tavo://client?id=1", ipc::HostOs::linux_, link::Client{}},
      {"tavo://toggle", ipc::HostOs::linux_, link::Toggle{}},
      {"tavo://toggle", ipc::HostOs::windows, link::Toggle{}},
      {"tavo://toggle", ipc::HostOs::macos, link::Unknown{}},
      {"tavo://open", ipc::HostOs::linux_, link::Open{}},
      {"tavo://open", ipc::HostOs::macos, link::Unknown{}},
      {"tavo://TimeEntry?id=abc", ipc::HostOs::linux_, link::TimeEntry{"abc"}},
      {"tavo://timeentry?x=1&id=a%20b&id=c", ipc::HostOs::linux_, link::TimeEntry{"a b"}},
      {"tavo://timeentry?id=a+b", ipc::HostOs::linux_, link::TimeEntry{"a b"}},
      {"tavo://timeentry?id=", ipc::HostOs::linux_, link::Unknown{}},
      {"tavo://timeentry", ipc::HostOs::linux_, link::Unknown{}},
      {"tavo://timeentry?id=" + id160, ipc::HostOs::linux_, link::TimeEntry{id160}},
      {"tavo://timeentry?id=" + id161, ipc::HostOs::linux_, link::Unknown{}},
      {"tavo:/timer", ipc::HostOs::linux_, link::Unknown{}},
      {"ranvo://timer", ipc::HostOs::linux_, link::Unknown{}},
      {"tavo://elsewhere", ipc::HostOs::linux_, link::Unknown{}},
      {"tavo://timer/%zz", ipc::HostOs::linux_, link::Unknown{}},
      {"tavo://", ipc::HostOs::linux_, link::Unknown{}},
  };
  for (const auto& c : cases) EXPECT_EQ(link_target(c.link, c.os), c.expected) << c.link;
}

}  // namespace
}  // namespace tavo_app::orchestrator::windows
