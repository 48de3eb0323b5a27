/*
 * Checks the table of built-in sounds for order, naming and valid values, and pins selected rows
 * and values exactly. The last test sends the whole table through the user preset store and finds
 * each loaded sound again with the name lookup. That trip relies on rules checked earlier: names
 * must be unique, and Freeze and Flare must be zero because the file format writes them as zero.
 * The tests share only the constant table, so they can run in any order.
 */
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "preset_test_support.h"
#include "presets/UserPresetStore.h"

namespace {

TEST(FactoryPresets, twenty_sounds_six_practical_six_ozari_eight_cosmic_in_that_order) {
  // Stops the test on a wrong count, before the loop relies on the split into indices 0 to 5, 6 to
  // 11 and 12 to 19.
  ASSERT_EQ(kNumFactoryPresets, 20u);
  for (std::size_t i = 0; i < kNumFactoryPresets; ++i) {
    const std::string expected = i < 6 ? "Practical" : i < 12 ? "Ozari" : "Cosmic";
    EXPECT_EQ(kFactoryPresets[i].category, expected) << kFactoryPresets[i].name;
  }
}

TEST(FactoryPresets, keys_are_unique_lower_case_with_hyphens_and_names_are_unique) {
  std::set<std::string> keys, names;
  for (const FactoryPreset& p : kFactoryPresets) {
    const std::string key = p.key;
    ASSERT_FALSE(key.empty());
    // Digits, spaces and underscores fail here as well as capitals.
    for (char c : key) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '-') << key;
    // insert reports false in second when the value is already in the set, which is how a
    // duplicate shows.
    EXPECT_TRUE(keys.insert(key).second) << key;
    EXPECT_TRUE(names.insert(p.name).second) << p.name;
    EXPECT_NE(std::string(p.description), "") << p.name;
    EXPECT_EQ(std::string(p.description).back(), '.') << p.name;
  }
}

TEST(FactoryPresets, output_freeze_and_flare_are_zero_everywhere) {
  for (const FactoryPreset& p : kFactoryPresets) {
    EXPECT_EQ(p.values[kOutput], 0.0) << p.name;
    EXPECT_EQ(p.values[kFreeze], 0.0) << p.name;
    EXPECT_EQ(p.values[kFlare], 0.0) << p.name;
  }
}

TEST(FactoryPresets, every_value_passes_the_parameter_table) {
  for (const FactoryPreset& p : kFactoryPresets)
    for (int i = 0; i < kNumParams; ++i)
      EXPECT_TRUE(isValidParamValue(i, p.values[i])) << p.name << " " << kParamDefs[i].name;
}

// Whole rows, so a shifted column in the table shows up.
TEST(FactoryPresets, first_and_nineteenth_rows_hold_their_values_in_param_order) {
  const ParamSnapshot smallRoom = {1, 6,  18,  0.45, 58, 90,   18, 0,   40,   30,  8, 85,
                                   40, 0, 0,   3,    0,  0,    250, 0,  300, 1500, 0, 3};
  const ParamSnapshot eclipseCapture = {2,  40, 95, 7,  32, 135, 35,  0,   40,   30, 0,  50,
                                        48, 0,  35, 7,  18, 80,  360, 0,  300, 1500, 20, 2.5};
  // Whole snapshots are compared, so one value too many or too few early in a row moves the later
  // ones and fails. Index 18 is the nineteenth sound, and its Replace value of 18 is the one its
  // note quotes.
  EXPECT_EQ(kFactoryPresets[0].values, smallRoom);
  EXPECT_EQ(kFactoryPresets[18].values, eclipseCapture);
  EXPECT_STREQ(kFactoryPresets[18].note,
               "Play a chord, wait for the tail, then engage Freeze. Replace starts at 18%.");
}

TEST(FactoryPresets, notable_sounds_carry_their_distinguishing_values) {
  EXPECT_STREQ(kFactoryPresets[10].name, "Ozari Wind");
  EXPECT_STREQ(kFactoryPresets[14].name, "Orbit");
  EXPECT_EQ(kFactoryPresets[11].values[kFlareRise], 1400.0);
  EXPECT_EQ(kFactoryPresets[11].values[kFlareRelease], 4200.0);
  // The two 18s are unrelated: one is the index of the nineteenth sound, the other its Replace
  // value. Every other sound has Replace at zero.
  for (std::size_t i = 0; i < kNumFactoryPresets; ++i)
    EXPECT_EQ(kFactoryPresets[i].values[kReplace], i == 18 ? 18.0 : 0.0) << kFactoryPresets[i].name;

  // These are positions counted from 1, hence the n - 1 below. Sound 19 is index 18 and expects
  // mode 2, while sound 1 is in neither set and expects 1. The sets hold six sounds each, which
  // leaves eight for mode 1.
  const std::set<int> cloudy = {5, 7, 10, 11, 14, 20}, eclipse = {6, 13, 15, 16, 18, 19};
  for (int n = 1; n <= 20; ++n) {
    const double expected = cloudy.count(n) ? 0.0 : eclipse.count(n) ? 2.0 : 1.0;
    EXPECT_EQ(kFactoryPresets[n - 1].values[kMode], expected) << "sound " << n;
  }
  int notes = 0;
  // A sound without a note holds an empty string, not a null pointer, so the first character can
  // be read directly.
  for (const FactoryPreset& p : kFactoryPresets) notes += p.note[0] != '\0';
  EXPECT_EQ(notes, 3);
}

TEST(FactoryPresets, lookup_by_display_name_ignores_letter_case_only) {
  struct Case {
    const char* query;
    const char* found;  // nullptr: no match
  };
  // The misses show what the lookup does not do: it matches no prefix, trims no trailing space and
  // does not accept the hyphenated key in place of the name.
  const Case cases[] = {
      {"Dark Hall", "Dark Hall"},   {"dark hall", "Dark Hall"},
      {"DARK HALL", "Dark Hall"},   {"eClIpSe CaPtUrE", "Eclipse Capture"},
      {"small room", "Small Room"}, {"comet trail", "Comet Trail"},
      {"Dark", nullptr},            {"Dark Hall ", nullptr},
      {"dark-hall", nullptr},       {"", nullptr},
      {"INIT", nullptr},
  };
  for (const Case& c : cases) {
    const FactoryPreset* p = findFactoryPreset(c.query);
    if (c.found) {
      ASSERT_NE(p, nullptr) << c.query;
      EXPECT_STREQ(p->name, c.found);
    } else {
      EXPECT_EQ(p, nullptr) << c.query;
    }
  }
  EXPECT_EQ(findFactoryPreset(nullptr), nullptr);
}

// A factory sound must be exactly what a user could have saved: it passes the store's save
// checks and loads back unchanged under its own name.
TEST(FactoryPresets, every_sound_saves_and_loads_back_as_a_user_preset) {
  presettest::ScratchFolder scratch;
  const auto folder = scratch.root() / "Presets";
  std::string error;
  for (const FactoryPreset& p : kFactoryPresets)
    ASSERT_TRUE(SaveUserPreset(folder, p.name, p.values, error)) << p.name << ": " << error;

  const std::vector<UserPresetEntry> entries = ListUserPresets(folder, error);
  EXPECT_EQ(error, "");
  // An equal count shows that no two sounds ended up in the same file and that the listing dropped
  // none.
  ASSERT_EQ(entries.size(), kNumFactoryPresets);
  for (const UserPresetEntry& e : entries) {
    ParamSnapshot values{};
    std::string name;
    ASSERT_TRUE(LoadUserPreset(folder, e, values, name, error)) << e.name << ": " << error;
    // The sound is found by name, so the order of the listing does not matter. The lookup ignores
    // letter case, which is why the exact spelling is compared separately.
    const FactoryPreset* p = findFactoryPreset(name.c_str());
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(name, p->name);
    EXPECT_EQ(values, p->values) << name;
  }
}

}  // namespace
