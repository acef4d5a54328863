#include "zarvo_remote/wire/encode_message.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zarvo_remote/wire/decode_msg.hpp"

namespace zarvo_remote::wire {
namespace {

ItemId sample_id() { return *parse_item_id("67e55044-10b1-426f-9247-bb680e5fe0c8"); }

std::string json_of(const Bytes& body) { return std::string(body.begin() + 4, body.end()); }

struct EncodeCase {
  Msg message;
  std::string json;  // what Python's json.dumps(separators=(",", ":"), ensure_ascii=False) writes
};

std::vector<EncodeCase> encode_cases() {
  const ItemId id = sample_id();
  return {
      {Msg{msg::Welcome{AppId::tavo, "Büro \"Mac\"", 1765000000, true, std::nullopt, {AppId::pelu, AppId::tavo},
                        {{AppId::pelu, 51234}, {AppId::tavo, 0}}}},
       R"({"t":"welcome","app":"tavo","desktop_name":"Büro \"Mac\"","desktop_time":1765000000,"claim_required":true,"refused":null,"apps":["pelu","tavo"],"ports":[["pelu",51234],["tavo",0]]})"},
      {Msg{msg::Welcome{AppId::ranvo, "", -5, false, RefusalReason::already_claimed, {}, {}}},
       R"({"t":"welcome","app":"ranvo","desktop_name":"","desktop_time":-5,"claim_required":false,"refused":"already_claimed","apps":[],"ports":[]})"},
      {Msg{msg::Claim{"Pixel\n7"}}, R"({"t":"claim","device_name":"Pixel\n7"})"},
      {Msg{msg::NewKey{std::string(43, 'A')}}, R"({"t":"new_key","key":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})"},
      {Msg{msg::KeyStored{}}, R"({"t":"key_stored"})"},
      {Msg{msg::Refused{RefusalReason::busy}}, R"({"t":"refused","reason":"busy"})"},
      {Msg{msg::Offer{ItemMeta{id, ItemKind::time_entry, INT64_MIN, UINT64_MAX, std::string(32, 'a') + std::string(32, 'b'), std::nullopt}}},
       R"({"t":"offer","item":{"item_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","kind":"time_entry","created_at":-9223372036854775808,"plain_len":18446744073709551615,"sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","name_hint":null}})"},
      {Msg{msg::Offer{ItemMeta{id, ItemKind::receipt, 0, 0, "", "beleg.jpg"}}},
       R"({"t":"offer","item":{"item_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","kind":"receipt","created_at":0,"plain_len":0,"sha256":"","name_hint":"beleg.jpg"}})"},
      {Msg{msg::Need{id, 4294967295U}}, R"({"t":"need","item_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","from":4294967295})"},
      {Msg{msg::Chunk{id, 0}}, R"({"t":"chunk","item_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","index":0})"},
      {Msg{msg::Delivered{id}}, R"({"t":"delivered","item_id":"67e55044-10b1-426f-9247-bb680e5fe0c8"})"},
      {Msg{msg::Rejected{id, "rejected.tooLarge"}},
       R"({"t":"rejected","item_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","reason":"rejected.tooLarge"})"},
      {Msg{msg::Later{id, LaterCode::no_space}}, R"({"t":"later","item_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","code":"no_space"})"},
      {Msg{msg::CatalogRequest{std::nullopt}}, R"({"t":"catalog_request","have":null})"},
      {Msg{msg::CatalogRequest{INT64_MAX}}, R"({"t":"catalog_request","have":9223372036854775807})"},
      {Msg{msg::Catalog{1765000000, 2}}, R"({"t":"catalog","generated_at":1765000000,"parts":2})"},
      {Msg{msg::CatalogPart{1}}, R"({"t":"catalog_part","index":1})"},
      {Msg{msg::CatalogUnchanged{}}, R"({"t":"catalog_unchanged"})"},
      {Msg{msg::Bye{}}, R"({"t":"bye"})"},
      {Msg{msg::Revoke{}}, R"({"t":"revoke"})"},
  };
}

TEST(EncodeMessage, WritesEveryVariantAsCompactJsonAndReadsItBack) {
  std::set<std::size_t> variants;
  for (const auto& c : encode_cases()) {
    variants.insert(c.message.value.index());
    const Bytes body = encode_message(c.message);
    EXPECT_EQ(json_of(body), c.json) << c.message.name();
    const std::span<const std::uint8_t> header(body.data() + 4, body.size() - 4);
    auto back = decode_msg(header);
    ASSERT_TRUE(back) << c.message.name() << ": " << back.error();
    EXPECT_EQ(*back, c.message) << c.message.name();
  }
  EXPECT_EQ(variants.size(), kMsgTags.size());
}

TEST(EncodeMessage, PrefixesTheJsonLengthBigEndianAndAppendsTheTail) {
  const std::vector<std::uint8_t> tail = {0x00, 0xff, 0x7b};
  const Bytes body = encode_message(Msg{msg::CatalogPart{7}}, tail);
  const std::string json = R"({"t":"catalog_part","index":7})";
  ASSERT_EQ(body.size(), 4 + json.size() + tail.size());
  EXPECT_EQ(body[0], 0);
  EXPECT_EQ(body[1], 0);
  EXPECT_EQ(body[2], 0);
  EXPECT_EQ(body[3], json.size());
  EXPECT_EQ(std::string(body.begin() + 4, body.begin() + 4 + static_cast<std::ptrdiff_t>(json.size())), json);
  EXPECT_EQ(std::vector<std::uint8_t>(body.end() - 3, body.end()), tail);

  const Bytes bye = encode_message(Msg{msg::Bye{}});
  EXPECT_EQ(bye.size(), 4 + std::string(R"({"t":"bye"})").size());
}

TEST(EncodeMessage, ALongHeaderFillsAllFourLengthBytes) {
  const Bytes body = encode_message(Msg{msg::Claim{std::string(70000, 'x')}});
  const std::size_t n = body.size() - 4;
  EXPECT_EQ(body[0], 0);
  EXPECT_EQ(body[1], (n >> 16) & 0xff);
  EXPECT_EQ(body[2], (n >> 8) & 0xff);
  EXPECT_EQ(body[3], n & 0xff);
}

TEST(MsgName, IsTheTagTheEncoderWrites) {
  for (const auto& c : encode_cases()) {
    const std::string json = json_of(encode_message(c.message));
    EXPECT_TRUE(json.starts_with("{\"t\":\"" + std::string(c.message.name()) + "\"")) << json;
  }
}

TEST(ItemIdText, ReadsEveryStandardFormAndWritesLowerCaseHyphenated) {
  const ItemId id = sample_id();
  for (const char* text : {"67e55044-10b1-426f-9247-bb680e5fe0c8", "67E55044-10B1-426F-9247-BB680E5FE0C8",
                           "67e5504410b1426f9247bb680e5fe0c8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
                           "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", "URN:UUID:67E55044-10B1-426F-9247-BB680E5FE0C8"}) {
    auto read = parse_item_id(text);
    ASSERT_TRUE(read) << text << ": " << read.error();
    EXPECT_EQ(*read, id) << text;
  }
  EXPECT_EQ(item_id_text(id), "67e55044-10b1-426f-9247-bb680e5fe0c8");
  for (const char* text : {"", "67e55044-10b1-426f-9247-bb680e5fe0c", "67e55044x10b1-426f-9247-bb680e5fe0c8",
                           "67e55044-10b1-426f-9247-bb680e5fe0cg", "[67e55044-10b1-426f-9247-bb680e5fe0c8]",
                           "uri:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    EXPECT_FALSE(parse_item_id(text)) << text;
  }
}

TEST(RefusalReasonDisplay, NamesEachReasonAsErrorTextsShowIt) {
  EXPECT_EQ(display_name(RefusalReason::qr_expired), "QrExpired");
  EXPECT_EQ(display_name(RefusalReason::already_claimed), "AlreadyClaimed");
  EXPECT_EQ(display_name(RefusalReason::not_allowed), "NotAllowed");
  EXPECT_EQ(display_name(RefusalReason::busy), "Busy");
}

}  // namespace
}  // namespace zarvo_remote::wire
