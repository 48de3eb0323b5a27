// The editor host's script: every command with its arguments, quoting, comments, and a
// clear line-numbered error for anything malformed.
#include <gtest/gtest.h>

#include "tools/host/editor/Script.h"

namespace {

using host::editor::Command;
using host::editor::Op;
using host::editor::parseScript;

TEST(EditorScript, every_command_parses_with_its_arguments) {
  const std::string text =
      "# a comment\n"
      "click 10 20\n"
      "rclick 1.5 2.5\n"
      "dblclick 991 541\n"
      "drag 450 320 450 250\n"
      "drag 450 320 450 250 shift\n"
      "\n"
      "wheel 565 320 -3\n"
      "type Small Room copy\n"
      "key Enter\n"
      "wait 100\n"
      "shot drawer-open\n"
      "expect-size 1500 1140\n"
      "expect-param Mode Eclipse\n"
      "expect-param \"Pre-Delay\" 20\n"
      "expect-param Ozari Wind !0\n"
      "expect-gesture Decay\n"
      "expect-key-to-host Tab\n"
      "measure 10000\n"
      "expect-idle 1000\n"
      "scale 1.5\n"
      "close\n"
      "reopen\r\n"
      "hover 600 150\n";
  std::vector<Command> cmds;
  std::string error;
  ASSERT_TRUE(parseScript(text, cmds, error)) << error;
  // 24 lines less the comment and the blank one leave 22 commands.
  ASSERT_EQ(cmds.size(), 22u);
  EXPECT_EQ(cmds[0].op, Op::Click);
  EXPECT_EQ(cmds[0].line, 2);
  EXPECT_EQ(cmds[0].num, (std::vector<double>{10, 20}));
  EXPECT_EQ(cmds[1].num, (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(cmds[3].op, Op::Drag);
  EXPECT_FALSE(cmds[3].shift);
  // The trailing word sets a flag and stays out of num, which still holds the four coordinates.
  EXPECT_TRUE(cmds[4].shift);
  EXPECT_EQ(cmds[4].num, (std::vector<double>{450, 320, 450, 250}));
  // The wheel is the sixth command but stands on the eighth line: skipped comment and blank lines
  // still count.
  EXPECT_EQ(cmds[5].line, 8);
  EXPECT_EQ(cmds[5].num[2], -3);
  EXPECT_EQ(cmds[6].text, "Small Room copy");  // the rest of the line, spaces kept
  EXPECT_EQ(cmds[7].text, "Enter");
  EXPECT_EQ(cmds[9].text, "drawer-open");
  EXPECT_EQ(cmds[11].text, "Mode");
  EXPECT_EQ(cmds[11].value, "Eclipse");
  // The quotes are stripped from the name, and the hyphen inside it does not split it.
  EXPECT_EQ(cmds[12].text, "Pre-Delay");
  EXPECT_EQ(cmds[13].text, "Ozari Wind");  // unquoted: the last word is the value
  EXPECT_EQ(cmds[13].value, "!0");
  EXPECT_EQ(cmds[16].op, Op::Measure);
  EXPECT_EQ(cmds[17].op, Op::ExpectIdle);
  EXPECT_EQ(cmds[18].num[0], 1.5);
  // This line ends in CR LF, so a carriage return kept as part of the word would make the command
  // unknown.
  EXPECT_EQ(cmds[20].op, Op::Reopen);
  EXPECT_EQ(cmds[21].op, Op::Hover);
  EXPECT_EQ(cmds[21].num, (std::vector<double>{600, 150}));
}

// Error texts are compared whole, so rewording a message in the parser means changing this table
// too.
TEST(EditorScript, malformed_lines_are_refused_with_their_line_number) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"klick 1 2", "unknown command 'klick'"},
      {"click 1", "click needs 2 numbers"},
      {"click 1 2 3", "click needs 2 numbers"},
      {"click one 2", "'one' is not a number"},
      {"click nan 2", "'nan' is not a number"},
      {"drag 1 2 3 4 ctrl", "drag needs 4 numbers"},
      {"wheel 1 2 0.5", "wheel steps must be whole"},
      {"wait -5", "a negative time"},
      {"expect-size 0 550", "a size must be positive"},
      {"scale 0", "a scale must be positive"},
      {"key Space", "unknown key 'Space' (Enter, Escape or Tab)"},
      {"expect-key-to-host", "expect-key-to-host needs one word"},
      {"type", "type needs text"},
      {"shot ../x", "a shot name is a file name, not a path"},
      {"expect-param Mode", "expect-param needs a name and a value"},
      {"expect-param \"Mode 1", "unterminated quote"},
      {"close now", "close needs 0 numbers"},
  };
  for (const auto& c : cases) {
    std::vector<Command> cmds;
    std::string error;
    EXPECT_FALSE(parseScript(std::string("wait 1\n") + c.line + "\n", cmds, error)) << c.line;
    EXPECT_EQ(error, std::string("line 2: ") + c.error) << c.line;
  }
}

}  // namespace
