#include "zarvo_graph/suite_app.hpp"

#include <gtest/gtest.h>

#include "zarvo_graph/app_registry/install_locations.hpp"
#include "test_support.hpp"

namespace zarvo_graph {
namespace {

TEST(SuiteApp, IdsParseBackToTheirOwnVariantsAndNothingElseParses) {
  for (SuiteApp app : kSuiteApps) {
    ASSERT_EQ(SuiteApp::parse(app.id()), app);
    EXPECT_EQ(fmt::format("{}", app), app.id());
  }
  EXPECT_EQ(SuiteApp::parse("core"), SuiteApp::Core);
  EXPECT_EQ(SuiteApp(SuiteApp::Vux).value(), 4);
  EXPECT_EQ(SuiteApp(SuiteApp::Tavo).debug_name(), "Tavo");
  for (std::string_view text : {"Tavo", " tavo", "tavo ", "", "TAVO", "zarvo"}) EXPECT_EQ(SuiteApp::parse(text), std::nullopt) << text;
}

TEST(SuiteUrn, ParsesWithTheIdLowerCasedAndTheTypeAsWritten) {
  struct Case {
    std::string_view text;
    SuiteApp app;
    std::string type;
    std::string id;
    std::string written;
  };
  const Case cases[] = {
      {"zarvo:tavo/timeentry/ABC-1", SuiteApp::Tavo, "timeentry", "abc-1", "zarvo:tavo/timeentry/abc-1"},
      {"zarvo:pelu/meeting/a/b/c", SuiteApp::Pelu, "meeting", "a/b/c", "zarvo:pelu/meeting/a/b/c"},
      {"zarvo:ranvo/Invoice/7", SuiteApp::Ranvo, "Invoice", "7", "zarvo:ranvo/Invoice/7"},
      {"zarvo:core/org/ÄÖÜ-Ω-ΣΑΣ", SuiteApp::Core, "org", "äöü-ω-σας", "zarvo:core/org/äöü-ω-σας"},
      {"zarvo:vux/contact/İ", SuiteApp::Vux, "contact", "i\xCC\x87", "zarvo:vux/contact/i\xCC\x87"},
  };
  for (const auto& c : cases) {
    const auto urn = SuiteUrn::parse(c.text);
    ASSERT_TRUE(urn) << c.text;
    EXPECT_EQ(urn->app, c.app);
    EXPECT_EQ(urn->type, c.type);
    EXPECT_EQ(urn->id, c.id);
    EXPECT_EQ(urn->to_string(), c.written);
    EXPECT_EQ(fmt::format("{}", *urn), c.written);
    EXPECT_EQ(SuiteUrn::parse(c.written), urn);
  }
}

TEST(SuiteUrn, RefusesTextsThatAreNoUrn) {
  for (std::string_view text :
       {"Zarvo:tavo/timeentry/1", "zarvo:Tavo/timeentry/1", "zarvo:mail/x/1", "zarvo:/x/1", "zarvo:tavo//1",
        "zarvo:tavo/timeentry/", "zarvo:tavo/timeentry", "zarvo:tavo", "zarvo:", "zarvo", "", "urn:tavo/x/1"})
    EXPECT_EQ(SuiteUrn::parse(text), std::nullopt) << text;
}

TEST(EdgeType, WordsParseExactly) {
  const std::pair<EdgeType, std::string_view> words[] = {
      {EdgeType::With, "with"},           {EdgeType::About, "about"},         {EdgeType::TrackedAs, "tracked_as"},
      {EdgeType::For, "for"},             {EdgeType::Covers, "covers"},       {EdgeType::BilledTo, "billed_to"},
      {EdgeType::BelongsTo, "belongs_to"}, {EdgeType::DraftCovers, "draft_covers"}, {EdgeType::RaisedIn, "raised_in"},
  };
  for (const auto& [type, word] : words) {
    EXPECT_EQ(type.text(), word);
    EXPECT_EQ(EdgeType::parse(word), type);
  }
  for (std::string_view text : {"With", "tracked-as", " for", ""}) EXPECT_EQ(EdgeType::parse(text), std::nullopt);
}

TEST(InstallLocations, FollowTheOperatingSystemsConventions) {
  using app_registry::InstallEnvironment;
  using Paths = std::vector<std::filesystem::path>;
  const InstallEnvironment mac{"/Users/u", std::nullopt, std::nullopt, "macos"};
  const InstallEnvironment win{"C:/Users/u", "C:/Users/u/AppData/Local", "C:/Program Files", "windows"};
  const InstallEnvironment win_bare{std::nullopt, std::nullopt, std::nullopt, "windows"};
  const InstallEnvironment linux_env{"/home/u", std::nullopt, std::nullopt, "linux"};
  const InstallEnvironment linux_homeless{std::nullopt, std::nullopt, std::nullopt, "linux"};

  EXPECT_EQ(install_locations(SuiteApp::Tavo, mac), (Paths{"/Applications/Tavo.app", "/Users/u/Applications/Tavo.app"}));
  EXPECT_EQ(install_locations(SuiteApp::Tavo, win),
            (Paths{"C:/Users/u/AppData/Local/Tavo/tavo.exe", "C:/Program Files/Tavo/tavo.exe"}));
  EXPECT_EQ(install_locations(SuiteApp::Pelu, linux_env), (Paths{"/usr/bin/pelu", "/usr/local/bin/pelu", "/home/u/.local/bin/pelu"}));
  EXPECT_EQ(install_locations(SuiteApp::Vux, linux_homeless), (Paths{"/usr/bin/vux", "/usr/local/bin/vux"}));
  for (SuiteApp app : kSuiteApps) EXPECT_TRUE(install_locations(app, win_bare).empty()) << app;
  for (const auto* env : {&mac, &win, &linux_env}) EXPECT_TRUE(install_locations(SuiteApp::Core, *env).empty());
}

TEST(InstallLocations, EnvironmentFallsBackFromAnEmptyHome) {
  testing::ScopedEnv home("HOME", "");
  testing::ScopedEnv profile("USERPROFILE", "/profile");
  testing::ScopedEnv local("LOCALAPPDATA", std::nullopt);
  testing::ScopedEnv programs("ProgramFiles", "/programs");
  const auto env = app_registry::install_environment();
  EXPECT_EQ(env.home, std::filesystem::path("/profile"));
  EXPECT_EQ(env.local_app_data, std::nullopt);
  EXPECT_EQ(env.program_files, std::filesystem::path("/programs"));
  EXPECT_EQ(env.os, "linux");
}

}  // namespace
}  // namespace zarvo_graph
