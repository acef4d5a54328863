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

}  // namespace
