// The value kinds shared by every IPC record: what each accepts and the exact refusal texts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "json/json_fields.hpp"
#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/settings/enums.hpp"

using namespace tavo_app::json_fields;
using tavo_app::ipc::HourCycle;
using tavo_app::ipc::PanelHoldReason;
using tavo_app::ipc::PanelHideReason;
using tavo_app::ipc::PanelMode;
using tavo_app::settings::Appearance;
using tavo_app::settings::PanelModeSetting;

namespace {

template <class V>
std::string refusal(const Kind<V>& kind, const char* json) {
  auto got = kind.read(Tree::parse(json));
  return got ? "accepted" : got.error().message;
}

TEST(IpcValues, RefusalsNameTheValueFoundAndTheKindExpected) {
  struct Case {
    const char* json;
    std::string (*check)(const char*);
    const char* expected;
  };
  const Case cases[] = {
      {"15.0", [](const char* j) { return refusal(int32(), j); }, "invalid type: floating point `15.0`, expected i32"},
      {"3000000000", [](const char* j) { return refusal(int32(), j); }, "invalid value: integer `3000000000`, expected i32"},
      {"4294967296", [](const char* j) { return refusal(uint32(), j); }, "invalid value: integer `4294967296`, expected u32"},
      {"-1", [](const char* j) { return refusal(uint64(), j); }, "invalid value: integer `-1`, expected u64"},
      {"\"80\"", [](const char* j) { return refusal(decimal(), j); }, "invalid type: string \"80\", expected f64"},
      {"\"true\"", [](const char* j) { return refusal(flag(), j); }, "invalid type: string \"true\", expected a boolean"},
      {"5", [](const char* j) { return refusal(text(), j); }, "invalid type: integer `5`, expected a string"},
      {"null", [](const char* j) { return refusal(flag(), j); }, "invalid type: null, expected a boolean"},
      {"true", [](const char* j) { return refusal(text(), j); }, "invalid type: boolean `true`, expected a string"},
      {"[1]", [](const char* j) { return refusal(text(), j); }, "invalid type: sequence, expected a string"},
      {"{}", [](const char* j) { return refusal(list(text()), j); }, "invalid type: map, expected a sequence"},
      {"1e21", [](const char* j) { return refusal(text(), j); }, "invalid type: floating point `1e21`, expected a string"},
      {"0.1", [](const char* j) { return refusal(int64(), j); }, "invalid type: floating point `0.1`, expected i64"},
      {"\"a\\\"b\\\\\\n\"", [](const char* j) { return refusal(flag(), j); }, "invalid type: string \"a\\\"b\\\\\\n\", expected a boolean"},
      {"null", [](const char* j) { return refusal(instant(), j); }, "invalid type: null, expected an RFC 3339 formatted date and time string"},
      {"1", [](const char* j) { return refusal(day(), j); }, "invalid type: integer `1`, expected a formatted date string"},
      {"\"2026-03-01\"", [](const char* j) { return refusal(instant(), j); }, "premature end of input"},
      {"\"2026-03-01 09:00:00\"", [](const char* j) { return refusal(instant(), j); }, "premature end of input"},
      {"\"2026-03-01T09:00:00Zx\"", [](const char* j) { return refusal(instant(), j); }, "trailing input"},
      {"\"2026-13-01T09:00:00Z\"", [](const char* j) { return refusal(instant(), j); }, "input is out of range"},
      {"\"2026-02-30T09:00:00Z\"", [](const char* j) { return refusal(instant(), j); }, "no possible date and time matching input"},
      {"\"2026/03/01T09:00:00Z\"", [](const char* j) { return refusal(instant(), j); }, "input contains invalid characters"},
      {"\"2026-13-01\"", [](const char* j) { return refusal(day(), j); }, "input is out of range"},
      {"\"2026-03-01x\"", [](const char* j) { return refusal(day(), j); }, "trailing input"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.check(c.json), c.expected) << c.json;
}

TEST(IpcValues, NumbersReadByTheirKind) {
  EXPECT_EQ(*decimal().read(Tree::parse("85")), 85.0);
  EXPECT_EQ(*int32().read(Tree::parse("-5")), -5);
  EXPECT_EQ(*int32().read(Tree::parse("-2147483648")), INT32_MIN);
  EXPECT_EQ(*uint64().read(Tree::parse("18446744073709551615")), UINT64_MAX);
  // The reader makes a number beyond a double's range an infinity; it is still a number.
  EXPECT_EQ(*decimal().read(Tree(-std::numeric_limits<double>::infinity())), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(*sent_decimal().read(Tree(nullptr))));
  EXPECT_FALSE(decimal().read(Tree(nullptr)));
}

TEST(IpcValues, FractionalNumbersAreWrittenShortestWithAPoint) {
  EXPECT_EQ(decimal().write(85.0).dump(), "85.0");
  EXPECT_EQ(decimal().write(0.1).dump(), "0.1");
  EXPECT_EQ(decimal().write(2.5).dump(), "2.5");
  EXPECT_EQ(decimal().write(std::nan("")).dump(), "null");
  EXPECT_EQ(decimal().write(-std::numeric_limits<double>::infinity()).dump(), "null");
  EXPECT_EQ(float_text(1e21), "1e21");
  EXPECT_EQ(float_text(1e-7), "1e-7");
}

// The shortest digits that read back to the same double, the same text the files and the
// suite store get; the JSON library's own writer gave 1.2345678901234568e+20.
TEST(IpcValues, DoublesAreWrittenInTheOneWritersShortestForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {85.0, "85.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1.0 / 3, "0.3333333333333333"},
      {1.2345678901234568e20, "123456789012345680000.0"},
      {-1.2345678901234568e20, "-123456789012345680000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e21, "1e+21"},
      {1e-7, "1e-07"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    decimal().emit(out, c.value);
    EXPECT_EQ(out, c.text);
    EXPECT_EQ(compact(decimal().write(c.value)), c.text);
    if (std::isfinite(c.value)) {
      EXPECT_EQ(*decimal().read(Tree::parse(out)), c.value) << out;
    }
  }
}

TEST(IpcValues, InstantsReadInRelaxedFormsAndWriteTheFewestFractionDigits) {
  const auto at = [](const char* text) { return instant().write(*instant().read(Tree(text))).get<std::string>(); };
  EXPECT_EQ(at("2026-03-01 09:00:00+01:00"), "2026-03-01T08:00:00Z");
  EXPECT_EQ(at("2026-03-02t09:15:00z"), "2026-03-02T09:15:00Z");
  EXPECT_EQ(at("2026-03-02T09:15:00 UTC"), "2026-03-02T09:15:00Z");
  EXPECT_EQ(at("2026-03-02T09:15:00 utc  "), "2026-03-02T09:15:00Z");
  EXPECT_EQ(at("2026-03-01T08:15:00.25Z"), "2026-03-01T08:15:00.250Z");
  EXPECT_EQ(at("2026-03-01T08:15:00.000001Z"), "2026-03-01T08:15:00.000001Z");
  EXPECT_EQ(at("2026-03-01T08:15:00.000000001-00:30"), "2026-03-01T08:45:00.000000001Z");
}

TEST(IpcValues, EnumerationsReadTheExactTextOrTheOneKeyObject) {
  const auto appearance = enumeration<Appearance>();
  EXPECT_EQ(*appearance.read(Tree("dark")), Appearance::dark);
  EXPECT_EQ(*appearance.read(Tree::parse(R"({"dark": null})")), Appearance::dark);
  struct Case {
    std::string (*check)(const char*);
    const char* json;
    const char* expected;
  };
  const Case cases[] = {
      {[](const char* j) { return refusal(enumeration<Appearance>(), j); }, "\"Dark\"", "unknown variant `Dark`, expected one of `system`, `light`, `dark`"},
      {[](const char* j) { return refusal(enumeration<Appearance>(), j); }, "\"DARK\"", "unknown variant `DARK`, expected one of `system`, `light`, `dark`"},
      {[](const char* j) { return refusal(enumeration<Appearance>(), j); }, R"({"dark": 1})", "invalid type: integer `1`, expected unit"},
      {[](const char* j) { return refusal(enumeration<Appearance>(), j); }, R"({"dark": null, "light": null})", "invalid length 2, expected map with a single key"},
      {[](const char* j) { return refusal(enumeration<Appearance>(), j); }, "3", "invalid type: integer `3`, expected string or map"},
      {[](const char* j) { return refusal(enumeration<Appearance>(), j); }, "null", "invalid type: null, expected string or map"},
      {[](const char* j) { return refusal(enumeration<HourCycle>(), j); }, "\"h24\"", "unknown variant `h24`, expected `h12` or `h23`"},
      {[](const char* j) { return refusal(enumeration<PanelMode>(), j); }, "\"auto\"", "unknown variant `auto`, expected `popover` or `window`"},
      {[](const char* j) { return refusal(enumeration<PanelHoldReason>(), j); }, "\"Drag\"", "unknown variant `Drag`, expected `ime` or `drag`"},
      {[](const char* j) { return refusal(enumeration<PanelHideReason>(), j); }, "\"Toggle\"",
       "unknown variant `Toggle`, expected one of `toggle`, `esc`, `blur`, `timerStarted`, `openSettings`, `openReports`, `openMain`, `quit`, `close`, `trayMenu`, `other`"},
      {[](const char* j) { return refusal(enumeration<tavo_core::WebhookEvent::Value>(), j); }, "\"timeEntryCreated\"",
       "unknown variant `timeEntryCreated`, expected one of `time_entry_created`, `time_entry_updated`, `time_entry_deleted`, `time_entry_started`, `time_entry_stopped`, `project_created`, `project_updated`, `client_created`, `client_updated`"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.check(c.json), c.expected) << c.json;
  EXPECT_EQ(*enumeration<PanelModeSetting>().read(Tree("auto")), PanelModeSetting::automatic);
  EXPECT_EQ(*enumeration<PanelHideReason>().read(Tree("timerStarted")), PanelHideReason::timer_started);
}

struct Sample {
  std::string name;
  std::optional<std::string> color;
  std::int32_t count = 0;
};

const Table<Sample>& sample_table() {
  static const Table<Sample> table{"Sample", {field<&Sample::name>("name", text()), field<&Sample::color>("color", optional(text())),
                                              field<&Sample::count>("count", int32())}};
  return table;
}

TEST(IpcValues, RecordsVisitKeysInByteOrderAndCheckRequiredKeysInFieldOrder) {
  const auto refused = [](const char* json) {
    auto got = decode_with(sample_table(), Tree::parse(json));
    return got ? std::string("accepted") : got.error().message;
  };
  // "color" sorts before "name", so its refusal is met first.
  EXPECT_EQ(refused(R"({"name": 1, "color": 2, "count": 1})"), "invalid type: integer `2`, expected a string");
  EXPECT_EQ(refused(R"({"color": null})"), "missing field `name`");
  EXPECT_EQ(refused(R"({"name": "a", "Count": 1})"), "missing field `count`");
  EXPECT_EQ(refused(R"({"name": "a", "count": 1, "extra": [1, {"x": 2}]})"), "accepted");
  EXPECT_EQ(refused(R"(["a", null])"), "invalid length 2, expected struct Sample with 3 elements");
  EXPECT_EQ(refused(R"(["a", null, 1, 2])"), "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(refused(R"("a")"), "invalid type: string \"a\", expected struct Sample");
  EXPECT_EQ(refused(R"(["a", null, 1])"), "accepted");
  EXPECT_EQ(write_with(sample_table(), Sample{"a", std::nullopt, 3}).dump(), R"({"name":"a","color":null,"count":3})");
}

TEST(KindCalls, CallPlainFunctionsAndHeldFunctionObjectsAndAreEmptyWithoutEither) {
  const Call<int(int)> none;
  const Call<int(int)> null = nullptr;
  EXPECT_FALSE(static_cast<bool>(none));
  EXPECT_FALSE(static_cast<bool>(null));

  const Call<int(int)> plain = [](int v) { return v + 1; };
  ASSERT_TRUE(static_cast<bool>(plain));
  EXPECT_EQ(plain(1), 2);

  auto count = std::make_shared<int>(0);
  const Call<int(int)> held = [count](int v) { return v + ++*count; };
  const Call<int(int)> copy = held;
  EXPECT_EQ(held(10), 11);
  EXPECT_EQ(copy(10), 12);  // the copies call the one function object
  EXPECT_EQ(count.use_count(), 2);
}

}  // namespace
