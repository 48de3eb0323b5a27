/*
 * Pins the preset text format from both sides: the exact layout that the writer produces and the
 * input that the parser accepts. Most tests format a snapshot, then search the text or parse it
 * back and compare. Freeze and Flare are the exception to an exact round trip, as they are written
 * as zero. A failed call on either side must leave its output arguments as they were.
 */
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "presets/FactoryPresets.h"

namespace {

// A failed write is recorded but does not stop the test. The caller then gets an empty string,
// which fails its own checks.
std::string format(const std::string& name, const ParamSnapshot& values) {
  std::string text;
  EXPECT_TRUE(FormatPresetFile(name, values, text));
  return text;
}

TEST(PresetFile, text_has_sorted_keys_two_space_indent_and_one_final_line_feed) {
  const std::string text = format("Warm", defaultSnapshot());
  ASSERT_FALSE(text.empty());
  // rfind with position 0 can match only at the start, so this tests a prefix without searching
  // the rest.
  EXPECT_EQ(text.rfind("{\n  \"name\": \"Warm\",\n  \"parameters\": [\n    1.0,\n    20.0,\n", 0),
            0u);
  EXPECT_NE(text.find("\n  ],\n  \"product\": \"Corvane\",\n  \"version\": 1\n}\n"),
            std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text[text.size() - 2], '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(static_cast<unsigned char>(text[0]), 0xEF);  // no byte-order mark
}

TEST(PresetFile, non_ascii_names_are_written_as_raw_utf8) {
  const std::string name = "W\xC3\xA4rme \xE2\x98\x80";
  const std::string text = format(name, defaultSnapshot());
  EXPECT_NE(text.find("\"name\": \"" + name + "\""), std::string::npos);
  EXPECT_EQ(text.find("\\u"), std::string::npos);
}

TEST(PresetFile, badly_formed_utf8_names_produce_no_text) {
  // Four ways to break UTF-8: a byte that never occurs in it, a lead byte with nothing after it,
  // an encoded surrogate, and an overlong form of the slash.
  for (const char* bad : {"\xFF", "a\xC3", "\xED\xA0\x80", "\xC0\xAF"}) {
    std::string text = "untouched";
    EXPECT_FALSE(FormatPresetFile(bad, defaultSnapshot(), text));
    EXPECT_EQ(text, "untouched");
  }
}

TEST(PresetFile, freeze_and_flare_are_written_as_zero) {
  ParamSnapshot v = defaultSnapshot();
  v[kFreeze] = 1.0;
  v[kFlare] = 1.0;
  ParamSnapshot back{};
  std::string name;
  ASSERT_TRUE(ParsePresetFile(format("x", v), back, name));
  EXPECT_EQ(back[kFreeze], 0.0);
  EXPECT_EQ(back[kFlare], 0.0);
}

TEST(PresetFile, numbers_are_shortest_round_trip_and_whole_numbers_keep_a_point) {
  ParamSnapshot v = defaultSnapshot();
  // The sum is not the double nearest to 0.3, so the shorter text 0.3 would read back as a
  // different number.
  v[kDecay] = 0.1 + 0.2;            // needs all 17 digits
  v[kSize] = 100.0 / 3.0;
  v[kOutput] = -0.0;
  v[kFlareRelease] = 10000.0;
  v[kHorizonRatio] = 2.4;
  const std::string text = format("x", v);
  // The surrounding line breaks and commas make each match a whole array element. 10000.0 must not
  // turn into exponent form, and 2.4 has no comma because it is the last element.
  for (const char* expected : {"\n    0.30000000000000004,\n", "\n    33.333333333333336,\n",
                               "\n    -0.0,\n", "\n    10000.0,\n", "\n    2.4\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;

  ParamSnapshot back{};
  std::string name;
  ASSERT_TRUE(ParsePresetFile(text, back, name));
  for (int i = 0; i < kNumParams; ++i) {
    // A comparison with == would treat -0.0 and 0.0 as equal and miss a lost sign.
    std::uint64_t a = 0, b = 0;  // bit for bit, so -0.0 stays -0.0
    std::memcpy(&a, &v[i], sizeof a);
    std::memcpy(&b, &back[i], sizeof b);
    EXPECT_EQ(a, b) << kParamDefs[i].name;
  }
}

TEST(PresetFile, every_factory_sound_survives_a_text_round_trip) {
  for (const FactoryPreset& p : kFactoryPresets) {
    ParamSnapshot back{};
    std::string name;
    ASSERT_TRUE(ParsePresetFile(format(p.name, p.values), back, name)) << p.name;
    EXPECT_EQ(name, p.name);
    EXPECT_EQ(back, p.values) << p.name;
  }
}

struct ParseCase {
  const char* why;
  std::string text;
  bool ok;
};

TEST(PresetFile, parser_takes_only_strict_json_with_a_leading_bom_allowed) {
  const std::string good = format("Warm", defaultSnapshot());
  // Each refused text differs from a good one in a single way or is too little to be a preset. The
  // NUL case needs an explicit length, because a string built from the plain literal would be
  // empty.
  const ParseCase cases[] = {
      {"as written", good, true},
      {"leading byte-order mark", "\xEF\xBB\xBF" + good, true},
      {"trailing white space", good + " \t\r\n\n", true},
      {"trailing garbage", good + "x", false},
      {"second value", good + good, false},
      {"comment", "// c\n" + good, false},
      {"truncated", good.substr(0, good.size() / 2), false},
      {"bom only", "\xEF\xBB\xBF", false},
      {"not an object", "[1, 2, 3]", false},
      {"empty object", "{}", false},
      {"nul byte", std::string("\0", 1) + good, false},
  };
  for (const ParseCase& c : cases) {
    ParamSnapshot values = defaultSnapshot();
    // Marker values that show whether a refused text has changed the snapshot or the name. The
    // parser may hand over its results only once the whole text is accepted.
    values[kSize] = 7.0;
    std::string name = "before";
    EXPECT_EQ(ParsePresetFile(c.text, values, name), c.ok) << c.why;
    if (!c.ok) {
      EXPECT_EQ(name, "before") << c.why;
      EXPECT_EQ(values[kSize], 7.0) << c.why;
    }
  }
}

}  // namespace
