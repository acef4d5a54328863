// The main window's sizes between runs: the file "window-sizes.json" read, merged and written
// as the store does it, and the fit test of a window against a saved entry.

#include "tavo_app/windows/window_sizes.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <thread>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_app::testing {
namespace {

using window_geometry::SavedSizes;
using window_geometry::SavedWindowSize;
namespace wg = window_geometry;

SavedWindowSize on_display(const std::string& key, double display_w, double display_h, double w, double h) {
  SavedWindowSize size;
  size.display.key = key;
  size.display.width = display_w;
  size.display.height = display_h;
  size.width = w;
  size.height = h;
  return size;
}

std::string read(const std::filesystem::path& file) { return tavo_core::file_io::read_file(file).value(); }

TEST(WindowSizesFile, ReadsValidMembersOnly) {
  const auto store = zarvo_support::window_sizes::decode_store(R"({
    "DP-1": {"width": 1200.5, "height": 800},
    "HDMI-1": {"width": 0, "height": 800},
    "eDP-1": {"width": -3, "height": 800}
  })");
  ASSERT_TRUE(store);
  const SavedSizes sizes = wg::sizes_from_store(*store);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes.at("DP-1").width, 1200.5);
  EXPECT_EQ(sizes.at("DP-1").height, 800);
  EXPECT_EQ(sizes.at("DP-1").display.key, "DP-1");
  EXPECT_TRUE(wg::sizes_from_store({}).empty());
}

TEST(WindowSizesFile, MergeReplacesAddsAndLeavesAlone) {
  struct Case {
    const char* name;
    const char* before;
    SavedWindowSize size;
    bool changed;
    const char* after;
  };
  const Case cases[] = {
      {"a new display's size is added", "{}", on_display("DP-1", 1920, 1080, 1200, 800), true,
       R"({"DP-1":{"width":1200.0,"height":800.0}})"},
      {"a window filling its display is not a new entry", "{}", on_display("DP-1", 1920, 1080, 1918.5, 1081), false,
       "{}"},
      {"an existing entry follows a window that fills its display",
       R"({"DP-1":{"width":1200.0,"height":800.0}})", on_display("DP-1", 1920, 1080, 1920, 1080), true,
       R"({"DP-1":{"width":1920.0,"height":1080.0}})"},
      {"2 px or less is no change", R"({"DP-1":{"width":1200.0,"height":800.0}})",
       on_display("DP-1", 1920, 1080, 1202, 798), false, R"({"DP-1":{"width":1200.0,"height":800.0}})"},
      {"3 px is a change", R"({"DP-1":{"width":1200.0,"height":800.0}})", on_display("DP-1", 1920, 1080, 1203, 800),
       true, R"({"DP-1":{"width":1203.0,"height":800.0}})"},
      {"an invalid member counts as absent", R"({"DP-1":{"width":0,"height":800}})",
       on_display("DP-1", 1920, 1080, 1000, 700), true, R"({"DP-1":{"width":1000.0,"height":700.0}})"},
      {"other displays stay, in key order", R"({"Z-9":{"width":1000.0,"height":700.0}})",
       on_display("A-1", 2560, 1440, 1500, 900), true,
       R"({"A-1":{"width":1500.0,"height":900.0},"Z-9":{"width":1000.0,"height":700.0}})"},
  };
  for (const auto& c : cases) {
    auto store = zarvo_support::window_sizes::decode_store(c.before).value();
    const bool changed = wg::merge_sizes(store, SavedSizes{{c.size.display.key, c.size}});
    EXPECT_EQ(changed, c.changed) << c.name;
    EXPECT_EQ(zarvo_support::window_sizes::store_text(store), c.after) << c.name;
  }
}

TEST(WindowSizesFile, TheStoreWritesOffTheCallersThreadAndReadsBack) {
  tavo_testing::TempDir dir;
  const auto config = dir.path() / "config";  // made by the first write
  wg::WindowSizesStore store(config);
  EXPECT_TRUE(store.load().value().empty()) << "no file: no sizes";

  ASSERT_TRUE(store.save({{"DP-1", on_display("DP-1", 1920, 1080, 1203, 801)}}));
  ASSERT_TRUE(store.flush(std::chrono::seconds(10)));
  EXPECT_EQ(read(config / "window-sizes.json"), R"({"DP-1":{"width":1203.0,"height":801.0}})");

  // A later save is not undone by an earlier one.
  ASSERT_TRUE(store.save({{"DP-1", on_display("DP-1", 1920, 1080, 1000, 700)}}));
  ASSERT_TRUE(store.save({{"DP-1", on_display("DP-1", 1920, 1080, 1400, 900)}}));
  ASSERT_TRUE(store.flush(std::chrono::seconds(10)));
  const auto kept = wg::WindowSizesStore(config).load().value();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept.at("DP-1").width, 1400);
  EXPECT_EQ(kept.at("DP-1").height, 900);
  // No temporary is left beside the file.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(config)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

TEST(WindowSizesFile, AFileThatIsNotOursToReadStaysAsItIs) {
  tavo_testing::TempDir dir;
  const auto file = dir.path() / "window-sizes.json";
  for (const char* text : {"not json", "[1,2]", R"({"DP-1":{"width":"wide","height":800}})",
                           R"({"DP-1":{"height":700}})", R"({"odd":5})"}) {
    std::ofstream(file) << text;
    EXPECT_FALSE(wg::WindowSizesStore::write_merged(file, {{"DP-1", on_display("DP-1", 1920, 1080, 1200, 800)}}));
    EXPECT_EQ(read(file), text);
  }
  std::ofstream(file) << "not json";
  EXPECT_FALSE(wg::WindowSizesStore(dir.path()).load());
  EXPECT_FALSE(wg::read_json_store_or_default(file)) << "never an empty store for an unreadable file";
  EXPECT_TRUE(wg::read_json_store_or_default(dir.path() / "missing.json").value().empty());
}

TEST(WindowSizesFile, ADisplayNameThatIsNotUtf8IsStoredAsValidUtf8) {
  tavo_testing::TempDir dir;
  const auto file = dir.path() / "window-sizes.json";
  std::ofstream(file) << "{}";
  const auto written = wg::WindowSizesStore::write_merged(file, {{"\xcb", on_display("\xcb", 1920, 1080, 1200, 800)}});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read(file), "{\"\xef\xbf\xbd\":{\"width\":1200.0,\"height\":800.0}}");
  const auto kept = wg::read_json_store_or_default(file).value();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept.begin()->first, "\xef\xbf\xbd");
}

TEST(WindowSizesFile, AWriteThatFailsLeavesTheFileAsItWasAndTheWriterRunning) {
  tavo_testing::TempDir dir;
  const auto config = dir.path() / "config";
  std::filesystem::create_directories(config / "window-sizes.json");  // a folder where the file belongs
  wg::WindowSizesStore store(config);
  ASSERT_TRUE(store.save({{"DP-1", on_display("DP-1", 1920, 1080, 1200, 800)}}));
  ASSERT_TRUE(store.flush(std::chrono::seconds(10)));
  EXPECT_TRUE(std::filesystem::is_directory(config / "window-sizes.json"));
  std::filesystem::remove(config / "window-sizes.json");
  ASSERT_TRUE(store.save({{"DP-1", on_display("DP-1", 1920, 1080, 1201, 801)}}));
  ASSERT_TRUE(store.flush(std::chrono::seconds(10)));
  EXPECT_EQ(read(config / "window-sizes.json"), R"({"DP-1":{"width":1201.0,"height":801.0}})");
}

TEST(WindowSizesFile, TheStoreIsNotFreedWhileAWriteStillRuns) {
  tavo_testing::TempDir dir;
  std::promise<void> entered;
  std::promise<void> release;
  std::atomic<bool> write_ended{false};
  auto store = std::make_unique<wg::WindowSizesStore>(
      dir.path(), [&, go = release.get_future().share()](const std::filesystem::path&, const SavedSizes&)
                      -> tavo_core::Result<void, std::string> {
        entered.set_value();
        go.wait();
        write_ended = true;
        return {};
      });
  ASSERT_TRUE(store->save({{"DP-1", on_display("DP-1", 1920, 1080, 1200, 800)}}));
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

  std::promise<bool> destroyed;
  auto destroyed_seen = destroyed.get_future();
  std::thread destroyer([&] {
    store.reset();
    destroyed.set_value(write_ended.load());
  });
  // A store that gave up on the write after a while would be gone before it is released.
  const bool returned_early = destroyed_seen.wait_for(std::chrono::seconds(4)) == std::future_status::ready;
  release.set_value();
  destroyer.join();
  EXPECT_FALSE(returned_early) << "the store was freed while its write ran";
  EXPECT_TRUE(destroyed_seen.get()) << "the write ended before the store was gone";
}

TEST(WindowGeometryMatch, TheStepsInOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto entry = [](double w, double h) { return wg::WindowGeometry{{"DP-1", 1920, 1080, 0, 0, 1}, w, h, 1}; };
  const wg::WindowGeometry saved = entry(1000, 700);
  const wg::LiveRecord same{"DP-1", 0, 0};
  const wg::LiveRecord no_name{std::nullopt, 0, 0};
  struct Case {
    const char* name;
    wg::WindowGeometry saved;
    wg::LiveRecord live;
    double w, h;
    bool matches;
  };
  const Case cases[] = {
      {"the saved size", saved, same, 1000, 700, true},
      {"2.0 beyond passes", saved, same, 1002, 702, true},
      {"2.0001 beyond fails", saved, same, 1002.0001, 700, false},
      {"any smaller size passes", saved, same, 10, 5, true},
      {"a width of 0", saved, same, 0, 700, false},
      {"a negative width", saved, same, -1, 700, false},
      {"an infinite width", saved, same, inf, 700, false},
      {"a NaN width", saved, same, nan, 700, false},
      {"a subnormal width is positive", saved, same, std::numeric_limits<double>::denorm_min(), 700, true},
      {"a saved width of 0", entry(0, 700), same, 500, 500, false},
      {"a saved negative height", entry(1000, -5), same, 500, 500, false},
      {"a saved infinite width", entry(inf, 700), same, 500, 500, false},
      {"a saved NaN height", entry(1000, nan), same, 500, 500, false},
      {"no live monitor name", saved, no_name, 900, 600, true},
      {"another monitor, applied 2.0 away either way", saved, {"HDMI-1", 902, 598}, 900, 600, true},
      {"another monitor, applied 2.5 wider", saved, {"HDMI-1", 902.5, 600}, 900, 600, false},
      {"another monitor, applied 2.5 lower", saved, {"HDMI-1", 900, 597.5}, 900, 600, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.saved.matches_current(c.live, c.w, c.h), c.matches) << c.name;
}

}  // namespace
}  // namespace tavo_app::testing
