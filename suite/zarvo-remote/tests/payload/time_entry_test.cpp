#include "zarvo_remote/payload/time_entry.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zarvo_remote::payload {
namespace {

tavo_core::Result<RemoteTimeEntry, RemoteEntryError> parse(std::string_view text) {
  return parse_remote_time_entry(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string outcome(std::string_view text) {
  auto got = parse(text);
  if (got) return "ok";
  static constexpr const char* kNames[] = {"Unreadable", "EndBeforeStart", "Over24Hours", "NoteTooLong"};
  return kNames[static_cast<int>(got.error())];
}

// An entry with the members given replacing or adding to a valid one.
std::string entry(std::string start = "1765000000", std::string end = "1765003600", std::string note = "\"\"",
                  std::string extra = "") {
  return R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","start":)" + start + R"(,"end":)" + end +
         R"(,"utcOffsetSecs":3600,"note":)" + note + extra + "}";
}

std::string quoted(std::string text) { return "\"" + text + "\""; }

std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

TEST(ParseRemoteTimeEntry, ReadsAValidEntryAndCleansItsTexts) {
  auto got = parse(R"({"note":"a\r\nb","projectName":"Web\nseite","utcOffsetSecs":-3600,"end":1765003600,)"
                   R"("start":1765000000,"projectId":"p-1","future":[1,{"x":2}],"id":"{67E55044-10B1-426F-9247-BB680E5FE0C8}"})");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->note, "a\nb");
  EXPECT_EQ(got->project_name, "Webseite");
  EXPECT_EQ(got->project_id, "p-1");
  EXPECT_EQ(got->start, 1765000000);
  EXPECT_EQ(got->end, 1765003600);
  EXPECT_EQ(got->utc_offset_secs, -3600);
  EXPECT_EQ(wire::item_id_text(got->id), "67e55044-10b1-426f-9247-bb680e5fe0c8");

  auto array = parse(R"(["urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",null,null,1765000000,1765003600,0,"n"])");
  ASSERT_TRUE(array);
  EXPECT_FALSE(array->project_id);
  EXPECT_EQ(array->note, "n");
}

struct Case {
  std::string text;
  std::string outcome;
};

TEST(ParseRemoteTimeEntry, ChecksInOrderAndRefusesWhatDoesNotDecode) {
  const std::string note_2000 = quoted(repeat("\xf0\x9f\x98\x80", 2000));
  const std::vector<Case> cases = {
      {entry("1765000000", "1765000000"), "EndBeforeStart"},
      {entry("1765000000", "1765086400"), "ok"},
      {entry("1765000000", "1765086401"), "Over24Hours"},
      {entry("-9223372036854775808", "9223372036854775807"), "Over24Hours"},
      {entry("1765000000", "1765000001", note_2000), "ok"},
      {entry("1765000000", "1765000001", quoted(repeat("x", 2001))), "NoteTooLong"},
      {entry("1765000001", "1765000000", quoted(repeat("x", 3000))), "EndBeforeStart"},
      {entry("1577836799", "1577836800"), "Unreadable"},
      {entry("1577836800", "1577836801"), "ok"},
      {R"({"id":"67e5504410b1426f9247bb680e5fe0c8","start":1765000000,"end":1765000001,"utcOffsetSecs":50400,"note":""})", "ok"},
      {R"({"id":"67e5504410b1426f9247bb680e5fe0c8","start":1765000000,"end":1765000001,"utcOffsetSecs":-50400,"note":""})", "ok"},
      {R"({"id":"67e5504410b1426f9247bb680e5fe0c8","start":1765000000,"end":1765000001,"utcOffsetSecs":50401,"note":""})", "Unreadable"},
      {R"({"id":"67e5504410b1426f9247bb680e5fe0c8","start":1765000000,"end":1765000001,"utcOffsetSecs":-50401,"note":""})", "Unreadable"},
      {R"({"id":"67e5504410b1426f9247bb680e5fe0c8","start":1765000000,"end":1765000001,"utcOffsetSecs":2147483648,"note":""})", "Unreadable"},
      {entry("1765000000", "1765000001", "\"\"", ",\"projectId\":" + quoted(repeat("p", 128))), "ok"},
      {entry("1765000000", "1765000001", "\"\"", ",\"projectId\":" + quoted(repeat("p", 129))), "Unreadable"},
      {entry("1765000000", "1765000001", "\"\"", ",\"projectName\":" + quoted(repeat("n", 200))), "ok"},
      {entry("1765000000", "1765000001", "\"\"", ",\"projectName\":" + quoted(repeat("n", 201))), "Unreadable"},
      {entry("1765000000", "1765000001", "\"\"", ",\"projectId\":null,\"projectName\":null"), "ok"},
      {R"({"id":"67e5504410b1426f9247bb680e5fe0c8","start":1765000000,"end":1765000001,"utcOffsetSecs":0})", "Unreadable"},
      {entry("1.7e9", "1765000001"), "Unreadable"},
      {entry("1765000000.0", "1765000001"), "Unreadable"},
      {entry("1765000000", "1765000001", "\"\"", ",\"start\":1765000000"), "Unreadable"},
      {entry("1765000000", "1765000001", "\"\"", ",\"unknown\":1,\"unknown\":{}"), "ok"},
      {entry() + " \n", "ok"},
      {entry() + "x", "Unreadable"},
      {R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c","start":1765000000,"end":1765000001,"utcOffsetSecs":0,"note":""})", "Unreadable"},
      {R"(["67e5504410b1426f9247bb680e5fe0c8",null,null,1765000000,1765000001,0])", "Unreadable"},
      {R"(["67e5504410b1426f9247bb680e5fe0c8",null,null,1765000000,1765000001,0,"",1])", "Unreadable"},
      {"\"entry\"", "Unreadable"},
      {"", "Unreadable"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.outcome) << c.text.substr(0, 200);
}

}  // namespace
}  // namespace zarvo_remote::payload
