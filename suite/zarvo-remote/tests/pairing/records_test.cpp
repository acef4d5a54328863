#include "zarvo_remote/pairing/records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zarvo_remote::pairing {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string suite_refusal(std::string_view text) {
  auto got = decode_suite_file(bytes_of(text));
  return got ? "decoded" : got.error();
}

std::string local_refusal(std::string_view text) {
  auto got = decode_local_state(bytes_of(text));
  return got ? "decoded" : got.error();
}

constexpr std::string_view kPending =
    R"({"id":"00112233445566778899aabbccddeeff","createdAt":100,"expiresAt":200,"originApp":"tavo"})";

TEST(DecodeSuiteFile, ReadsAnEmptyObjectAndAPendingPairing) {
  EXPECT_EQ(*decode_suite_file(bytes_of("{}")), SuiteFile{});
  auto file = decode_suite_file(bytes_of(std::string(R"({"pairings":[)") + std::string(kPending) + "]} \n"));
  ASSERT_TRUE(file) << file.error();
  ASSERT_EQ(file->pairings.size(), 1U);
  const SuitePairing& p = file->pairings[0];
  EXPECT_EQ(p.id, "00112233445566778899aabbccddeeff");
  EXPECT_EQ(p.origin_app, AppId::tavo);
  EXPECT_FALSE(p.device_name);
  EXPECT_FALSE(p.claimed_at);
  EXPECT_TRUE(p.last_seen_at.empty());
  EXPECT_TRUE(p.holders.empty());
  EXPECT_TRUE(file->revoked.empty());
}

TEST(DecodeSuiteFile, KeepsTheLaterOfARepeatedLastSeenAndRepeatedHolders) {
  auto file = decode_suite_file(bytes_of(
      R"({"revoked":[{"id":"r","at":5,"extra":1}],"pairings":[{"id":"p","createdAt":1,"expiresAt":2,"originApp":"pelu",)"
      R"("deviceName":"Pixel","claimedAt":3,"claimCode":"1234","future":{"a":[1]},"lastSeenAt":{"tavo":5,"ranvo":7,"tavo":9},)"
      R"("holders":["tavo","tavo"]}]})"));
  ASSERT_TRUE(file) << file.error();
  const SuitePairing& p = file->pairings.at(0);
  EXPECT_EQ(p.last_seen_at, (std::map<AppId, std::int64_t>{{AppId::ranvo, 7}, {AppId::tavo, 9}}));
  EXPECT_EQ(p.holders, (std::vector<AppId>{AppId::tavo, AppId::tavo}));
  EXPECT_EQ(p.claimed_at, 3);
  EXPECT_EQ(file->revoked, (std::vector<SuiteRevoked>{{"r", 5}}));

  auto array = decode_suite_file(bytes_of(R"([[["p",1,2,"ranvo",null,null,null]],[["r",5]]])"));
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->pairings.at(0).origin_app, AppId::ranvo);
  EXPECT_EQ(array->revoked.at(0).at, 5);
}

struct Case {
  std::string text;
  std::string refusal;
};

TEST(DecodeSuiteFile, FailsTheWholeFileWithThePlaceOfTheFault) {
  const std::vector<Case> cases = {
      {R"({"pairings":null})", "invalid type: null, expected a sequence at line 1 column 16"},
      {R"({"pairings":[{"id":"p","createdAt":1,"originApp":"tavo"}]})", "missing field `expiresAt` at line 1 column 56"},
      {"{\"pairings\":[\n{\"id\":\"p\",\"createdAt\":1,\"expiresAt\":2}]}", "missing field `originApp` at line 2 column 38"},
      {R"({"pairings":[{"id":"p","createdAt":1,"expiresAt":2,"originApp":"vux"}]})",
       "unknown variant `vux`, expected one of `ranvo`, `pelu`, `tavo` at line 1 column 68"},
      {R"({"pairings":[{"id":"p","createdAt":1,"expiresAt":2,"originApp":2}]})",
       "invalid type: integer `2`, expected variant identifier at line 1 column 65"},
      {R"({"pairings":[{"id":"p","createdAt":1,"expiresAt":2,"originApp":"tavo","lastSeenAt":{"vux":1}}]})",
       "unknown variant `vux`, expected one of `ranvo`, `pelu`, `tavo` at line 1 column 92"},
      {R"({"pairings":[{"id":"p","createdAt":1.5,"expiresAt":2,"originApp":"tavo"}]})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 39"},
      {R"({"pairings":[{"id":"p","id":"q","createdAt":1,"expiresAt":2,"originApp":"tavo"}]})",
       "duplicate field `id` at line 1 column 31"},
      {R"({"pairings":[],"pairings":[]})", "duplicate field `pairings` at line 1 column 28"},
      {R"({"revoked":[["r"]]})", "invalid length 1, expected struct SuiteRevoked with 2 elements at line 1 column 17"},
      {R"({"pairings":[["p",1,2,"tavo"]]})", "invalid length 4, expected struct SuitePairing with 9 elements at line 1 column 29"},
      {R"({"pairings":["p"]})", "invalid type: string \"p\", expected struct SuitePairing at line 1 column 16"},
      {R"(["x"])", "invalid type: string \"x\", expected a sequence at line 1 column 4"},
      {"[]x", "trailing characters at line 1 column 3"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"7", "invalid type: integer `7`, expected struct SuiteFile at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(suite_refusal(c.text), c.refusal) << c.text;
}

TEST(DecodeLocalState, ReadsOldIdsReceivedItemsAndThePort) {
  EXPECT_EQ(*decode_local_state(bytes_of("{}")), Local{});
  auto local = decode_local_state(bytes_of(
      R"({"pairings":[{"id":"old","deviceName":"x","key":"y"}],"received":{"67E55044-10B1-426F-9247-BB680E5FE0C8":5},"port":null})"));
  ASSERT_TRUE(local) << local.error();
  EXPECT_EQ(local->pairings, (std::vector<std::string>{"old"}));
  ASSERT_EQ(local->received.size(), 1U);
  EXPECT_EQ(wire::item_id_text(local->received.begin()->first), "67e55044-10b1-426f-9247-bb680e5fe0c8");
  EXPECT_FALSE(local->port);
  EXPECT_EQ(decode_local_state(bytes_of(R"({"port":65535})"))->port, 65535);
}

TEST(DecodeLocalState, FailsTheWholeFileOnOneBadValue) {
  const std::vector<Case> cases = {
      {R"({"pairings":[{"deviceName":"x"}]})", "missing field `id` at line 1 column 31"},
      {R"({"pairings":[[]]})", "invalid length 0, expected struct LegacyPairing with 1 element at line 1 column 15"},
      {R"({"received":{"nope":1}})", "UUID parsing failed: invalid length: expected 32, 36, 38 or 45 characters, found 4 at line 1 column 22"},
      {R"({"received":null})", "invalid type: null, expected a map at line 1 column 16"},
      {R"({"port":65536})", "invalid value: integer `65536`, expected u16 at line 1 column 14"},
      {R"({"port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 11"},
      {R"({"port":8080.0})", "invalid type: floating point `8080.0`, expected u16 at line 1 column 15"},
      {"\"local\"", "invalid type: string \"local\", expected struct Local at line 1 column 7"},
  };
  for (const auto& c : cases) EXPECT_EQ(local_refusal(c.text), c.refusal) << c.text;
}

TEST(EncodePairingsFile, WritesEveryKeyPrettyWithoutAFinalLineBreak) {
  EXPECT_EQ(encode_pairings_file(SuiteFile{}), "{\n  \"pairings\": [],\n  \"revoked\": []\n}");
  SuitePairing pending{"p1", 100, 200, AppId::tavo, std::nullopt, std::nullopt, std::nullopt, {}, {}};
  SuitePairing claimed{"p2", 1, 2, AppId::pelu, "Pixel \"7\"", 3, "1234", {{AppId::tavo, 9}, {AppId::ranvo, 7}}, {AppId::pelu, AppId::tavo}};
  const SuiteFile file{{pending, claimed}, {{"r", 5}}};
  const std::string text = encode_pairings_file(file);
  EXPECT_EQ(text,
            "{\n"
            "  \"pairings\": [\n"
            "    {\n"
            "      \"id\": \"p1\",\n"
            "      \"createdAt\": 100,\n"
            "      \"expiresAt\": 200,\n"
            "      \"originApp\": \"tavo\",\n"
            "      \"deviceName\": null,\n"
            "      \"claimedAt\": null,\n"
            "      \"claimCode\": null,\n"
            "      \"lastSeenAt\": {},\n"
            "      \"holders\": []\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"p2\",\n"
            "      \"createdAt\": 1,\n"
            "      \"expiresAt\": 2,\n"
            "      \"originApp\": \"pelu\",\n"
            "      \"deviceName\": \"Pixel \\\"7\\\"\",\n"
            "      \"claimedAt\": 3,\n"
            "      \"claimCode\": \"1234\",\n"
            "      \"lastSeenAt\": {\n"
            "        \"ranvo\": 7,\n"
            "        \"tavo\": 9\n"
            "      },\n"
            "      \"holders\": [\n"
            "        \"pelu\",\n"
            "        \"tavo\"\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"revoked\": [\n"
            "    {\n"
            "      \"id\": \"r\",\n"
            "      \"at\": 5\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(*decode_suite_file(bytes_of(text)), file);
}

TEST(EncodeLocalState, WritesReceivedAlwaysAndTheRestWhenSet) {
  EXPECT_EQ(encode_local_state(Local{}), "{\n  \"received\": {}\n}");
  Local local;
  local.pairings = {"old"};
  local.received[*wire::parse_item_id("67E5504410B1426F9247BB680E5FE0C8")] = 5;
  local.port = 8080;
  const std::string text = encode_local_state(local);
  EXPECT_EQ(text,
            "{\n  \"pairings\": [\n    {\n      \"id\": \"old\"\n    }\n  ],\n"
            "  \"received\": {\n    \"67e55044-10b1-426f-9247-bb680e5fe0c8\": 5\n  },\n  \"port\": 8080\n}");
  EXPECT_EQ(*decode_local_state(bytes_of(text)), local);
}

TEST(SummarizePairing, DerivesTheStateAndTheLatestContact) {
  SuitePairing p{"p", 100, 200, AppId::tavo, std::nullopt, std::nullopt, std::nullopt, {}, {}};
  EXPECT_EQ(summarize_pairing(p, 200).state, PairingState::waiting);
  EXPECT_EQ(summarize_pairing(p, 201).state, PairingState::expired);
  EXPECT_FALSE(summarize_pairing(p, 201).last_seen_at);
  p.claimed_at = 150;
  p.device_name = "Pixel";
  p.last_seen_at = {{AppId::ranvo, 7}, {AppId::tavo, 5}};
  const PairingSummary row = summarize_pairing(p, 10'000);
  EXPECT_EQ(row.state, PairingState::active);
  EXPECT_EQ(row.last_seen_at, 7);
  EXPECT_EQ(row.device_name, "Pixel");
  EXPECT_EQ(row.claimed_at, 150);
  EXPECT_EQ(pairing_state_name(PairingState::waiting), "waiting");
  EXPECT_EQ(pairing_state_name(PairingState::expired), "expired");
  EXPECT_EQ(pairing_state_name(PairingState::active), "active");
}

}  // namespace
}  // namespace zarvo_remote::pairing
