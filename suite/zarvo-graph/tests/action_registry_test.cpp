#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_support.hpp"
#include "zarvo_graph/action_registry/descriptor.hpp"
#include "zarvo_graph/action_registry/tavo_actions.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace zarvo_graph::action_registry {
namespace {

using namespace std::chrono_literals;
using zarvo_graph::ActionRegistration;
using core_store::CoreStore;
using zarvo_graph::testing::TempDir;

TEST(DescriptorTest, BuildersSetAndRemoveMembersInSortedCompactForm) {
  EXPECT_EQ(descriptor_with_safe_and_title("not json", std::nullopt, std::nullopt, false), "{}");
  EXPECT_EQ(descriptor_with_safe_and_title("[1]", "De", std::nullopt, true), R"({"safe":true,"title":{"de":"De"}})");
  const std::string full = descriptor_with_links(R"({"safe":true,"kind":"k"})", "projectName", "ranvo://x/y");
  EXPECT_EQ(full, R"({"askLink":"ranvo:\/\/x\/y","kind":"k","projectParam":"projectName","safe":true})");
  EXPECT_EQ(descriptor_with_links(full, std::nullopt, std::nullopt), R"({"kind":"k","safe":true})");
  EXPECT_EQ(descriptor_with_palette_params("{}", {{"mode", "ask"}}), R"({"paletteParams":{"mode":"ask"}})");
  EXPECT_EQ(descriptor_with_palette_params(R"({"paletteParams":{"a":"b"}})", {}), "{}");
  EXPECT_EQ(descriptor_with_confirms_in_app("{}", true), R"({"confirmsInApp":true})");
  EXPECT_EQ(descriptor_with_confirms_in_app(R"({"confirmsInApp":true})", false), "{}");
}

TEST(DescriptorTest, ReadersTakeOnlyWellFormedMembers) {
  struct Case {
    const char* text;
    bool safe;
    std::optional<std::string> de;
    std::optional<std::string> en;
  };
  const Case cases[] = {
      {R"({"safe":true,"title":{"de":"  Timer  ","en":"Stop"}})", true, "Timer", "Stop"},
      {R"({"safe":"true","title":{"de":"   ","en":5}})", false, std::nullopt, std::nullopt},
      {R"({"safe":1,"title":"Timer"})", false, std::nullopt, std::nullopt},
      {"nonsense", false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto d = parse_action_descriptor(c.text);
    EXPECT_EQ(d.safe, c.safe);
    EXPECT_EQ(d.title_de, c.de);
    EXPECT_EQ(d.title_en, c.en);
  }
  const auto links = palette_links(R"({"projectParam":" projectName ","askLink":""})");
  EXPECT_EQ(links.project_param, "projectName");
  EXPECT_FALSE(links.ask_link);
  EXPECT_FALSE(palette_links("[]").project_param);
  EXPECT_EQ(palette_params(R"({"paletteParams":{"mode":"ask"}})"), nlohmann::json({{"mode", "ask"}}));
  EXPECT_EQ(palette_params(R"({"paletteParams":[1]})"), nlohmann::json::object());
  EXPECT_EQ(json_object_or_empty(R"({"a":1})"), nlohmann::json({{"a", 1}}));
  EXPECT_EQ(json_object_or_empty("[1]"), nlohmann::json::object());
  EXPECT_EQ(json_object_or_empty("{"), nlohmann::json::object());
  // Found by fuzzing: a document followed by a NUL byte and anything after it is no document.
  const std::string with_nul = std::string(R"({"safe":true,"paletteParams":{"mode":"ask"}})") + std::string(1, '\0') + "x";
  EXPECT_EQ(json_object_or_empty(with_nul), nlohmann::json::object());
  EXPECT_FALSE(parse_action_descriptor(with_nul).safe);
  EXPECT_EQ(palette_params(with_nul), nlohmann::json::object());
  EXPECT_EQ(json_object_or_empty("\xEF\xBB\xBF{\"a\":1}"), nlohmann::json::object());
}

TEST(TavoActionsTest, SixActionsWithTheirDescriptorsAndSchemas) {
  const auto now = *tavo_core::Instant::from_civil(2026, 3, 1, 10, 0, 0);
  const auto rows = tavo_action_registrations(now);
  std::vector<std::string> ids;
  for (const auto& row : rows) {
    ids.push_back(row.action_id);
    EXPECT_EQ(row.app, SuiteApp::Tavo);
    EXPECT_EQ(row.updated_at, now);
    EXPECT_TRUE(nlohmann::json::parse(row.dispatch_json)["confirmsInApp"].get<bool>());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"tavo.quickTrack", "tavo.startTimer", "tavo.stopTimer", "tavo.addTimeEntry",
                                           "tavo.createProject", "tavo.editTimeEntry"}));
  EXPECT_EQ(rows[2].dispatch_json,
            R"({"confirmsInApp":true,"kind":"appintent","name":"StopTimerIntent","safe":true,)"
            R"("title":{"de":"Timer stoppen","en":"Stop timer"}})");
  EXPECT_EQ(rows[0].dispatch_json,
            R"({"confirmsInApp":true,"kind":"appintent","name":"StartTimerIntent","paletteParams":{"mode":"ask"},)"
            R"("projectParam":"projectName","safe":true,"title":{"de":"Timer starten","en":"Start timer"}})");
  EXPECT_EQ(rows[1].dispatch_json,
            R"({"confirmsInApp":true,"kind":"appintent","name":"StartTimerIntent",)"
            R"("title":{"de":"Timer für Projekt starten","en":"Start timer for project"}})");
  EXPECT_EQ(rows[4].dispatch_json,
            R"({"confirmsInApp":true,"kind":"worker","name":"createProject","safe":true,)"
            R"("title":{"de":"Projekt anlegen","en":"Create project"}})");
  EXPECT_EQ(rows[2].param_schema_json,
            R"({"type":"object","description":"Stop the currently running time-tracking timer (Zeiterfassung). )"
            R"(Leave entryId empty to stop all running timers. NOT a countdown/alarm.","properties":{"entryId":)"
            R"({"type":"string","description":"Entry to stop; empty = stop all running timers."}}})");
  EXPECT_EQ(rows[3].param_schema_json.substr(rows[3].param_schema_json.find("\"properties\"")),
            R"("properties":{"projectId":{"type":"string"},"description":{"type":"string"},)"
            R"("start":{"type":"string","format":"date-time"},"end":{"type":"string","format":"date-time"},)"
            R"("notes":{"type":"string"},"billable":{"type":"boolean"}},)"
            R"("required":["projectId","description","start","end"]})");
  const std::string& quick = rows[0].param_schema_json;
  EXPECT_NE(quick.find("BY NAME — no projectId/UUID needed"), std::string::npos);
  EXPECT_NE(quick.find("mode=\\\"replace\\\""), std::string::npos);
  EXPECT_NE(quick.find(R"("mode":{"type":"string","enum":["replace","parallel"],"description":"How)"),
            std::string::npos);
}

class RegisterActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = CoreStore::open(tmp.path());
    ASSERT_TRUE(opened);
    store.emplace(std::move(opened).value());
  }
  std::vector<std::string> rows() {
    auto db = store->lock_connection();
    auto select = (*db)->prepare("SELECT actionId || '|' || title || '|' || updatedAt FROM action_registry ORDER BY 1");
    std::vector<std::string> out;
    while (*select->step()) out.push_back(select->get_text(0));
    return out;
  }
  TempDir tmp;
  std::optional<CoreStore> store;
};

TEST_F(RegisterActionsTest, RegisteringAgainReplacesRowsAndKeepsDroppedOnes) {
  const auto t1 = *tavo_core::Instant::from_civil(2026, 3, 1, 10, 0, 0);
  const auto t2 = *tavo_core::Instant::from_civil(2026, 3, 2, 10, 0, 0, 250'000'000);
  ASSERT_TRUE(store->register_actions(1s, {{"a", "A", "{}", "{}", t1, SuiteApp::Tavo},
                                           {"b", "B", "{}", "{}", t1, SuiteApp::Tavo}}));
  ASSERT_TRUE(store->register_actions(1s, {{"a", "A2", "{}", "{}", t2, SuiteApp::Tavo}}));
  EXPECT_EQ(rows(), (std::vector<std::string>{"a|A2|2026-03-02 10:00:00.250", "b|B|2026-03-01 10:00:00.000"}));
}

TEST_F(RegisterActionsTest, AFailingRowLeavesNoNewRow) {
  {
    auto db = store->lock_connection();
    ASSERT_TRUE((*db)->exec("CREATE TRIGGER refuse BEFORE INSERT ON action_registry WHEN NEW.actionId = 'tavo.addTimeEntry' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  auto registered = store->register_actions(1s, tavo_action_registrations(tavo_core::Instant::now()));
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.error().kind(), GraphError::Kind::Sqlite);
  EXPECT_TRUE(rows().empty());
}

TEST_F(RegisterActionsTest, TheSixTavoActionsAreStoredAsBuilt) {
  const auto now = tavo_core::Instant::now();
  ASSERT_TRUE(store->register_actions(1s, tavo_action_registrations(now)));
  auto db = store->lock_connection();
  EXPECT_EQ(**(*db)->query_int64("SELECT count(*) FROM action_registry WHERE app = 'tavo'"), 6);
  EXPECT_EQ(**(*db)->query_text("SELECT dispatchJSON FROM action_registry WHERE actionId = 'tavo.stopTimer'"),
            tavo_action_registrations(now)[2].dispatch_json);
}

}  // namespace
}  // namespace zarvo_graph::action_registry

namespace zarvo_graph::action_registry {
namespace {

TEST(ApplyPaletteParams, DefaultsFillOnlyMissingAndBlankTexts) {
  const auto defaults = nlohmann::json::parse(R"({"mode":"ask","n":2,"x":"d"})");
  struct Case {
    const char* params;
    const char* completed;
  };
  const Case cases[] = {
      {"{}", R"({"mode":"ask","n":2,"x":"d"})"},
      {R"({"mode":" \t","n":5,"x":""})", R"({"mode":"ask","n":5,"x":"d"})"},
      {R"({"mode":"parallel","n":null,"x":0})", R"({"mode":"parallel","n":null,"x":0})"},
      {R"({"x":"\u3000","other":" "})", R"({"mode":"ask","n":2,"other":" ","x":"d"})"},
  };
  for (const auto& c : cases) {
    auto params = nlohmann::json::parse(c.params);
    apply_palette_params(params, defaults);
    EXPECT_EQ(params, nlohmann::json::parse(c.completed)) << c.params;
  }
  auto not_an_object = nlohmann::json::array();
  apply_palette_params(not_an_object, defaults);
  EXPECT_EQ(not_an_object, nlohmann::json::array());
}

}  // namespace
}  // namespace zarvo_graph::action_registry
