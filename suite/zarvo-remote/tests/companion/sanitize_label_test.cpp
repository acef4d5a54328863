#include "zarvo_remote/companion/sanitize_label.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zarvo_remote::companion {
namespace {

struct Case {
  std::string text;
  std::size_t max_chars;
  bool allow_newline;
  std::string expected;
};

TEST(SanitizeLabel, DropsControlAndInvisibleCharactersCutsAndTrims) {
  const std::vector<Case> cases = {
      {"Pixel 7", 64, false, "Pixel 7"},
      {"\x01\x1f\x7f\xc2\x80\xc2\x9f\xd8\x9c\xe2\x80\x8b\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9\xef\xbb\xbf",
       64, false, ""},
      {"a\xe2\x80\xae" "b", 64, false, "ab"},
      {"a\r\nb", 64, true, "a\nb"},
      {"a\r\nb", 64, false, "ab"},
      {"a\tb", 64, true, "ab"},
      {"\nNotiz\n", 2000, true, "Notiz"},
      {"abc   def", 5, false, "abc"},
      {"abcdef", 0, false, ""},
      {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f", 3, false, "\xc3\xa4\xc3\xb6\xc3\xbc"},
      // Dropped characters do not count; a kept line or paragraph separator stays inside.
      {"\x01\x02" "abc", 3, false, "abc"},
      {"a\xe2\x80\xa8" "b\xe2\x80\xa9" "c", 64, false, "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c"},
      // The trim takes every White_Space character at the ends, after the cut.
      {"\xe3\x80\x80 x \xc2\xa0", 64, false, "x"},
      {"ab \xe2\x80\x83" "cd", 4, false, "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_label(c.text, c.max_chars, c.allow_newline), c.expected)
        << "text " << testing::PrintToString(c.text) << " max " << c.max_chars << " newline " << c.allow_newline;
  }
}

}  // namespace
}  // namespace zarvo_remote::companion
