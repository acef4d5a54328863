#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "norr_plugin_updater/updater.hpp"
#include "tavo_testing/https_recorder.hpp"

namespace norr_plugin_updater {
namespace {

using nlohmann::json;

json flat_manifest(const char* version) {
  return {{"version", version}, {"url", "https://127.0.0.1/p"}, {"signature", "c2ln"}, {"notes", "Faster"}};
}

class CheckTest : public ::testing::Test {
 protected:
  std::string at(const std::string& path) const { return recorder_.url(path, "127.0.0.1"); }

  // Answers each path as given; a json value is a 200 with that body.
  void serve(const std::map<std::string, json>& answers) {
    json config = json::object();
    for (const auto& [path, answer] : answers) {
      config[path] = answer.is_object() && answer.contains("status") ? answer : json{{"body", answer.dump()}};
    }
    recorder_.configure(config);
  }

  Updater updater(std::vector<std::string> endpoints, const char* current = "0.19.2",
                  BundleType bundle = BundleType::appimage) const {
    UpdaterBuilder builder;
    builder.app_name = "Tavo";
    builder.current_version = *tavo_core::SemVer::parse(current);
    builder.config.pubkey = "key";
    for (const auto& e : endpoints) builder.config.endpoints.push_back(*zarvo_support::net::ParsedUrl::parse(e));
    builder.executable_path = "/opt/tavo/Tavo-x86_64.AppImage";
    builder.bundle_type = bundle;
    builder.ca_file = recorder_.ca_file();
    return *std::move(builder).build();
  }

  std::vector<std::string> requested_paths() const {
    std::vector<std::string> paths;
    for (const auto& r : recorder_.logged("request")) paths.push_back(r["path"]);
    return paths;
  }

  tavo_testing::HttpsRecorder recorder_;
};

constexpr char kUnreachable[] = "https://127.0.0.1:1/latest.json";

TEST_F(CheckTest, EndpointOrderDecidesTheOutcome) {
  const json newer = flat_manifest("0.20.0");
  struct Case {
    const char* name;
    std::map<std::string, json> answers;
    std::vector<std::string> endpoints;
    std::string outcome;  // "update <version>", "none", or the error's text (a prefix for client errors)
    std::vector<std::string> asked;
  };
  const json s500 = {{"status", 500}};
  const json s204 = {{"status", 204}};
  const json s404 = {{"status", 404}};
  const json html = {{"status", 200}, {"body", "<html>oops</html>"}};
  const std::vector<Case> cases = {
      {"unreachable then newer", {{"/b", newer}}, {kUnreachable, at("/b")}, "update 0.20.0", {"/b"}},
      {"500 then 204", {{"/a", s500}, {"/b", s204}}, {at("/a"), at("/b")}, "none", {"/a", "/b"}},
      {"204 first", {{"/a", s204}, {"/b", newer}}, {at("/a"), at("/b")}, "none", {"/a"}},
      {"404 twice", {{"/a", s404}, {"/b", s404}}, {at("/a"), at("/b")},
       "Could not fetch a valid release JSON from the remote", {"/a", "/b"}},
      {"unreachable then 404", {{"/b", s404}}, {kUnreachable, at("/b")}, "Failed to connect", {"/b"}},
      {"bad manifest then newer", {{"/a", json{{"versio", "1"}}}, {"/b", newer}}, {at("/a"), at("/b")},
       "update 0.20.0", {"/a", "/b"}},
      {"bad manifest alone", {{"/a", json{{"versio", "1"}}}}, {at("/a")}, "missing field `version`", {"/a"}},
      {"HTML 200", {{"/a", html}, {"/b", newer}}, {at("/a"), at("/b")}, "error decoding response body", {"/a"}},
  };
  for (const auto& c : cases) {
    serve(c.answers);
    const auto before = requested_paths().size();
    const auto result = updater(c.endpoints).check();
    std::string outcome;
    if (!result) {
      outcome = result.error().text();
    } else {
      outcome = *result ? "update " + (*result)->version : "none";
    }
    EXPECT_TRUE(outcome.starts_with(c.outcome)) << c.name << ": " << outcome;
    const auto paths = requested_paths();
    EXPECT_EQ(std::vector<std::string>(paths.begin() + static_cast<long>(before), paths.end()), c.asked) << c.name;
  }
}

TEST_F(CheckTest, TheUpdateCarriesTheSecondResponse) {
  serve({{"/b", flat_manifest("0.20.0")}});
  const auto result = updater({kUnreachable, at("/b")}).check();
  ASSERT_TRUE(result && *result) << (result ? "no update" : result.error().text());
  const auto& update = **result;
  EXPECT_EQ(update.current_version, "0.19.2");
  EXPECT_EQ(update.version, "0.20.0");
  EXPECT_EQ(update.body, "Faster");
  EXPECT_EQ(json::parse(update.raw_json), flat_manifest("0.20.0"));
  EXPECT_EQ(update.download_url.text(), "https://127.0.0.1/p");
  EXPECT_EQ(update.signature, "c2ln");
  EXPECT_EQ(update.target, "linux");
  EXPECT_EQ(update.extract_path, "/opt/tavo");
}

// The mend: an up-to-date install whose manifest lists only other platforms is up to date.
TEST_F(CheckTest, ANotNewerReleaseIsNoUpdateWhateverItsPlatforms) {
  const json windows_only = {
      {"version", "0.19.2"},
      {"platforms", {{"windows-x86_64", {{"url", "https://127.0.0.1/w"}, {"signature", "s"}}}}}};
  json older = windows_only;
  older["version"] = "0.19.1";
  json newer = windows_only;
  newer["version"] = "0.20.0";
  serve({{"/same", windows_only}, {"/older", older}, {"/newer", newer}});
  for (const char* path : {"/same", "/older"}) {
    const auto result = updater({at(path)}).check();
    ASSERT_TRUE(result) << path << ": " << result.error().text();
    EXPECT_FALSE(*result) << path;
  }
  const auto result = updater({at("/newer")}).check();
  ASSERT_FALSE(result);
  const auto arch = std::string(build_architecture());
  EXPECT_EQ(result.error().text(), "None of the fallback platforms `[\"linux-" + arch + "-appimage\", \"linux-" + arch +
                                       "\"]` were found in the response `platforms` object");
}

TEST_F(CheckTest, FindsTheGeneralKeyAfterTheInstallerKey) {
  const auto arch = std::string(build_architecture());
  const json manifest = {
      {"version", "0.20.0"},
      {"platforms", {{"linux-" + arch, {{"url", "https://127.0.0.1/general"}, {"signature", "g"}}},
                     {"linux-" + arch + "-deb", {{"url", "https://127.0.0.1/deb"}, {"signature", "d"}}}}}};
  serve({{"/m", manifest}});
  const auto appimage = updater({at("/m")}).check();
  ASSERT_TRUE(appimage && *appimage);
  EXPECT_EQ((*appimage)->signature, "g");
  const auto deb = updater({at("/m")}, "0.19.2", BundleType::deb).check();
  ASSERT_TRUE(deb && *deb);
  EXPECT_EQ((*deb)->signature, "d");
}

TEST_F(CheckTest, OrdersVersionsBySemanticVersioning) {
  struct Case {
    const char* current;
    const char* release;
    bool update;
  };
  const Case cases[] = {
      {"1.2.0", "1.2.0-beta.1", false},
      {"1.2.0-beta.1", "1.2.0", true},
      {"1.2.0-beta.2", "1.2.0-beta.10", true},
      {"0.19.2", "0.19.2", false},
      {"0.19.2", "0.19.10", true},
  };
  for (const auto& c : cases) {
    serve({{"/m", flat_manifest(c.release)}});
    const auto result = updater({at("/m")}, c.current).check();
    ASSERT_TRUE(result) << c.current << " " << c.release;
    EXPECT_EQ(result->has_value(), c.update) << c.current << " -> " << c.release;
  }
}

TEST_F(CheckTest, SendsItsHeadersAndFillsPlaceholders) {
  serve({{"/norr/linux-" + std::string(build_architecture()) + "/1.0.0%2B7", json{{"status", 204}}}});
  auto plain = updater({at("/norr/{{target}}-{{arch}}/{{current_version}}?v={{current_version}}&b={{bundle_type}}")},
                       "1.0.0+7");
  ASSERT_TRUE(plain.check());
  auto configured = plain;
  configured.headers = {{"accept", "text/plain"}, {"User-Agent", "tavo-test"}};
  ASSERT_TRUE(configured.check());
  const auto requests = recorder_.logged("request");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"],
            "/norr/linux-" + std::string(build_architecture()) + "/1.0.0%2B7?v=1.0.0%2B7&b=appimage");
  EXPECT_EQ(requests[0]["headers"]["accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["user-agent"], "norr-plugin-updater/2.13.2");
  EXPECT_EQ(requests[1]["headers"]["accept"], "text/plain");
  EXPECT_EQ(requests[1]["headers"]["user-agent"], "tavo-test");
}

TEST_F(CheckTest, ATargetOverrideIsTheOnlyKey) {
  serve({{"/custom-key/latest.json", json{{"version", "0.20.0"}, {"platforms", json::object()}}}});
  auto u = updater({at("/{{target}}/latest.json")});
  u.target = "custom-key";
  const auto result = u.check();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "the platform `custom-key` was not found in the response `platforms` object");
}

TEST_F(CheckTest, ACancelledCheckEndsItsTransfer) {
  recorder_.configure(json{{"/hold", {{"hold", true}}}});
  std::atomic<bool> cancelled{true};
  const auto result = updater({at("/hold")}).check(&cancelled);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdaterError::Kind::HttpClient);
}

}  // namespace
}  // namespace norr_plugin_updater
