/*
 * Tests two separate steps for preset names: trimming, which changes the text, and the validity
 * rule, which only judges it. The rule does not trim, so a caller who wants clean names has to
 * trim first. Both work on bytes, and malformed UTF-8 passes the rule. The cases sit in tables,
 * with a reason or the input printed when one fails.
 */
#include "presets/PresetName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Repeats whole units, so the byte length is n times the unit's length. 48 two-byte characters
// give 96 bytes.
std::string repeat(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

struct TrimCase {
  std::string in;
  std::string out;
};

TEST(PresetName, trimming_removes_only_spaces_tabs_and_line_breaks_at_the_ends) {
  const TrimCase cases[] = {
      {"  Warm  ", "Warm"},
      {"\t\r\nWarm\n\r\t", "Warm"},
      {"Warm Night", "Warm Night"},
      {"  Warm  Night  ", "Warm  Night"},
      {"", ""},
      {" \t\r\n ", ""},
      {"\xC2\xA0Warm\xC2\xA0", "\xC2\xA0Warm\xC2\xA0"},  // no-break space stays
      {"\vWarm\f", "\vWarm\f"},                          // other control white space stays
      {"x", "x"},
  };
  for (const TrimCase& c : cases) EXPECT_EQ(TrimPresetName(c.in), c.out) << "input: " << c.in;
}

struct NameCase {
  // A std::string and not a character pointer, so that a name can contain a NUL byte.
  std::string name;
  bool valid;
  const char* why;
};

TEST(PresetName, rule_accepts_and_refuses_the_listed_names) {
  // Two limits apply together: 48 characters and 96 bytes. 33 three-byte characters are few enough
  // but take 99 bytes, and 49 plain letters are short enough in bytes but too many. Literals such
  // as "a\x1F" "b" are split because the hex escape would otherwise take in the b.
  const NameCase cases[] = {
      {"Warm", true, "plain"},
      {"x", true, "one byte"},
      {"", false, "empty"},
      {repeat("a", 48), true, "48 characters"},
      {repeat("a", 49), false, "49 characters"},
      {repeat("\xC3\xA9", 48), true, "48 two-byte characters are 96 bytes"},
      {repeat("\xC3\xA9", 49), false, "98 bytes"},
      {repeat("\xE2\x82\xAC", 32), true, "32 three-byte characters are 96 bytes"},
      {repeat("\xE2\x82\xAC", 33), false, "33 characters but 99 bytes"},
      {repeat("\xF0\x9F\x8C\x9E", 24), true, "24 four-byte characters are 96 bytes"},
      {".", false, "single full stop"},
      {"..", false, "two full stops"},
      {"Warm.", false, "trailing full stop"},
      {"...", false, "ends with a full stop"},
      {".hidden", true, "leading full stop"},
      {"a.b", true, "inner full stop"},
      {"a<b", false, "less-than"},
      {"a>b", false, "greater-than"},
      {"a:b", false, "colon"},
      {"a\"b", false, "double quote"},
      {"a/b", false, "slash"},
      {"a\\b", false, "backslash"},
      {"a|b", false, "vertical bar"},
      {"a?b", false, "question mark"},
      {"a*b", false, "asterisk"},
      {"../x", false, "path climb"},
      {"a\tb", false, "tab"},
      {"a\nb", false, "line feed"},
      {std::string("a\0b", 3), false, "NUL byte"},
      {"a\x1F" "b", false, "unit separator"},
      {"a\x7F" "b", true, "DEL is allowed"},
      {"a\xFF" "b", true, "bytes above 0x7F are not checked for UTF-8 here"},
      {" Warm ", true, "the rule does not trim"},
      {"Warm Night 2", true, "spaces and digits"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(IsValidPresetName(c.name), c.valid) << c.why;
}

// The longest name here is 58 bytes, well under the byte limit, so the character count alone
// decides these cases. In the last one, 48 letters and a lone lead byte make 49.
TEST(PresetName, character_count_ignores_continuation_bytes_only) {
  // 47 ASCII + one 2-byte character = 48 characters, 49 bytes: accepted.
  EXPECT_TRUE(IsValidPresetName(repeat("a", 47) + "\xC3\xA9"));
  // Stray continuation bytes count as nothing: 48 ASCII plus 10 of them is still 48.
  EXPECT_TRUE(IsValidPresetName(repeat("a", 48) + repeat("\x80", 10)));
  // Lead bytes count even without continuations.
  EXPECT_FALSE(IsValidPresetName(repeat("a", 48) + "\xC3"));
}

}  // namespace
