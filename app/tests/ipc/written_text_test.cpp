// The texts written straight from values are the JSON writer's own, byte for byte: strings
// (through the shared escaper, in the compact text and in the indented files) and instants.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "json/json_fields.hpp"
#include "tavo_app/json/json_file.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"

using namespace tavo_app::json_fields;

namespace {

std::vector<std::string> texts() {
  std::vector<std::string> out = {"", "plain", "\"", "\\", "a\"b\\c", "\x7f", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                                  "tab\there\nnew\rline\bback\fform", "0123456\x1f", "01234567\"", "0123456789abcdef\\"};
  for (int c = 0; c < 0x20; ++c) out.push_back(std::string("x") + static_cast<char>(c) + "y");
  // Every special byte at every place of an eight-byte run, and after a long plain run.
  for (char special : {'"', '\\', '\n', '\x01', '\x1f'}) {
    for (std::size_t at = 0; at < 17; ++at) {
      std::string text(17, 'a');
      text[at] = special;
      out.push_back(text);
      out.push_back(std::string(40, 'b') + text + "\xc3\xa9");
    }
  }
  return out;
}

TEST(WrittenText, StringsAreTheWritersCompactText) {
  auto cases = texts();
  // Bytes that are not UTF-8 go through the writer's own replacement.
  for (const char* bad : {"\xff", "abc\xc3", "\xed\xa0\x80", "\xc0\x80", "12345678\xf5zz", "\xf4\x90\x80\x80"}) cases.push_back(bad);
  for (const auto& text : cases) {
    std::string out;
    append_text(out, text);
    EXPECT_EQ(out, compact(Json(text))) << text;
  }
}

TEST(WrittenText, FileStringsAreTheWritersIndentedText) {
  for (const auto& text : texts()) {
    const Json document = {{text, Json::array({text, text})}};
    auto written = tavo_app::files::json_file_text(document);
    ASSERT_TRUE(written.has_value()) << text;
    EXPECT_EQ(*written, document.dump(2)) << text;
  }
}

TEST(WrittenText, InstantsAreTheFormattedText) {
  std::vector<tavo_core::Instant> instants;
  for (std::int64_t unix : {0LL, 1LL, 951782400LL, 1772636400LL, 253402300799LL, -62167219200LL, -62167219201LL,
                            253402300800LL, -1LL}) {
    for (std::uint32_t nanos : {0u, 1u, 999u, 1'000u, 123'456'000u, 1'000'000u, 999'000'000u, 999'999'999u, 500'000'001u}) {
      auto instant = tavo_core::Instant::from_unix(unix, nanos);
      if (instant) instants.push_back(*instant);
    }
  }
  ASSERT_GT(instants.size(), 40u);
  const auto kind = instant();
  for (const auto& value : instants) {
    std::string out;
    emit_value(kind, out, value);
    EXPECT_EQ(out, compact(kind.write(value))) << tavo_core::format_rfc3339_utc(value);
    EXPECT_EQ(out, "\"" + tavo_core::format_rfc3339_utc(value) + "\"");
  }
}

}  // namespace
