// corvane-snapshot: its command line and the PNG it writes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ControlTags.h"
#include "tools/snapshot/Snapshot.h"
#include "tools/snapshot/SnapshotOptions.h"
#include "ui/OzariPresets.h"

namespace {

TEST(SnapshotOptions, accepted_forms) {
  SnapshotOptions o;
  std::string error;
  // The call mixes both spellings, a value as the next argument and one joined by an equals sign.
  // It also covers a choice given by name and spaces around the numbers of a point.
  ASSERT_TRUE(parseSnapshotArgs({"out.png", "--scale", "1.5", "--set", "mode=eclipse", "--set",
                                 "Pre-Delay=12.5", "--drawer=open", "--hover", "100,200.5",
                                 "--press", " 30 , 40 "},
                                o, error))
      << error;
  EXPECT_EQ(o.outputPath, "out.png");
  EXPECT_FLOAT_EQ(o.scale, 1.5f);
  // A choice is stored as its index, and eclipse is index 2.
  EXPECT_EQ(o.values[kMode], 2.0);
  EXPECT_EQ(o.values[kPreDelay], 12.5);
  EXPECT_EQ(o.values[kDecay], kParamDefs[kDecay].defaultValue);
  EXPECT_TRUE(o.drawerOpen);
  EXPECT_TRUE(o.hover.given);
  EXPECT_FLOAT_EQ(o.hover.y, 200.5f);
  EXPECT_TRUE(o.press.given);
  EXPECT_FLOAT_EQ(o.press.x, 30.f);

  // The same options object is used again on purpose: the scale of 1.5, the open drawer and both
  // points from the first call must be gone after the second.
  ASSERT_TRUE(parseSnapshotArgs({"a.png"}, o, error));
  EXPECT_EQ(o.presets, SnapshotOptions::PresetPanel::Closed);
  EXPECT_FLOAT_EQ(o.scale, 1.f);
  EXPECT_FALSE(o.drawerOpen);
  EXPECT_FALSE(o.hover.given || o.press.given);

  // Out-of-range values are clamped like the parameter and noted.
  ASSERT_TRUE(parseSnapshotArgs({"a.png", "--set", "mix=150"}, o, error));
  // 150 is above the range of Mix, so 100 is stored and parsing still succeeds. The single note
  // shows that notes do not pile up from earlier calls.
  EXPECT_EQ(o.values[kMix], 100.0);
  EXPECT_EQ(o.notes.size(), 1u);
  // 0.75 and 2 are the ends of the accepted range and belong to it.
  for (const char* s : {"0.75", "2", "2.0", "1"}) {
    EXPECT_TRUE(parseSnapshotArgs({"a.png", "--scale", s}, o, error)) << s << ": " << error;
  }
}

TEST(SnapshotOptions, preset_panel_opens_on_the_tab_asked_for) {
  struct Case {
    const char* tab;
    SnapshotOptions::PresetPanel expected;
    bool factory;
  };
  for (const Case& c : {Case{"factory", SnapshotOptions::PresetPanel::Factory, true},
                        Case{"user", SnapshotOptions::PresetPanel::User, false}}) {
    SnapshotOptions o;
    std::string error;
    ASSERT_TRUE(parseSnapshotArgs({"a.png", "--presets", c.tab}, o, error)) << error;
    EXPECT_EQ(o.presets, c.expected);
    // The parsed option is carried on into a real editor, so a tab that parses correctly but opens
    // the wrong page fails here.
    SnapshotEditor e = MakeSnapshotEditor(o);
    auto* presets =
        dynamic_cast<ozariui::OzariPresets*>(e.graphics->GetControlWithTag(kCtrlTagPresets));
    ASSERT_NE(presets, nullptr);
    EXPECT_TRUE(presets->IsOpen());
    EXPECT_EQ(presets->IsFactoryTab(), c.factory);
    e.plug->SetUI(nullptr);
  }
}

TEST(SnapshotOptions, bad_input_is_named_in_one_sentence) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Just the start of the message is compared, so the list of valid names may grow after its first
  // entry. 0.74 and 2.01 lie just outside the scale range. The nan case matters because NaN
  // compares false with both limits, so a test for too small or too large would let it through.
  const Case cases[] = {
      {{"a.png", "--scale", "0.74"}, "--scale takes a draw scale from 0.75 to 2.0, not '0.74'."},
      {{"a.png", "--scale", "2.01"}, "--scale takes a draw scale from 0.75 to 2.0, not '2.01'."},
      {{"a.png", "--scale", "big"}, "--scale takes a draw scale from 0.75 to 2.0, not 'big'."},
      {{"a.png", "--scale", "nan"}, "--scale takes a draw scale from 0.75 to 2.0, not 'nan'."},
      {{"a.png", "--set", "bogus=1"}, "--set bogus=1: unknown parameter 'bogus'. Valid names: Mode"},
      {{"a.png", "--set", "decay=long"}, "--set decay=long: 'long' is not a number for Decay"},
      {{"a.png", "--drawer", "half"}, "--drawer takes open or closed, not 'half'."},
      {{"a.png", "--presets", "open"}, "--presets takes factory or user, not 'open'."},
      {{"a.png", "--hover", "10"}, "--hover takes X,Y in layout units, not '10'."},
      {{"a.png", "--press", "1,b"}, "--press takes X,Y in layout units, not '1,b'."},
      {{"a.png", "--scale", "1", "--scale", "2"}, "--scale is given more than once."},
      {{"a.png", "--scale"}, "--scale needs a value."},
      {{"a.png", "--zoom", "2"}, "unknown option '--zoom'."},
      {{}, "give OUTPUT.png."},
      {{"a.png", "b.png"}, "too many file names: 'b.png'."},
  };
  for (const Case& c : cases) {
    // Options and message are new for each case, so text left from the case before cannot satisfy
    // the comparison.
    SnapshotOptions o;
    std::string error;
    EXPECT_FALSE(parseSnapshotArgs(c.args, o, error)) << c.message;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

// Width and height from a PNG's header.
bool pngSize(const std::string& path, int& w, int& h) {
  std::ifstream f(path, std::ios::binary);
  unsigned char b[24] = {};
  // The first 24 bytes reach to the end of the height field. A shorter or unreadable file returns
  // false and leaves w and h as they were.
  if (!f.read(reinterpret_cast<char*>(b), sizeof b)) return false;
  if (b[0] != 0x89 || b[1] != 'P' || b[12] != 'I' || b[13] != 'H') return false;
  // Both sizes are stored with the highest byte first. A width of 1000 arrives as 00 00 03 E8,
  // which gives 3 * 256 + 232.
  w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
  h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
  return true;
}

// Gives each test its own temporary folder and runs the tool inside the test process, with its two
// output streams caught as strings.
class SnapshotTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/corvane-snapshot-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  int run(const std::vector<std::string>& args) {
    // Both streams are emptied first, so after a call they hold the text of that run alone.
    out.str("");
    err.str("");
    return runSnapshotTool(args, out, err);
  }
  std::string dir;
  std::ostringstream out, err;
};

TEST_F(SnapshotTool, writes_the_editor_size_times_the_scale) {
  struct Case {
    const char* scale;
    const char* drawer;
    int w, h;
  };
  // The size is the layout size times the scale: the open drawer at 1.5 gives 1000 * 1.5 = 1500 by
  // 760 * 1.5 = 1140.
  const Case cases[] = {{"1", "closed", 1000, 550},
                        {"2", "closed", 2000, 1100},
                        {"1.5", "open", 1500, 1140},
                        {"0.75", "open", 750, 570},
                        {"0.75", "closed", 750, 413}};  // 412.5 rounds to the nearer pixel
  for (const Case& c : cases) {
    // The cases share one file name, so each run also has to replace the picture of the run
    // before, or the old size would be read back.
    const std::string path = dir + "/s.png";
    ASSERT_EQ(run({path, "--scale", c.scale, "--drawer", c.drawer, "--set", "mode=cloudy",
                   "--hover", "450,320"}),
              kSnapshotOk)
        << err.str();
    int w = 0, h = 0;
    ASSERT_TRUE(pngSize(path, w, h));
    EXPECT_EQ(w, c.w) << c.scale;
    EXPECT_EQ(h, c.h) << c.scale;
  }
  // The text comes from the last case, since run() clears the streams before each call.
  EXPECT_NE(out.str().find("750 x 413 pixels"), std::string::npos) << out.str();
}

TEST_F(SnapshotTool, failures_exit_non_zero_with_a_message) {
  // A command line that cannot be accepted gives kSnapshotUsage, while a valid one whose picture
  // cannot be written gives kSnapshotFailed.
  EXPECT_EQ(run({dir + "/a.png", "--set", "bogus=1"}), kSnapshotUsage);
  EXPECT_NE(err.str().find("corvane-snapshot: --set bogus=1: unknown parameter 'bogus'"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(run({dir + "/a.png", "--scale", "3"}), kSnapshotUsage);
  EXPECT_NE(err.str().find("from 0.75 to 2.0"), std::string::npos) << err.str();
  // The folder does not exist, so the options parse and the failure comes from writing the file.
  // The message has to name the path as it was given.
  EXPECT_EQ(run({dir + "/missing/folder/a.png"}), kSnapshotFailed);
  EXPECT_NE(err.str().find("cannot write OUTPUT '" + dir + "/missing/folder/a.png'"),
            std::string::npos)
      << err.str();
  // Help counts as success although no file name is given, and its text goes to the normal output
  // stream.
  EXPECT_EQ(run({"--help"}), kSnapshotOk);
  EXPECT_NE(out.str().find("Usage: corvane-snapshot OUTPUT.png"), std::string::npos);
  EXPECT_NE(out.str().find("--press X,Y"), std::string::npos);
}

}  // namespace
