// The what's-new media against the loopback HTTPS receiver and a real cache folder: the names
// checked, a download cached and the other releases pruned, the cache answering without the
// service, the size limit on what is announced and on what comes.

#include "zarvo_support/whats_new.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/https_recorder.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace zarvo_support::testing {
namespace {

using tavo_testing::HttpsRecorder;
namespace fs = std::filesystem;

std::shared_ptr<net::HttpClient> media_client(const HttpsRecorder& recorder) {
  auto test = net::parse_test_destinations(std::string(tavo_testing::kRecorderHost) + "=127.0.0.1");
  auto builder = net::public_client_builder(std::make_shared<net::TestDestinations>(std::move(*test)));
  builder.ca_file = recorder.ca_file();
  builder.body_limit = whats_new::kMaxMediaBytes;
  builder.blocking = [](std::function<void()> job) { job(); };
  return builder.build().value();
}

// The media call's outcome, waited for; its file work runs where the runner is called.
tavo_core::Result<std::string, std::string> fetch(std::shared_ptr<net::HttpClient> client, const std::string& base,
                                                  const fs::path& cache, std::string_view app_id,
                                                  std::string_view version, std::string_view file) {
  std::promise<tavo_core::Result<std::string, std::string>> outcome;
  auto answer = outcome.get_future();
  whats_new::fetch_media(std::move(client), [](std::function<void()> job) { job(); }, base, cache, app_id, version, file,
                         [&outcome](tavo_core::Result<std::string, std::string> result) { outcome.set_value(std::move(result)); });
  return answer.get();
}

TEST(WhatsNewMedia, NamesAreChecked) {
  struct Case {
    std::string app, version, file;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"tavo", "1.4.0", "hero.png", true},   {"tavo", "1.4.0", "Hero.PNG", true},
      {"tavo", "1.4.0", "a..png", true},     {"tavo", "1.4.0", "a.b.webm", true},
      {"tavo", "2025.1-beta", "x_1.jpeg", true},
      {"tavo", "1.4.0", "hero.svg", false},  {"tavo", "1.4.0", "hero", false},
      {"tavo", "1.4.0", "hero.", false},     {"tavo", "1.4.0", ".png", false},
      {"tavo", "1.4.0", "a/b.png", false},   {"tavo", "1.4.0", "", false},
      {"tavo", "1", "a.png", false},         {"tavo", "1..2", "a.png", false},
      {"tavo", ".1.2", "a.png", false},      {"tavo", "1/2", "a.png", false},
      {"Tavo", "1.4.0", "a.png", false},     {"tavo2", "1.4.0", "a.png", false},
      {"", "1.4.0", "a.png", false},
      {"tavo", "1.4.0", std::string(60, 'a') + ".png", true},
      {"tavo", "1.4.0", std::string(61, 'a') + ".png", false},
      {"tavo", "1." + std::string(62, '0'), "a.png", true},
      {"tavo", "1." + std::string(63, '0'), "a.png", false},
      {std::string(64, 'a'), "1.0", "a.png", true},
      {std::string(65, 'a'), "1.0", "a.png", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whats_new::valid_media_name(c.app, c.version, c.file), c.valid) << c.app << "/" << c.version << "/" << c.file;
  }
  HttpsRecorder recorder;
  auto client = media_client(recorder);
  tavo_testing::TempDir cache;
  EXPECT_EQ(fetch(client, recorder.url("/whatsnew"), cache.path(), "tavo", "1.4.0", "hero.").error(),
            "invalid media name tavo/1.4.0/hero.");
  EXPECT_TRUE(recorder.log().empty());
}

TEST(WhatsNewMedia, ADownloadIsCachedAndPrunesTheOtherReleases) {
  HttpsRecorder recorder;
  recorder.configure({{"/whatsnew/tavo/1.5.0/hero.png", {{"body", "PNG bytes"}}}});
  auto client = media_client(recorder);
  tavo_testing::TempDir cache;
  fs::create_directories(cache.path() / "tavo" / "1.4.0");
  std::ofstream(cache.path() / "tavo" / "1.4.0" / "old.png") << "old";
  fs::create_directories(cache.path() / "tavo" / "0.9.0");
  std::ofstream(cache.path() / "tavo" / "notes.txt") << "a plain file stays";
  fs::create_directories(cache.path() / "zarvo" / "1.4.0");

  auto bytes = fetch(client, recorder.url("/whatsnew///"), cache.path(), "tavo", "1.5.0", "hero.png");
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, "PNG bytes");
  ASSERT_EQ(recorder.logged("request").size(), 1u);
  EXPECT_EQ(recorder.logged("request")[0]["path"], "/whatsnew/tavo/1.5.0/hero.png");
  EXPECT_EQ(recorder.logged("request")[0]["method"], "GET");
  EXPECT_EQ(tavo_core::file_io::read_file(cache.path() / "tavo" / "1.5.0" / "hero.png").value(), "PNG bytes");
  EXPECT_FALSE(fs::exists(cache.path() / "tavo" / "1.4.0"));
  EXPECT_FALSE(fs::exists(cache.path() / "tavo" / "0.9.0"));
  EXPECT_TRUE(fs::exists(cache.path() / "tavo" / "notes.txt"));
  EXPECT_TRUE(fs::exists(cache.path() / "zarvo" / "1.4.0")) << "another application's media stay";
  for (const auto& entry : fs::directory_iterator(cache.path() / "tavo" / "1.5.0"))
    EXPECT_EQ(entry.path().filename(), "hero.png") << "no temporary is left";

  // The cache answers with the service gone.
  recorder.stop();
  auto again = fetch(client, recorder.url("/whatsnew"), cache.path(), "tavo", "1.5.0", "hero.png");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, "PNG bytes");
}

TEST(WhatsNewMedia, TwoFilesOfOneStemDownloadTogether) {
  HttpsRecorder recorder;
  const std::string picture(300000, 'p');
  const std::string video(300000, 'v');
  recorder.configure({{"/whatsnew/tavo/1.5.0/a.png", {{"body", picture}}}, {"/whatsnew/tavo/1.5.0/a.webm", {{"body", video}}}});
  auto client = media_client(recorder);
  tavo_testing::TempDir cache;
  tavo_core::Result<std::string, std::string> png = tavo_core::err(std::string());
  tavo_core::Result<std::string, std::string> webm = tavo_core::err(std::string());
  std::thread first([&] { png = fetch(client, recorder.url("/whatsnew"), cache.path(), "tavo", "1.5.0", "a.png"); });
  std::thread second([&] { webm = fetch(client, recorder.url("/whatsnew"), cache.path(), "tavo", "1.5.0", "a.webm"); });
  first.join();
  second.join();
  ASSERT_TRUE(png) << png.error();
  ASSERT_TRUE(webm) << webm.error();
  EXPECT_EQ(*png, picture);
  EXPECT_EQ(*webm, video);
  EXPECT_EQ(tavo_core::file_io::read_file(cache.path() / "tavo" / "1.5.0" / "a.png").value(), picture);
  EXPECT_EQ(tavo_core::file_io::read_file(cache.path() / "tavo" / "1.5.0" / "a.webm").value(), video);
}

TEST(WhatsNewMedia, AnswersAndLimitsGiveTheirTexts) {
  HttpsRecorder recorder;
  const std::string exact(whats_new::kMaxMediaBytes, 'x');
  recorder.configure({{"/m/tavo/1.0/gone.png", {{"status", 404}}},
                      {"/m/tavo/1.0/busy.png", {{"status", 503}}},
                      {"/m/tavo/1.0/exact.mp4", {{"body", exact}}},
                      {"/m/tavo/1.0/big.mp4", {{"announce", whats_new::kMaxMediaBytes + 1}, {"body", "x"}, {"close", true}}},
                      {"/m/tavo/1.0/endless.mp4", {{"stream", true}}},
                      {"/m/tavo/1.0/short.mp4", {{"announce", 100}, {"body", "abc"}, {"close", true}}}});
  auto client = media_client(recorder);
  tavo_testing::TempDir cache;
  const auto fetch_file = [&](const std::string& file) {
    return fetch(client, recorder.url("/m"), cache.path(), "tavo", "1.0", file);
  };
  EXPECT_EQ(fetch_file("gone.png").error(), "media request answered 404");
  EXPECT_EQ(fetch_file("busy.png").error(), "media request answered 503");
  EXPECT_EQ(fetch_file("big.mp4").error(), "media file too large");
  EXPECT_EQ(fetch_file("endless.mp4").error(), "media file too large");
  const auto broken = fetch_file("short.mp4");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().rfind("media download failed: ", 0), 0u) << broken.error();
  auto whole = fetch_file("exact.mp4");
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->size(), whats_new::kMaxMediaBytes);
  for (const auto* name : {"gone.png", "busy.png", "big.mp4", "endless.mp4", "short.mp4"})
    EXPECT_FALSE(fs::exists(cache.path() / "tavo" / "1.0" / name)) << name;

  std::string refused_address;
  {
    HttpsRecorder gone;
    refused_address = gone.url("/m");
  }
  const auto refused = fetch(client, refused_address, cache.path(), "tavo", "1.0", "new.png");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("media request failed: ", 0), 0u) << refused.error();
}

TEST(WhatsNewMedia, ACacheThatCannotBeWrittenStillAnswers) {
  HttpsRecorder recorder;
  recorder.configure({{"/w/tavo/1.0/a.gif", {{"body", "GIF"}}}});
  tavo_testing::TempDir cache;
  // A plain file where the application's folder would be: no folder can be made below it.
  std::ofstream(cache.path() / "tavo") << "in the way";
  for (int i = 0; i < 2; ++i) {
    // A client for this call alone, as the program makes one: the call keeps it to the end.
    auto bytes = fetch(media_client(recorder), recorder.url("/w"), cache.path(), "tavo", "1.0", "a.gif");
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, "GIF");
  }
  EXPECT_EQ(recorder.logged("request").size(), 2u) << "nothing was cached, so both download";
}

}  // namespace
}  // namespace zarvo_support::testing
