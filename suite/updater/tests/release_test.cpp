#include "norr_plugin_updater/release.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace norr_plugin_updater {
namespace {

using nlohmann::json;

const json kEntry = {{"url", "https://dl.example/tavo.AppImage"}, {"signature", "c2ln"}};

TEST(ReleaseManifest, FlatFormServesEveryKey) {
  const auto release = read_release(json{{"version", "0.20.0"}, {"url", "https://dl.example/p"}, {"signature", "s"}});
  ASSERT_TRUE(release) << release.error();
  EXPECT_TRUE(std::holds_alternative<DynamicRelease>(release->data));
  for (const char* key : {"linux-x86_64", "windows-x86_64-nsis", "anything"}) {
    EXPECT_EQ(release->url_for(key)->text(), "https://dl.example/p");
    EXPECT_EQ(*release->signature_for(key), "s");
  }
}

TEST(ReleaseManifest, PlatformsWinOverTheTopLevelPair) {
  const auto release = read_release(json{{"version", "0.20.0"},
                                          {"url", "https://dl.example/flat"},
                                          {"signature", "flat"},
                                          {"platforms", {{"linux-x86_64", kEntry}}}});
  ASSERT_TRUE(release) << release.error();
  EXPECT_TRUE(std::holds_alternative<StaticRelease>(release->data));
  EXPECT_EQ(release->url_for("linux-x86_64")->text(), "https://dl.example/tavo.AppImage");
  EXPECT_EQ(*release->signature_for("linux-x86_64"), "c2ln");
  const auto missing = release->url_for("Linux-x86_64");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "the platform `Linux-x86_64` was not found in the response `platforms` object");
  EXPECT_FALSE(release->signature_for("linux-x86_64-appimage"));
}

TEST(ReleaseManifest, EmptyAndNullPlatforms) {
  const auto empty = read_release(json{{"version", "1.0.0"}, {"platforms", json::object()}});
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_FALSE(empty->url_for("linux-x86_64"));
  const auto flat = read_release(
      json{{"version", "1.0.0"}, {"platforms", nullptr}, {"url", "https://dl.example/p"}, {"signature", "s"}});
  ASSERT_TRUE(flat) << flat.error();
  EXPECT_TRUE(std::holds_alternative<DynamicRelease>(flat->data));
}

TEST(ReleaseManifest, ReadsVersionsAsTheRulesSay) {
  struct Case {
    json version;
    const char* key;
    const char* reads;  // nullptr: refused
  };
  const Case cases[] = {
      {"v2.0.1", "name", "2.0.1"},   {"vv2.0.1", "version", "2.0.1"}, {"V2.0.1", "version", nullptr},
      {"2.0", "version", nullptr},   {" 2.0.1", "version", nullptr},  {"2.1.0-beta.2+build.7", "version", "2.1.0-beta.2+build.7"},
      {5, "version", nullptr},
  };
  for (const auto& c : cases) {
    const auto release = read_release(json{{c.key, c.version}, {"platforms", json::object()}});
    if (c.reads == nullptr) {
      EXPECT_FALSE(release) << c.version.dump();
    } else {
      ASSERT_TRUE(release) << c.version.dump() << ": " << release.error();
      EXPECT_EQ(release->version.text(), c.reads);
    }
  }
  const auto pre = read_release(json{{"version", "2.1.0-beta.2+build.7"}, {"platforms", json::object()}});
  EXPECT_EQ(pre->version.pre, "beta.2");
  EXPECT_EQ(pre->version.build, "build.7");
}

TEST(ReleaseManifest, RefusesWithItsMessages) {
  struct Case {
    const char* name;
    json document;
    const char* error;
  };
  const Case cases[] = {
      {"not an object", json("x"), "invalid type: string \"x\", expected struct RemoteRelease"},
      {"no version", json{{"platforms", json::object()}}, "missing field `version`"},
      {"version and name", json{{"version", "1.0.0"}, {"name", "1.0.0"}, {"platforms", json::object()}},
       "duplicate field `version`"},
      {"no url", json{{"version", "1.0.0"}}, "the `url` field was not set on the updater response"},
      {"no signature", json{{"version", "1.0.0"}, {"url", "https://dl.example/p"}},
       "the `signature` field was not set on the updater response"},
      {"other platform lacks a signature",
       json{{"version", "1.0.0"},
            {"platforms", {{"linux-x86_64", kEntry}, {"windows-x86_64", {{"url", "https://dl.example/w"}}}}}},
       "missing field `signature`"},
      {"entry lacks a url", json{{"version", "1.0.0"}, {"platforms", {{"linux-x86_64", {{"signature", "s"}}}}}},
       "missing field `url`"},
      {"notes a number", json{{"version", "1.0.0"}, {"notes", 3}, {"platforms", json::object()}},
       "invalid type: integer `3`, expected a string"},
      {"no offset", json{{"version", "1.0.0"}, {"pub_date", "2025-03-01T10:00:00"}, {"platforms", json::object()}},
       "invalid value for `pub_date`: premature end of input: no UTC offset"},
  };
  for (const auto& c : cases) {
    const auto release = read_release(c.document);
    ASSERT_FALSE(release) << c.name;
    EXPECT_EQ(release.error(), c.error) << c.name;
  }
  EXPECT_FALSE(read_release(json{{"version", "1.0.0"}, {"url", "nope"}, {"platforms", json::object()}}))
      << "a top-level url is checked even beside platforms";
}

TEST(ReleaseManifest, NotesNullIsNoNotes) {
  const auto release = read_release(json{{"version", "1.0.0"}, {"notes", nullptr}, {"platforms", json::object()}});
  ASSERT_TRUE(release);
  EXPECT_FALSE(release->notes);
}

TEST(ReleaseDate, ReadsRfc3339Forms) {
  struct Case {
    const char* text;
    const char* written;  // nullptr: refused
  };
  const Case cases[] = {
      {"2025-03-01T10:00:00Z", "2025-03-01T10:00:00Z"},
      {"2025-03-01 10:00:00z", "2025-03-01T10:00:00Z"},
      {"2025-03-01T10:00:00.123456789123+02:00", "2025-03-01T10:00:00.123456789+02:00"},
      {"2025-03-01T10:00:00.500-05:30", "2025-03-01T10:00:00.5-05:30"},
      {"2025-03-01T10:00:00", nullptr},
      {"2025-03-01T10:00:00+24:00", nullptr},
      {"2025-02-30T10:00:00Z", nullptr},
      {"2025-03-01T10:00:00Zx", nullptr},
      {"2025-3-01T10:00:00Z", nullptr},
  };
  for (const auto& c : cases) {
    const auto date = parse_release_date(c.text);
    if (c.written == nullptr) {
      EXPECT_FALSE(date) << c.text;
    } else {
      ASSERT_TRUE(date) << c.text << ": " << date.error();
      EXPECT_EQ(date->text(), c.written);
    }
  }
}

}  // namespace
}  // namespace norr_plugin_updater
