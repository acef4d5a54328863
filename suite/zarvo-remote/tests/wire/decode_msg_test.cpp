#include "zarvo_remote/wire/decode_msg.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zarvo_remote::wire {
namespace {

tavo_core::Result<Msg, std::string> decode_text(std::string_view text) {
  return decode_msg(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string refusal(std::string_view text) {
  auto got = decode_text(text);
  if (got) return "decoded " + std::string(got->name());
  return got.error();
}

constexpr std::string_view kId = "67e55044-10b1-426f-9247-bb680e5fe0c8";
const std::string kAllTags =
    "`welcome`, `claim`, `new_key`, `key_stored`, `refused`, `offer`, `need`, `chunk`, `delivered`, `rejected`, "
    "`later`, `catalog_request`, `catalog`, `catalog_part`, `catalog_unchanged`, `bye`, `revoke`";

TEST(DecodeMsg, ReadsTheTagWhereverItStands) {
  const std::string first = R"({"t":"need","item_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","from":3})";
  const std::string last = R"({"from":3,"item_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","t":"need"})";
  auto a = decode_text(first);
  auto b = decode_text(last);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(std::get<msg::Need>(b->value).from, 3U);
}

TEST(DecodeMsg, SkipsMembersItDoesNotKnow) {
  auto bye = decode_text(R"({"t":"bye","reason":"done","x":[1,{"y":null}],"x":2})");
  ASSERT_TRUE(bye) << bye.error();
  EXPECT_EQ(*bye, Msg{msg::Bye{}});
  auto claim = decode_text(R"({"t":"claim","future":{"a":1},"device_name":"Pixel","future":true})");
  ASSERT_TRUE(claim) << claim.error();
  EXPECT_EQ(*claim, Msg{msg::Claim{"Pixel"}});
}

TEST(DecodeMsg, TakesAbsentOptionalValuesAsNone) {
  auto welcome = decode_text(R"({"t":"welcome","app":"pelu","desktop_name":"D","desktop_time":5,"claim_required":false})");
  ASSERT_TRUE(welcome) << welcome.error();
  const Msg expected{msg::Welcome{AppId::pelu, "D", 5, false, std::nullopt, {}, {}}};
  EXPECT_EQ(*welcome, expected);
  auto with_null = decode_text(R"({"t":"welcome","app":"pelu","desktop_name":"D","desktop_time":5,"claim_required":false,"refused":null})");
  ASSERT_TRUE(with_null) << with_null.error();
  EXPECT_EQ(*with_null, *welcome);
  auto have = decode_text(R"({"t":"catalog_request"})");
  ASSERT_TRUE(have) << have.error();
  EXPECT_EQ(*have, Msg{msg::CatalogRequest{std::nullopt}});
  auto hint = decode_text(R"({"t":"offer","item":{"item_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","kind":"receipt","created_at":1,"plain_len":2,"sha256":"ab"}})");
  ASSERT_TRUE(hint) << hint.error();
  EXPECT_FALSE(std::get<msg::Offer>(hint->value).item.name_hint);
}

TEST(DecodeMsg, ReadsTheArrayFormAndSingleKeyEnumerationObjects) {
  auto need = decode_text(R"(["need","67e55044-10b1-426f-9247-bb680e5fe0c8",9])");
  ASSERT_TRUE(need) << need.error();
  EXPECT_EQ(std::get<msg::Need>(need->value).from, 9U);
  auto welcome = decode_text(R"(["welcome","tavo","D",5,true,null])");
  ASSERT_TRUE(welcome) << welcome.error();
  EXPECT_TRUE(std::get<msg::Welcome>(welcome->value).apps.empty());
  auto offer = decode_text(R"(["offer",["67e55044-10b1-426f-9247-bb680e5fe0c8",{"receipt":null},1,2,"ab",null]])");
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_EQ(std::get<msg::Offer>(offer->value).item.kind, ItemKind::receipt);
  auto later = decode_text(R"({"t":"later","item_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","code":{"read_only":{}}})");
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(std::get<msg::Later>(later->value).code, LaterCode::read_only);
}

TEST(DecodeMsg, ReadsEveryFormOfAnItemIdAsTheSameId) {
  for (const char* id : {"67E55044-10B1-426F-9247-BB680E5FE0C8", "67e5504410b1426f9247bb680e5fe0c8",
                         "{67e55044-10b1-426f-9247-bb680e5fe0c8}", "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    auto got = decode_text(std::string(R"({"t":"delivered","item_id":")") + id + "\"}");
    ASSERT_TRUE(got) << id << ": " << got.error();
    EXPECT_EQ(item_id_text(std::get<msg::Delivered>(got->value).item_id), kId) << id;
  }
}

TEST(DecodeMsg, TakesTheLimitsOfEachIntegerField) {
  auto from = decode_text(R"({"t":"need","item_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","from":4294967295})");
  ASSERT_TRUE(from) << from.error();
  auto port = decode_text(R"({"t":"welcome","app":"tavo","desktop_name":"D","desktop_time":-9223372036854775808,"claim_required":true,"ports":[["tavo",65535]]})");
  ASSERT_TRUE(port) << port.error();
  EXPECT_EQ(std::get<msg::Welcome>(port->value).ports.at(0).second, 65535);
  auto len = decode_text(R"({"t":"offer","item":{"item_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","kind":"time_entry","created_at":1,"plain_len":18446744073709551615,"sha256":"ab"}})");
  ASSERT_TRUE(len) << len.error();
}

std::string nested(std::size_t levels) {
  // The header's own object counts as one level.
  std::string inner;
  for (std::size_t i = 1; i < levels; ++i) inner += '[';
  for (std::size_t i = 1; i < levels; ++i) inner += ']';
  return R"({"t":"bye","deep":)" + inner + "}";
}

TEST(DecodeMsg, AllowsAHundredAndTwentySevenOpenArraysAndObjects) {
  auto at_limit = decode_text(nested(127));
  EXPECT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(refusal(nested(128)), "recursion limit exceeded at line 1 column " + std::to_string(18 + 127));
}

TEST(DecodeMsg, AllowsWhiteSpaceAfterTheValue) {
  auto got = decode_text("{\"t\":\"bye\"} \r\n\t\n");
  EXPECT_TRUE(got) << got.error();
}

struct RefusalCase {
  std::string text;
  std::string refusal;
};

TEST(DecodeMsg, RefusesWithTheReadersTexts) {
  const std::string id = std::string(kId);
  const std::vector<RefusalCase> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  ", "EOF while parsing a value at line 1 column 2"},
      {"{}", "missing field `t` at line 1 column 2"},
      {"[]", "missing field `t` at line 1 column 2"},
      {R"({"a":1,)" "\n" R"("b":2})", "missing field `t` at line 2 column 6"},
      {"42", "invalid type: integer `42`, expected internally tagged enum Msg at line 1 column 2"},
      {R"("bye")", "invalid type: string \"bye\", expected internally tagged enum Msg at line 1 column 5"},
      {"null", "invalid type: null, expected internally tagged enum Msg at line 1 column 4"},
      {R"({"t":"Welcome"})", "unknown variant `Welcome`, expected one of " + kAllTags + " at line 1 column 14"},
      {R"({"t":"bogus","t":5,"x":)", "unknown variant `bogus`, expected one of " + kAllTags + " at line 1 column 12"},
      {R"({"t":7})", "invalid type: integer `7`, expected variant identifier at line 1 column 7"},
      {R"({"t":{"a":1}})", "invalid type: map, expected variant identifier at line 1 column 6"},
      {R"([["bye"]])", "invalid type: sequence, expected variant identifier at line 1 column 2"},
      {R"({"t":"bye","t":"bye"})", "duplicate field `t` at line 1 column 14"},
      {R"({"t":"claim","device_name":"a","device_name":"a"})", "duplicate field `device_name`"},
      {R"({"t":"claim"})", "missing field `device_name`"},
      {R"({"t":"claim","device_name":null})", "invalid type: null, expected a string"},
      {R"({"t":"welcome","app":"tavo","desktop_name":"D","desktop_time":5,"claim_required":true,"apps":null})",
       "invalid type: null, expected a sequence"},
      {R"({"t":"welcome","app":"tavo","desktop_name":"D","desktop_time":5})", "missing field `claim_required`"},
      {R"({"t":"welcome","app":"Tavo","desktop_name":"D","desktop_time":5,"claim_required":true})",
       "unknown variant `Tavo`, expected one of `ranvo`, `pelu`, `tavo`"},
      {R"({"t":"welcome","app":2,"desktop_name":"D","desktop_time":5,"claim_required":true})",
       "invalid type: integer `2`, expected string or map"},
      {R"({"t":"welcome","app":"tavo","desktop_name":"D","desktop_time":5,"claim_required":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"t":"welcome","app":"tavo","desktop_name":"D","desktop_time":5,"claim_required":true,"ports":[["tavo",65536]]})",
       "invalid value: integer `65536`, expected u16"},
      {R"({"t":"welcome","app":"tavo","desktop_name":"D","desktop_time":5,"claim_required":true,"ports":[["tavo"]]})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"t":"welcome","app":"tavo","desktop_name":"D","desktop_time":5,"claim_required":true,"ports":[["tavo",1,2]]})",
       "invalid length 3, expected a tuple of size 2"},
      {R"({"t":"welcome","app":"tavo","desktop_name":"D","desktop_time":5,"claim_required":true,"ports":["tavo"]})",
       "invalid type: string \"tavo\", expected a tuple of size 2"},
      {R"({"t":"refused","reason":"later"})",
       "unknown variant `later`, expected one of `qr_expired`, `already_claimed`, `not_allowed`, `busy`"},
      {R"({"t":"need","item_id":")" + id + R"(","from":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"t":"need","item_id":")" + id + R"(","from":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"t":"need","item_id":")" + id + R"(","from":3.0})", "invalid type: floating point `3.0`, expected u32"},
      {R"({"t":"need","item_id":")" + id + R"(","from":1e2})", "invalid type: floating point `100.0`, expected u32"},
      {R"({"t":"catalog","generated_at":18446744073709551616,"parts":1})",
       "invalid type: floating point `18446744073709551616.0`, expected i64"},
      {R"({"t":"catalog","generated_at":9223372036854775808,"parts":1})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"t":"chunk","item_id":")" + id + R"(","index":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"t":"chunk","item_id":")" + id + R"(","index":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"t":"delivered","item_id":"not-a-uuid"})",
       "UUID parsing failed: invalid length: expected 32, 36, 38 or 45 characters, found 10"},
      {R"({"t":"delivered","item_id":5})", "invalid type: integer `5`, expected a formatted UUID string"},
      {R"({"t":"later","item_id":")" + id + R"(","code":"soon"})",
       "unknown variant `soon`, expected one of `busy`, `not_ready`, `read_only`, `no_space`"},
      {R"({"t":"later","item_id":")" + id + R"(","code":{"busy":null,"no_space":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"t":"later","item_id":")" + id + R"(","code":{}})", "invalid value: map, expected map with a single key"},
      {R"({"t":"later","item_id":")" + id + R"(","code":{"busy":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"t":"offer","item":{"item_id":")" + id + R"(","kind":"receipt","created_at":1,"plain_len":2}})",
       "missing field `sha256`"},
      {R"({"t":"offer","item":{"item_id":")" + id + R"(","kind":"video","created_at":1,"plain_len":2,"sha256":"a"}})",
       "unknown variant `video`, expected one of `receipt`, `recording`, `time_entry`"},
      {R"({"t":"offer","item":{"item_id":")" + id + R"(","item_id":")" + id + R"("}})", "duplicate field `item_id`"},
      {R"({"t":"offer","item":"x"})", "invalid type: string \"x\", expected struct ItemMeta"},
      {R"(["offer",[")" + id + R"(","receipt",1,2,"ab"]])", "invalid length 5, expected struct ItemMeta with 6 elements"},
      {R"(["need",")" + id + R"("])", "invalid length 1, expected struct variant Msg::Need with 2 elements"},
      {R"(["claim"])", "invalid length 0, expected struct variant Msg::Claim with 1 element"},
      {R"(["welcome","tavo","D",5])", "invalid length 3, expected struct variant Msg::Welcome with 7 elements"},
      {R"(["claim","a","b"])", "invalid length 2, expected fewer elements in array"},
      {R"(["bye",1])", "invalid length 1, expected fewer elements in array"},
      {R"({"t":"bye"}x)", "trailing characters at line 1 column 12"},
      {R"({"t":"bye"} {})", "trailing characters at line 1 column 13"},
      {R"({"t":"claim"}x)", "missing field `device_name`"},
      {R"({"t":"bye")", "EOF while parsing an object at line 1 column 10"},
      {R"({"t":"bye)", "EOF while parsing a string at line 1 column 9"},
      {R"({"t" "bye"})", "expected `:` at line 1 column 10"},
      {R"({"t":"bye" "x":1})", "expected `,` or `}` at line 1 column 14"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({"t":"bye","x":tru})", "expected value at line 1 column 19"},
      {R"({"t":"bye","x":-})", "invalid number at line 1 column 17"},
      {R"({"t":"bye","x":"\q"})", "invalid escape at line 1 column 18"},
      {"\xEF\xBB\xBF{\"t\":\"bye\"}", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.refusal) << c.text;
}

}  // namespace
}  // namespace zarvo_remote::wire
