/*
 * Runs resolving, listing, saving and loading of user presets against real files in a scratch
 * folder and compares the error strings word for word. The fixture keeps one error string and one
 * pair of output values, which its helpers pass to the store, so a result is checked before the
 * next call overwrites it. Files made through save() follow the store's own rules, while putFile()
 * writes raw bytes to reach content that saving would refuse. Several tests go full circle: save,
 * list, then load the entry that the listing returned.
 */
#include "presets/UserPresetStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "preset_test_support.h"
#include "presets/FactoryPresets.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using presettest::countTemporaryFiles;
using presettest::folderContents;
using presettest::readBytes;
using presettest::u8path;
using presettest::writeBytes;

constexpr const char* kUnavailable = "The user preset folder is unavailable.";
constexpr const char* kNoAccess = "Could not access the user preset folder.";
constexpr const char* kBadName = "Use a name of 1-48 characters without path punctuation.";
constexpr const char* kBadValue = "These settings contain an invalid value.";
constexpr const char* kBadText = "The name contains invalid text.";
// The save helper program compares the store's message with this same text to choose exit status
// 1, so a new wording must be changed there too.
constexpr const char* kExists = "That name exists. Choose another name.";
constexpr const char* kBadLocation = "Invalid preset location.";
constexpr const char* kBadSize = "Preset is empty, unreadable, or too large.";
constexpr const char* kUnsupported = "This is not a supported Corvane preset.";

// Starts with no preset folder on disk, so a test decides whether the store or makeFolder()
// creates it. The error string begins as "stale", which makes a success that forgets to clear it
// visible.
class UserPresetStore : public ::testing::Test {
 protected:
  // Three levels below the scratch root, none of which exist at first. Tests look for the topmost
  // one to prove that a refused call created nothing at all.
  fs::path folder() const { return mScratch.root() / "OrvenneAudio" / "Corvane" / "Presets"; }

  void makeFolder() const { fs::create_directories(folder()); }

  fs::path presetPath(const std::string& fileName) const { return folder() / u8path(fileName); }

  // Writes a raw preset file and returns the entry a listing would give for it.
  UserPresetEntry putFile(const std::string& fileName, const std::string& bytes) const {
    makeFolder();
    writeBytes(presetPath(fileName), bytes);
    // The entry's name is a dummy because a load reports the name stored inside the file; the path
    // is the part that matters here.
    return {"ignored", presetPath(fileName)};
  }

  bool save(const std::string& name, const ParamSnapshot& values = defaultSnapshot()) {
    return SaveUserPreset(folder(), name, values, mError);
  }

  // Loads `entry`; on failure also checks that the outputs were left alone.
  bool load(const UserPresetEntry& entry) {
    // Seeds the outputs with recognisable values first. A refused load that had already written
    // the name or Size would replace "before" or 7.0 and fail the checks below.
    mValues = defaultSnapshot();
    mValues[kSize] = 7.0;
    mName = "before";
    const bool ok = LoadUserPreset(folder(), entry, mValues, mName, mError);
    if (!ok) {
      EXPECT_EQ(mName, "before");
      EXPECT_EQ(mValues[kSize], 7.0);
    }
    return ok;
  }

  std::vector<UserPresetEntry> list() { return ListUserPresets(folder(), mError); }

  presettest::ScratchFolder mScratch;
  std::string mError = "stale";
  ParamSnapshot mValues{};
  std::string mName;
};

// A preset file body with the given "parameters" array text and otherwise valid keys.
std::string presetJson(const std::string& params, const std::string& name = "\"Warm\"",
                       const std::string& product = "\"Corvane\"",
                       const std::string& version = "1") {
  // The arguments are pasted in as raw JSON, so a string must bring its own quotes. That lets a
  // case pass 5 as the name or "1" in quotes as the version.
  return "{\"name\": " + name + ", \"parameters\": " + params + ", \"product\": " + product +
         ", \"version\": " + version + "}";
}

// Builds an array of any length: positions past the last parameter are filled with 0, which is how
// the 25-element case gets its surplus number.
std::string numbersArray(int count, const ParamSnapshot& v = defaultSnapshot()) {
  std::string s = "[";
  for (int i = 0; i < count; ++i) {
    if (i) s += ", ";
    // std::to_string writes six decimals, so values with finer digits would not survive; tests
    // that need exact doubles go through save() instead.
    s += std::to_string(i < kNumParams ? v[i] : 0.0);
  }
  return s + "]";
}

std::vector<std::string> names(const std::vector<UserPresetEntry>& entries) {
  std::vector<std::string> out;
  for (const UserPresetEntry& e : entries) out.push_back(e.name);
  return out;
}

// ---- folder -------------------------------------------------------------------------

#ifdef _WIN32
TEST(UserPresetFolder, is_appdata_plus_three_components) {
  presettest::ScopedEnv appdata("APPDATA", "C:\\Users\\someone\\AppData\\Roaming");
  EXPECT_EQ(ResolveUserPresetFolder(),
            fs::path(L"C:\\Users\\someone\\AppData\\Roaming\\OrvenneAudio\\Corvane\\Presets"));
}

TEST(UserPresetFolder, is_empty_without_appdata) {
  presettest::ScopedEnv appdata("APPDATA", std::nullopt);
  EXPECT_TRUE(ResolveUserPresetFolder().empty());
}
#else
// An empty or relative XDG_DATA_HOME is passed over as if unset, and HOME plus .local/share is
// tried next. HOME is not needed when the first variable is usable, and an empty path comes back
// when neither gives a folder.
TEST(UserPresetFolder, follows_xdg_data_home_then_home) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;  // "" for unavailable
  };
  const Case cases[] = {
      {"/data/xdg", "/home/u", "/data/xdg/OrvenneAudio/Corvane/Presets"},
      {std::nullopt, "/home/u", "/home/u/.local/share/OrvenneAudio/Corvane/Presets"},
      {"", "/home/u", "/home/u/.local/share/OrvenneAudio/Corvane/Presets"},
      {"relative/xdg", "/home/u", "/home/u/.local/share/OrvenneAudio/Corvane/Presets"},
      {"/data/xdg", std::nullopt, "/data/xdg/OrvenneAudio/Corvane/Presets"},
      {std::nullopt, std::nullopt, ""},
      {"relative/xdg", std::nullopt, ""},
      {std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    // Both variables are set or unset in each round, so no case depends on the environment the
    // tests were started in.
    presettest::ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    presettest::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(ResolveUserPresetFolder().string(), c.expected)
        << "XDG_DATA_HOME=" << c.xdg.value_or("(unset)") << " HOME=" << c.home.value_or("(unset)");
  }
}
#endif

TEST(UserPresetFolder, unavailable_folder_refuses_listing_and_saving_and_creates_nothing) {
  presettest::ScratchFolder scratch;
  // The working directory belongs to the whole process, so it is remembered here and put back
  // before the test ends.
  const fs::path oldCwd = fs::current_path();
  fs::current_path(scratch.root());  // anything created relative to nowhere would land here
  {
#ifdef _WIN32
    presettest::ScopedEnv appdata("APPDATA", std::nullopt);
#else
    presettest::ScopedEnv xdg("XDG_DATA_HOME", "relative");
    presettest::ScopedEnv home("HOME", std::nullopt);
#endif
    // The empty path goes straight into listing and saving, as a caller that does not check it
    // would do. Both must report it as unavailable rather than treat it as the current directory.
    const fs::path f = ResolveUserPresetFolder();
    EXPECT_TRUE(f.empty());
    std::string error;
    EXPECT_TRUE(ListUserPresets(f, error).empty());
    EXPECT_EQ(error, kUnavailable);
    EXPECT_FALSE(SaveUserPreset(f, "Warm", defaultSnapshot(), error));
    EXPECT_EQ(error, kUnavailable);
  }
  // Moves back out before the scratch folder is inspected; otherwise later tests would run from
  // inside it.
  fs::current_path(oldCwd);
  EXPECT_TRUE(folderContents(scratch.root()).empty());
}

// ---- listing ------------------------------------------------------------------------

TEST_F(UserPresetStore, listing_creates_the_missing_folder_and_finds_nothing) {
  // Listing has a side effect: a missing folder is created with its parents, and that counts as an
  // empty list, not as an error.
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(mError, "");
  EXPECT_TRUE(fs::is_directory(folder()));
}

// The prefix and suffix must match in exact case, and the part between them must pass the name
// rule. "user_.corvane" leaves an empty name and "user_bad..corvane" leaves "bad.", which ends in
// a full stop, so both are dropped. "ends space " stays with its trailing space, since listing
// does not trim.
TEST_F(UserPresetStore, listing_keeps_only_regular_files_named_exactly_like_presets) {
  makeFolder();
  for (const char* f : {"user_Warm.corvane", "user_.hidden.corvane", "user_a.b.corvane",
                        "User_x.corvane", "user_x.CORVANE", "user_.corvane", "user_x.json",
                        "user_x.corvane.bak", "user_x", ".corvane", "xuser_y.corvane",
                        "user_bad..corvane", "user_ends space .corvane"})
    writeBytes(presetPath(f), "{}");
  // The name is valid, so only the check for a regular file can keep this directory out.
  fs::create_directory(presetPath("user_folder.corvane"));
#ifndef _WIN32
  // The link points at a good preset and still must not be listed, so the file type has to be
  // taken from the link itself and not from its target.
  fs::create_symlink(presetPath("user_Warm.corvane"), presetPath("user_link.corvane"));
  writeBytes(presetPath("user_\xFF\xFE.corvane"), "{}");  // not UTF-8: cannot be shown
#endif
  const std::vector<UserPresetEntry> entries = list();
  EXPECT_EQ(mError, "");
  EXPECT_EQ(names(entries),
            (std::vector<std::string>{".hidden", "Warm", "a.b", "ends space "}));
  // Name and path must agree: putting the prefix and suffix back around the listed name gives the
  // entry's path.
  for (const UserPresetEntry& e : entries)
    EXPECT_EQ(e.path, folder() / u8path("user_" + e.name + ".corvane"));
}

#ifdef _WIN32
TEST_F(UserPresetStore, listing_skips_file_names_with_no_utf8_form) {
  makeFolder();
  writeBytes(presetPath("user_Warm.corvane"), "{}");
  const std::wstring lone = (folder() / L"user_\xD800x.corvane").wstring();  // lone surrogate
  HANDLE h = CreateFileW(lone.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  // Some file systems reject such a name outright, and then there is nothing to test.
  if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "file system refuses unpaired surrogates";
  CloseHandle(h);
  EXPECT_EQ(names(list()), std::vector<std::string>{"Warm"});
  EXPECT_EQ(mError, "");
}
#endif

// Order follows unsigned byte values, not a locale: "_" (0x5F) falls between upper and lower case,
// and the accented name, starting with 0xC3, comes after all ASCII. No two names differ by letter
// case alone, so they can all be saved on Windows as well.
TEST_F(UserPresetStore, listing_sorts_names_bytewise) {
  for (const char* n : {"b", "\xC3\xA9t\xC3\xA9", "Ab", "a2", "A", "Abc", "_x", "0"})
    ASSERT_TRUE(save(n)) << n << ": " << mError;
  EXPECT_EQ(names(list()), (std::vector<std::string>{"0", "A", "Ab", "Abc", "_x", "a2", "b",
                                                     "\xC3\xA9t\xC3\xA9"}));
  EXPECT_EQ(mError, "");
}

// With 300 valid files the list is cut to the limit without an error. Which files are kept is not
// pinned down, only that those returned are sorted.
TEST_F(UserPresetStore, listing_stops_silently_at_256_entries) {
  makeFolder();
  for (int i = 0; i < 300; ++i) writeBytes(presetPath("user_p" + std::to_string(i) + ".corvane"), "{}");
  const std::vector<UserPresetEntry> entries = list();
  EXPECT_EQ(mError, "");
  EXPECT_EQ(entries.size(), kMaxUserPresets);
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.name < b.name; }));
}

// Covers two obstacles, a file in place of a parent folder and a file in place of the preset
// folder itself. Both give the access message, not the one for an empty path.
TEST_F(UserPresetStore, listing_and_saving_report_a_folder_that_cannot_be_made) {
  writeBytes(mScratch.root() / "OrvenneAudio", "a file where a folder belongs");
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(mError, kNoAccess);
  EXPECT_FALSE(save("Warm"));
  EXPECT_EQ(mError, kNoAccess);

  // Clears the first obstacle, since the parent folders for the second one could not be created
  // through it.
  fs::remove(mScratch.root() / "OrvenneAudio");
  fs::create_directories(folder().parent_path());
  writeBytes(folder(), "the folder itself is a file");
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(mError, kNoAccess);
  EXPECT_FALSE(save("Warm"));
  EXPECT_EQ(mError, kNoAccess);
}

TEST_F(UserPresetStore, empty_folder_path_is_unavailable) {
  EXPECT_TRUE(ListUserPresets({}, mError).empty());
  EXPECT_EQ(mError, kUnavailable);
  EXPECT_FALSE(SaveUserPreset({}, "Warm", defaultSnapshot(), mError));
  EXPECT_EQ(mError, kUnavailable);
}

// ---- saving -------------------------------------------------------------------------

TEST_F(UserPresetStore, saved_file_text_is_exact) {
  // Works on a copy of the factory values and changes four of them to exercise the number format
  // and the rule that Freeze and Flare are written as 0.0 even when on.
  ParamSnapshot v = kFactoryPresets[0].values;  // Small Room
  v[kFreeze] = 1.0;
  v[kFlare] = 1.0;
  // The sum is not the double nearest to 0.3 and needs 17 digits to read back unchanged, while 2.4
  // below must stay "2.4". Together they demand the shortest text that restores the same double.
  v[kDecay] = 0.1 + 0.2;
  v[kHorizonRatio] = 2.4;
  // Outer spaces, the tab and the newline are trimmed; the space inside the name stays.
  ASSERT_TRUE(save("  W\xC3\xA4rme Nacht \t\n", v)) << mError;
  EXPECT_EQ(mError, "");
  // Also shows that no temporary file is left beside the finished preset.
  EXPECT_EQ(folderContents(folder()),
            std::vector<std::string>{"user_W\xC3\xA4rme Nacht.corvane"});
  // Pins the whole layout: keys in alphabetical order, two-space indents, one number per line,
  // whole numbers with ".0", the version as a plain integer, non-ASCII letters unescaped and a
  // newline at the end.
  const std::string expected =
      "{\n"
      "  \"name\": \"W\xC3\xA4rme Nacht\",\n"
      "  \"parameters\": [\n"
      "    1.0,\n    6.0,\n    18.0,\n    0.30000000000000004,\n    58.0,\n    90.0,\n"
      "    18.0,\n    0.0,\n    40.0,\n    30.0,\n    8.0,\n    85.0,\n"
      "    40.0,\n    0.0,\n    0.0,\n    3.0,\n    0.0,\n    0.0,\n"
      "    250.0,\n    0.0,\n    300.0,\n    1500.0,\n    0.0,\n    2.4\n"
      "  ],\n"
      "  \"product\": \"Corvane\",\n"
      "  \"version\": 1\n"
      "}\n";
  EXPECT_EQ(readBytes(presetPath("user_W\xC3\xA4rme Nacht.corvane")), expected);
}

// The double space inside the name survives, as trimming touches only the ends.
TEST_F(UserPresetStore, saved_preset_loads_back_under_the_trimmed_name_with_freeze_and_flare_off) {
  ParamSnapshot v = kFactoryPresets[18].values;
  v[kFreeze] = 1.0;
  v[kFlare] = 1.0;
  v[kOutput] = -3.5;
  ASSERT_TRUE(save("  Warm  Pad  ", v)) << mError;
  const std::vector<UserPresetEntry> entries = list();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Warm  Pad");
  ASSERT_TRUE(load(entries[0])) << mError;
  EXPECT_EQ(mError, "");
  EXPECT_EQ(mName, "Warm  Pad");
  // The expected values are adjusted only after saving, because the store wrote both switches as
  // off. The comparison that follows is exact, so the number text must restore the same doubles.
  v[kFreeze] = 0.0;
  v[kFlare] = 0.0;
  EXPECT_EQ(mValues, v);
}

TEST_F(UserPresetStore, bad_names_are_refused_before_anything_is_created) {
  // Trimming comes first, so the whitespace-only name counts as empty. The 49 letters are one over
  // the limit. The last literal is split because "\x01b" would be read as a single hex escape.
  for (const std::string& n : {std::string(""), std::string(" \t\r\n "), std::string(49, 'a'),
                               std::string("."), std::string(".."), std::string("Warm."),
                               std::string("a/b"), std::string("..\\x"), std::string("a:b"),
                               std::string("a\x01" "b")}) {
    EXPECT_FALSE(save(n));
    EXPECT_EQ(mError, kBadName) << n;
  }
  // The name is judged before the values and before the folder.
  ParamSnapshot bad = defaultSnapshot();
  bad[kSize] = 101.0;
  // Three things are wrong at once: the name, Size at 101 and the empty folder path. Only the name
  // may be reported, which fixes the order of the checks.
  EXPECT_FALSE(SaveUserPreset({}, "a/b", bad, mError));
  EXPECT_EQ(mError, kBadName);
  EXPECT_FALSE(fs::exists(mScratch.root() / "OrvenneAudio"));
}

TEST_F(UserPresetStore, names_at_the_limits_save_and_list) {
  // The limit works on characters and on bytes. 48 two-byte letters make 96 bytes and pass, while
  // 33 three-byte signs are well under 48 characters but make 99 bytes and are refused.
  std::string twoByte48, threeByte33;
  for (int i = 0; i < 48; ++i) twoByte48 += "\xC3\xA9";
  for (int i = 0; i < 33; ++i) threeByte33 += "\xE2\x82\xAC";
  EXPECT_TRUE(save(std::string(48, 'a'))) << mError;
  EXPECT_TRUE(save(twoByte48)) << mError;
  EXPECT_TRUE(save(".hidden")) << mError;
  EXPECT_TRUE(save("a.b")) << mError;
  EXPECT_FALSE(save(threeByte33));
  EXPECT_EQ(mError, kBadName);
  // "a.b" comes before the run of 48 letters because "." sorts below "a" at the second byte.
  EXPECT_EQ(names(list()), (std::vector<std::string>{".hidden", "a.b", std::string(48, 'a'), twoByte48}));
}

TEST_F(UserPresetStore, invalid_values_are_refused_and_nothing_is_created) {
  struct Case {
    int index;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Mode 1.5 fails for not being a whole number, 3.0 and -1.0 for lying out of range. Freeze and
  // Flare accept only 0 and 1, and infinities and NaN are refused wherever they occur.
  const Case cases[] = {{kMode, 1.5},  {kMode, 3.0},         {kMode, -1.0},
                        {kSize, 101.0}, {kDecay, 0.1},       {kFreeze, 0.5},
                        {kFlare, 2.0},  {kOutput, inf},      {kPreDelay, -inf},
                        {kHorizonRatio, std::nan("")},       {kGravityFreq, 1200.5}};
  for (const Case& c : cases) {
    // Each case starts again from the defaults, so exactly one value can be the cause of the
    // refusal.
    ParamSnapshot v = defaultSnapshot();
    v[c.index] = c.value;
    EXPECT_FALSE(save("Warm", v));
    EXPECT_EQ(mError, kBadValue) << kParamDefs[c.index].name << " = " << c.value;
  }
  EXPECT_FALSE(fs::exists(mScratch.root() / "OrvenneAudio"));
  // Freeze and Flare on are valid settings; they are stored as off.
  ParamSnapshot on = defaultSnapshot();
  on[kFreeze] = 1.0;
  on[kFlare] = 1.0;
  EXPECT_TRUE(save("Warm", on)) << mError;
}

TEST_F(UserPresetStore, badly_formed_utf8_name_is_refused_and_leaves_no_file) {
  // A byte that never occurs in UTF-8, a lead byte without its continuation, and an encoded
  // surrogate. They get a message of their own, distinct from the one for a name that breaks the
  // naming rule.
  for (const char* n : {"W\xFF" "rm", "\xC3", "\xED\xA0\x80x"}) {
    EXPECT_FALSE(save(n));
    EXPECT_EQ(mError, kBadText);
  }
  // Only the absence of files is required here, whereas the tests for bad names and bad values
  // also require that no folder was made.
  EXPECT_TRUE(folderContents(folder()).empty());
}

TEST_F(UserPresetStore, existing_name_is_refused_and_the_first_file_is_kept) {
  ParamSnapshot first = defaultSnapshot();
  // Size 11 here and 22 in the second attempt make the two files differ, so an overwrite would
  // show up in the byte comparison below.
  first[kSize] = 11.0;
  ASSERT_TRUE(save("Warm", first)) << mError;
  const std::string before = readBytes(presetPath("user_Warm.corvane"));
  ParamSnapshot second = defaultSnapshot();
  second[kSize] = 22.0;
  // The name is trimmed before the clash is looked for, so added spaces do not make it a new
  // preset.
  EXPECT_FALSE(save("  Warm ", second));
  EXPECT_EQ(mError, kExists);
#ifdef _WIN32
  // File names ignore letter case here, so another spelling is the same preset.
  EXPECT_FALSE(save("WARM", second));
  EXPECT_EQ(mError, kExists);
#endif
  EXPECT_EQ(readBytes(presetPath("user_Warm.corvane")), before);
  EXPECT_EQ(folderContents(folder()), std::vector<std::string>{"user_Warm.corvane"});
  // The refused attempt must also remove any temporary file it had started.
  EXPECT_EQ(countTemporaryFiles(folder()), 0);
}

// The target name is taken by a directory, not a preset. The user gets the same message as for a
// real clash, and no temporary file stays behind.
TEST_F(UserPresetStore, a_folder_in_the_way_of_the_name_counts_as_an_existing_name) {
  makeFolder();
  fs::create_directory(presetPath("user_Warm.corvane"));
  EXPECT_FALSE(save("Warm"));
  EXPECT_EQ(mError, kExists);
  EXPECT_EQ(countTemporaryFiles(folder()), 0);
}

// The first save relies on the "stale" text the fixture starts with; the string is spoiled again
// before listing and before loading.
TEST_F(UserPresetStore, each_operation_clears_a_stale_error) {
  EXPECT_TRUE(save("Warm")) << mError;
  EXPECT_EQ(mError, "");
  mError = "stale";
  const auto entries = list();
  EXPECT_EQ(mError, "");
  mError = "stale";
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(load(entries[0]));
  EXPECT_EQ(mError, "");
}

// ---- loading ------------------------------------------------------------------------

struct ContentCase {
  // The label is printed when a case fails. The ok flag also fixes the expected message: empty on
  // success, the "not supported" text otherwise.
  const char* why;
  std::string text;
  bool ok;
};

TEST_F(UserPresetStore, loading_accepts_only_supported_content) {
  ParamSnapshot halfMode = defaultSnapshot();
  halfMode[kMode] = 1.5;
  ParamSnapshot bigSize = defaultSnapshot();
  bigSize[kSize] = 100.5;
  // Cases with one bad element cut this text at its first comma and put another first element in
  // front, so the count stays at 24 and only that element can cause the refusal.
  const std::string p24 = numbersArray(24);
  const ContentCase cases[] = {
      {"24 numbers", presetJson(p24), true},
      {"14 numbers", presetJson(numbersArray(14)), true},
      {"13 numbers", presetJson(numbersArray(13)), false},
      {"25 numbers", presetJson(numbersArray(25)), false},
      {"empty array", presetJson("[]"), false},
      {"integers", presetJson("[0, 20, 50, 2, 50, 100, 30, 0, 40, 30, 0, 50, 40, 1]"), true},
      {"true element", presetJson("[true" + p24.substr(p24.find(','))), false},
      {"null element", presetJson("[null" + p24.substr(p24.find(','))), false},
      {"string element", presetJson("[\"1\"" + p24.substr(p24.find(','))), false},
      {"array element", presetJson("[[1]" + p24.substr(p24.find(','))), false},
      {"Mode 1.5", presetJson(numbersArray(24, halfMode)), false},
      {"Size above 100", presetJson(numbersArray(24, bigSize)), false},
      {"huge number", presetJson("[1e400" + p24.substr(p24.find(','))), false},
      {"parameters object", presetJson("{\"0\": 1}"), false},
      {"version 1.0", presetJson(p24, "\"Warm\"", "\"Corvane\"", "1.0"), true},
      {"version 2", presetJson(p24, "\"Warm\"", "\"Corvane\"", "2"), false},
      {"version \"1\"", presetJson(p24, "\"Warm\"", "\"Corvane\"", "\"1\""), false},
      {"version 1.0000001", presetJson(p24, "\"Warm\"", "\"Corvane\"", "1.0000001"), false},
      {"product lower case", presetJson(p24, "\"Warm\"", "\"corvane\""), false},
      {"product missing",
       "{\"name\": \"Warm\", \"parameters\": " + p24 + ", \"version\": 1}", false},
      {"version missing",
       "{\"name\": \"Warm\", \"parameters\": " + p24 + ", \"product\": \"Corvane\"}", false},
      {"parameters missing", "{\"name\": \"Warm\", \"product\": \"Corvane\", \"version\": 1}", false},
      {"name missing",
       "{\"parameters\": " + p24 + ", \"product\": \"Corvane\", \"version\": 1}", false},
      {"name a number", presetJson(p24, "5"), false},
      {"name breaks the rule", presetJson(p24, "\"a/b\""), false},
      {"name empty", presetJson(p24, "\"\""), false},
      {"name with a trailing full stop", presetJson(p24, "\"Warm.\""), false},
      {"name with spaces is not trimmed on reading", presetJson(p24, "\" Warm \""), true},
      {"extra keys ignored",
       "{\"author\": \"me\", \"name\": \"Warm\", \"parameters\": " + p24 +
           ", \"product\": \"Corvane\", \"version\": 1, \"zzz\": [null]}",
       true},
      {"leading byte-order mark", "\xEF\xBB\xBF" + presetJson(p24), true},
      {"comment", "/* c */" + presetJson(p24), false},
      {"trailing comma", presetJson(p24).insert(presetJson(p24).size() - 1, ","), false},
      {"top-level array", "[" + presetJson(p24) + "]", false},
      {"not JSON at all", "Corvane", false},
  };
  for (const ContentCase& c : cases) {
    // The same file is rewritten for each case, so path and file name stay valid and only the
    // content differs.
    const UserPresetEntry e = putFile("user_case.corvane", c.text);
    EXPECT_EQ(load(e), c.ok) << c.why;
    EXPECT_EQ(mError, c.ok ? "" : kUnsupported) << c.why;
  }
}

// A 14-element array is accepted and fills the first 14 parameters in order. Those are set to
// their maximum here, so stored values and defaults can be told apart wherever the two differ.
TEST_F(UserPresetStore, short_parameter_array_leaves_the_rest_at_defaults) {
  ParamSnapshot v = defaultSnapshot();
  for (int i = 0; i < 14; ++i) v[i] = kParamDefs[i].max;
  ASSERT_TRUE(load(putFile("user_short.corvane", presetJson(numbersArray(14, v))))) << mError;
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(mValues[i], i < 14 ? kParamDefs[i].max : kParamDefs[i].defaultValue)
        << kParamDefs[i].name;
}

// Switching these two off happens only when saving. The raw file bypasses that step, and loading
// must not repeat it.
TEST_F(UserPresetStore, freeze_and_flare_are_taken_as_stored) {
  ParamSnapshot v = defaultSnapshot();
  v[kFreeze] = 1.0;
  v[kFlare] = 1.0;
  ASSERT_TRUE(load(putFile("user_on.corvane", presetJson(numbersArray(24, v))))) << mError;
  EXPECT_EQ(mValues[kFreeze], 1.0);
  EXPECT_EQ(mValues[kFlare], 1.0);
}

// A listing takes the name from the file name without relying on the content, but a load returns
// the name inside the file. After a rename the two differ.
TEST_F(UserPresetStore, stored_name_wins_over_the_file_name) {
  ASSERT_TRUE(save("Warm")) << mError;
  fs::rename(presetPath("user_Warm.corvane"), presetPath("user_Renamed.corvane"));
  const auto entries = list();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Renamed");
  ASSERT_TRUE(load(entries[0])) << mError;
  EXPECT_EQ(mName, "Warm");
}

TEST_F(UserPresetStore, file_size_limits_are_empty_and_64_kib) {
  const std::string body = presetJson(numbersArray(24));
  // Pads with spaces, which JSON allows after the value, so the content stays valid and only the
  // size decides.
  const std::string exact = body + std::string(kMaxPresetFileBytes - body.size(), ' ');
  ASSERT_EQ(exact.size(), 65536u);
  EXPECT_TRUE(load(putFile("user_exact.corvane", exact))) << mError;

  // One more space gives 65537 bytes. The message is about size, not content, although the JSON
  // would still parse.
  EXPECT_FALSE(load(putFile("user_over.corvane", exact + " ")));
  EXPECT_EQ(mError, kBadSize);
  EXPECT_FALSE(load(putFile("user_empty.corvane", "")));
  EXPECT_EQ(mError, kBadSize);
  // A missing file and a directory give the same message as a file of the wrong size.
  EXPECT_FALSE(load({"gone", presetPath("user_gone.corvane")}));
  EXPECT_EQ(mError, kBadSize);
  fs::create_directory(presetPath("user_dir.corvane"));
  EXPECT_FALSE(load({"dir", presetPath("user_dir.corvane")}));
  EXPECT_EQ(mError, kBadSize);
}

TEST_F(UserPresetStore, entries_outside_the_folder_are_refused_unread) {
  ASSERT_TRUE(save("Warm")) << mError;
  // The copies hold a complete, loadable preset, so a refusal below can come only from where the
  // file lies or what it is called.
  const std::string good = readBytes(presetPath("user_Warm.corvane"));
  fs::create_directories(folder() / "sub");
  writeBytes(folder() / "sub" / "user_Warm.corvane", good);
  writeBytes(folder().parent_path() / "user_Warm.corvane", good);
  writeBytes(presetPath("user_Warm.json"), good);

  // The location is judged by the path as written. The entries with "." or ".." that lead back to
  // the real preset are refused too, as are a wrong extension, the folder itself and a bare file
  // name.
  const fs::path outside[] = {
      folder() / "sub" / "user_Warm.corvane",
      folder().parent_path() / "user_Warm.corvane",
      folder() / ".." / "Presets" / "user_Warm.corvane",
      folder() / "." / "user_Warm.corvane",
      folder() / "sub" / ".." / "user_Warm.corvane",
      presetPath("user_Warm.json"),
      folder() / "user_Warm",
      folder(),
      folder() / "",
      fs::path("user_Warm.corvane"),
      fs::path(),
  };
  for (const fs::path& p : outside) {
    EXPECT_FALSE(load({"Warm", p})) << p;
    EXPECT_EQ(mError, kBadLocation) << p;
  }
  // No folder at all: nothing can lie in it.
  EXPECT_FALSE(LoadUserPreset({}, {"Warm", "user_Warm.corvane"}, mValues, mName, mError));
  EXPECT_EQ(mError, kBadLocation);
}

TEST_F(UserPresetStore, folder_given_with_a_trailing_separator_still_loads_its_entries) {
  ASSERT_TRUE(save("Warm")) << mError;
  // Appending an empty component adds a trailing separator. Entries listed under one spelling of
  // the folder must load under the other, in both directions.
  const fs::path slashed = folder() / "";
  const auto entries = ListUserPresets(slashed, mError);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(LoadUserPreset(slashed, entries[0], mValues, mName, mError)) << mError;
  EXPECT_TRUE(LoadUserPreset(folder(), entries[0], mValues, mName, mError)) << mError;
  EXPECT_TRUE(LoadUserPreset(slashed, {"Warm", presetPath("user_Warm.corvane")}, mValues, mName,
                             mError))
      << mError;
}

#ifdef _WIN32
TEST_F(UserPresetStore, either_separator_names_the_same_folder) {
  ASSERT_TRUE(save("Warm")) << mError;
  std::wstring forward = presetPath("user_Warm.corvane").wstring();
  // Windows treats "/" and "\" alike, so a path with forward slashes has to count as lying in the
  // folder.
  std::replace(forward.begin(), forward.end(), L'\\', L'/');
  EXPECT_TRUE(load({"Warm", fs::path(forward)})) << mError;
}
#endif

}  // namespace
