#include "text/cleaners.hpp"

#include <gtest/gtest.h>

namespace zarvo_mcp::text {
namespace {

TEST(TextCleaners, ControlCharactersAndCounts) {
  EXPECT_EQ(replace_control_chars("a\tb\nc"), "a b c");
  EXPECT_EQ(replace_control_chars("x\xC2\x85y\x7F"), "x y ");  // U+0085 and DEL are control characters
  EXPECT_EQ(first_chars("short", 200), "short");
  EXPECT_EQ(first_chars("\xC3\xA4\xC3\xB6\xC3\xBC", 2), "\xC3\xA4\xC3\xB6");
  const std::string printable(250, 'p');
  EXPECT_EQ(strip_control_chars("\n" + printable, 200), std::string(200, 'p'));
  EXPECT_EQ(strip_control_chars("a\x01" "b\x1F" "c", 2), "ab");
}

TEST(TextCleaners, FileNamePartKeepsOnlyPortableCharacters) {
  EXPECT_EQ(file_name_part("a b/c\xC3\xA9-d.e_f9", 128), "a_b_c_-d.e_f9");
  EXPECT_EQ(file_name_part(std::string(130, 'x'), 128), std::string(128, 'x'));
}

TEST(TextCleaners, JsonQuoteIsPureAscii) {
  EXPECT_EQ(json_quote("a\"b\\c\b\f\n\r\t"), "\"a\\\"b\\\\c\\b\\f\\n\\r\\t\"");
  EXPECT_EQ(json_quote("\x01\xC3\xA9\xF0\x9F\x98\x80"), "\"\\u0001\\u00e9\\ud83d\\ude00\"");
  EXPECT_EQ(json_member_texts({{"tool", "claude"}, {"s", "\xC3\xA4"}}),
            (std::vector<std::string>{"\"tool\": \"claude\"", "\"s\": \"\\u00e4\""}));
}

}  // namespace
}  // namespace zarvo_mcp::text
