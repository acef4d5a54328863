#include "tavo_core/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace u = tavo_core::unicode;

TEST(Unicode, TrimsUnicodeWhiteSpace) {
  struct Case {
    std::string in;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"  a b  ", "a b"},
      {"\t\n\r\v\fx\f", "x"},
      {"\u00a0\u3000Web\u2029", "Web"},
      {"\u200bx", "\u200bx"},  // zero-width space is not White_Space
      {"   ", ""},
      {"", ""},
      {"\xff a ", "\xff a"},
  };
  for (const auto& c : cases) EXPECT_EQ(u::trim(c.in), c.expected) << c.in;
}

TEST(Unicode, FindsWhiteSpaceInside) {
  EXPECT_TRUE(u::contains_white_space("a b"));
  EXPECT_TRUE(u::contains_white_space("a\u0085b"));
  EXPECT_TRUE(u::contains_white_space("a\u202fb"));
  EXPECT_FALSE(u::contains_white_space("a+b%20"));
}

TEST(Unicode, LowerCasesFully) {
  EXPECT_EQ(u::to_lower("ABC xyz"), "abc xyz");
  EXPECT_EQ(u::to_lower("ÄRGER"), "ärger");
  EXPECT_EQ(u::to_lower("STRASSE Straße"), "strasse straße");
  EXPECT_EQ(u::to_lower("\u0130"), "i\u0307");  // İ maps to two characters
}

TEST(Unicode, CountsAndCutsCharacters) {
  EXPECT_EQ(u::char_count(""), 0u);
  EXPECT_EQ(u::char_count("aé😀"), 3u);
  EXPECT_EQ(u::first_chars("aé😀b", 3), "aé😀");
  EXPECT_EQ(u::first_chars("ab", 5), "ab");
  EXPECT_EQ(u::first_chars("ab", 0), "");
}

TEST(Unicode, ChecksUtf8) {
  EXPECT_TRUE(u::is_valid_utf8("Grüße 😀"));
  EXPECT_FALSE(u::is_valid_utf8("\xc3"));
  EXPECT_FALSE(u::is_valid_utf8("\xed\xa0\x80"));  // an encoded surrogate
  EXPECT_FALSE(u::is_valid_utf8("\xc0\xaf"));      // an overlong form
}

TEST(Unicode, ChecksUtf8WhereverTheAsciiRunsOfEightBytesEnd) {
  struct Case {
    std::string_view sequence;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"\xc3\xa4", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xc3", false},                  // cut short
      {"\xf0\x9f\x98", false},
      {"\xed\xa0\x80", false},          // an encoded surrogate
      {"\xc0\xaf", false},              // an overlong form
      {"\x80", false},                  // a lone continuation byte
      {"\xff", false},
      {std::string_view("\0", 1), true},  // NUL is ASCII
  };
  // The same sequence after and before ASCII runs of every length around the eight-byte steps.
  for (const auto& c : cases) {
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after : {0, 1, 7, 8, 9}) {
        const std::string text = std::string(before, 'a') + std::string(c.sequence) + std::string(after, 'z');
        EXPECT_EQ(u::is_valid_utf8(text), c.valid) << "sequence " << testing::PrintToString(std::string(c.sequence))
                                                   << " after " << before << " and before " << after << " ASCII bytes";
      }
    }
  }
}

TEST(Unicode, InvalidSequencesBecomeTheReplacementCharacter) {
  struct Case {
    std::string_view bytes;
    std::string_view valid;
  };
  const Case cases[] = {
      {"", ""},
      {"DP-1:1920x1080@0,0", "DP-1:1920x1080@0,0"},
      {"Grüße 😀", "Grüße 😀"},
      {"\xcb", "\xef\xbf\xbd"},
      {"\xcb:1920x1080@0,0", "\xef\xbf\xbd:1920x1080@0,0"},
      {"a\xc3\xc3\xa4", "a\xef\xbf\xbd\xc3\xa4"},   // a cut-short sequence before a whole one
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // an encoded surrogate
  };
  for (const Case& c : cases) {
    const std::string out = u::to_valid_utf8(c.bytes);
    EXPECT_EQ(out, c.valid) << testing::PrintToString(std::string(c.bytes));
    EXPECT_TRUE(u::is_valid_utf8(out));
  }
}

}  // namespace
