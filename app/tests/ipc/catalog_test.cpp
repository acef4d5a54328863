// The catalog state file and the client and project records as sent.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>


#include "tavo_app/ipc/catalog_json.hpp"
#include "tavo_app/ipc/catalog_state.hpp"

using namespace tavo_app::ipc;

namespace {

TEST(CatalogState, WrittenCompactlyAndReadBackFromObjectOrArray) {
  const CatalogState state{std::string(64, 'a'), 1767225600};
  const std::string text = catalog_state_text(state);
  EXPECT_EQ(text, R"({"fingerprint":")" + std::string(64, 'a') + R"(","generatedAt":1767225600})");
  EXPECT_EQ(*read_catalog_state(text), state);
  EXPECT_EQ(*read_catalog_state(" [\"" + std::string(64, 'a') + "\", 1767225600]\r\n"), state);
  EXPECT_EQ(*read_catalog_state(R"({"generatedAt": -5, "fingerprint": "0f"})"), (CatalogState{"0f", -5}));
  EXPECT_EQ(*read_catalog_state(R"({"fingerprint": "0f", "extra": [1, 2], "generatedAt": 1})"), (CatalogState{"0f", 1}));
  // A skipped member may nest deeper than what the record itself may.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_EQ(*read_catalog_state(R"({"fingerprint": "0f", "extra": )" + deep + R"(, "generatedAt": 1})"), (CatalogState{"0f", 1}));
}

TEST(CatalogState, RefusalsCarryTheReadersTextAndPosition) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"fingerprint": "0f"})", "missing field `generatedAt` at line 1 column 21"},
      {R"({"generatedAt": 1})", "missing field `fingerprint` at line 1 column 18"},
      {R"({"fingerprint": "0f", "generatedAt": 1.7e9})", "invalid type: floating point `1.7e9`, expected i64 at line 1 column 43"},
      {R"({"fingerprint": "0f", "generatedAt": 5.0})", "invalid type: floating point `5.0`, expected i64 at line 1 column 41"},
      {R"({"fingerprint": "0f", "generatedAt": 9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 57"},
      {R"({"fingerprint": 5, "generatedAt": 1})", "invalid type: integer `5`, expected a string at line 1 column 36"},
      {R"({"fingerprint": "0f", "fingerprint": "0e", "generatedAt": 1})", "duplicate field `fingerprint` at line 1 column 35"},
      {R"(["0f"])", "invalid length 1, expected struct CatalogState with 2 elements at line 1 column 6"},
      {R"(["0f", 1, 2])", "invalid length 3, expected fewer elements in array at line 1 column 12"},
      {R"({"fingerprint": "0f", "generatedAt": 1} x)", "trailing characters at line 1 column 41"},
      {"{\n  \"fingerprint\": ", "EOF while parsing a value at line 2 column 17"},
      {"\"x\"", "invalid type: string \"x\", expected struct CatalogState at line 1 column 3"},
      {std::string(200, '['), "EOF while parsing a value at line 1 column 200"},
      {std::string(200, '[') + std::string(200, ']'), "invalid length 1, expected struct CatalogState with 2 elements at line 1 column 400"},
      {R"({"fingerprint": "0f", "generatedAt": 1})" + std::string(1, '\0') + "x", "trailing characters at line 1 column 40"},
      {"{\"fingerprint\": \"\xff\", \"generatedAt\": 1}", "invalid UTF-8 in a string at line 1 column 18"},
  };
  for (const auto& c : cases) {
    auto got = read_catalog_state(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.expected) << c.text;
  }
}

TEST(CatalogJson, ClientAndProjectAreSentFieldForFieldWithNulls) {
  tavo_core::Client client;
  client.id = "c1";
  client.name = "Acme";
  client.hourly_rate = 85;
  client.rounding_increment_minutes = 15;
  client.rounding_mode = "sideways";  // a stored text that names no mode
  client.created_at = tavo_core::Instant::from_civil(2026, 3, 1, 8, 15, 0, 250'000'000);
  client.is_active = false;
  EXPECT_EQ(client_json(client).dump(),
            R"({"id":"c1","name":"Acme","color":null,"currencyCode":null,"hourlyRate":85.0,"isActive":false,"zgOrgId":null,)"
            R"("roundingIncrementMinutes":15,"roundingMode":null,"createdAt":"2026-03-01T08:15:00.250Z","updatedAt":null})");

  tavo_core::Project project;
  project.id = "p1";
  project.client_id = "c1";
  project.hourly_rate = 0.1;
  project.rounding_mode = "up";
  project.budget_type = "money";
  project.budget_amount = 500;
  project.budget_period = "monthly";
  project.updated_at = tavo_core::Instant::from_civil(2026, 3, 1, 8, 15, 0);
  EXPECT_EQ(project_json(project).dump(),
            R"({"id":"p1","clientId":"c1","name":null,"projectDescription":null,"hourlyRate":0.1,"billableDefault":true,)"
            R"("isActive":true,"zgEngagementId":null,"roundingIncrementMinutes":0,"roundingMode":"up","budgetType":"money",)"
            R"("budgetAmount":500.0,"budgetPeriod":"monthly","createdAt":null,"updatedAt":"2026-03-01T08:15:00Z"})");
  EXPECT_EQ(catalog_result_text({}, {}), R"({"clients":[],"projects":[]})");
}

TEST(CatalogJson, TheListingTextIsTheCompactTextOfItsJson) {
  tavo_core::Client plain;
  plain.id = "c1";
  tavo_core::Client odd;
  odd.id = "c\"2";
  odd.name = std::string("Caf\xc3\xa9 \xff \"quoted\"\n");
  odd.hourly_rate = std::nan("");
  odd.rounding_mode = "nearest";
  odd.updated_at = tavo_core::Instant::from_civil(2026, 3, 1, 8, 15, 0, 123'456'000);
  tavo_core::Project project;
  project.id = "p1";
  project.client_id = "c1";
  project.project_description = "";
  project.budget_type = "hours";
  project.budget_amount = 1e21;
  project.created_at = tavo_core::Instant::from_civil(2026, 3, 1, 8, 15, 0, 1);
  tavo_core::Project without_client;
  without_client.id = "p2";
  without_client.budget_period = "weekly";

  const std::vector<tavo_core::Client> clients{plain, odd};
  const std::vector<tavo_core::Project> projects{project, without_client};
  nlohmann::ordered_json tree = nlohmann::ordered_json::object();
  tree["clients"] = nlohmann::ordered_json::array();
  for (const auto& c : clients) tree["clients"].push_back(client_json(c));
  tree["projects"] = nlohmann::ordered_json::array();
  for (const auto& p : projects) tree["projects"].push_back(project_json(p));
  EXPECT_EQ(catalog_result_text(clients, projects),
            tree.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace
