// The editor's record in the host's project: what it holds, and that anything but a whole
// record of the known version is refused so the caller falls back to its defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/plug/EditorState.h"

namespace {

// Copies the record out of the chunk so that tests can overwrite or extend it freely.
std::vector<uint8_t> bytesOf(const EditorState& s) {
  IByteChunk c;
  WriteEditorState(s, c);
  return std::vector<uint8_t>(c.GetData(), c.GetData() + c.Size());
}

// Lowest byte first, matching the record: 1000 becomes E8 03 00 00. The caller keeps offset + 4
// within the buffer.
void putWord(std::vector<uint8_t>& b, int offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Copies the bits of the float; a plain conversion would turn 1.5 into 1.
uint32_t floatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

const EditorState kOpenDrawerAt15{1000, 760, 1.5f, 3u};

// The words lie at 0 tag, 4 version, 8 width, 12 height, 16 scale and 20 flags-like last field,
// here 3. The offsets in the refusal table below depend on this layout.
TEST(EditorState, the_record_is_24_little_endian_bytes_behind_a_tag_and_a_version) {
  const auto b = bytesOf(kOpenDrawerAt15);
  ASSERT_EQ(b.size(), size_t(kEditorStateBytes));
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8),
            (std::vector<uint8_t>{'C', 'V', 'E', 'D', 1, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 16),
            (std::vector<uint8_t>{0xE8, 0x03, 0, 0, 0xF8, 0x02, 0, 0}));  // 1000, 760
  EXPECT_EQ(b[20], 3);

  EditorState back;
  ASSERT_TRUE(ReadEditorState(b.data(), static_cast<int>(b.size()), back));
  EXPECT_EQ(back, kOpenDrawerAt15);
}

// The length passed in is a minimum, not an exact match, so a record can be followed by other
// data.
TEST(EditorState, bytes_after_a_whole_record_are_left_alone) {
  auto b = bytesOf(kOpenDrawerAt15);
  b.insert(b.end(), {9, 9, 9, 9});
  EditorState back;
  ASSERT_TRUE(ReadEditorState(b.data(), static_cast<int>(b.size()), back));
  EXPECT_EQ(back, kOpenDrawerAt15);
}

TEST(EditorState, an_unset_size_is_a_valid_record) {
  const EditorState unset{0, 0, 1.f, 2u};
  const auto b = bytesOf(unset);
  // Starts with other values in all four fields, so each one has to be overwritten by the read.
  EditorState back{5, 5, 2.f, 0u};
  ASSERT_TRUE(ReadEditorState(b.data(), static_cast<int>(b.size()), back));
  EXPECT_EQ(back, unset);
}

TEST(EditorState, anything_but_a_sane_whole_record_is_refused_and_leaves_the_output_alone) {
  struct Case {
    const char* what;
    int length;       // bytes handed over (-1: all)
    int offset;       // word to overwrite (-1: none)
    uint32_t word;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each row spoils one thing in an otherwise valid record, either its length or a single word, so
  // the refusal can only come from that. Zero for both sizes is accepted above, but zero for the
  // height alone is not.
  const Case cases[] = {
      {"empty", 0, -1, 0},
      {"one byte short", kEditorStateBytes - 1, -1, 0},
      {"only the tag", 4, -1, 0},
      {"another tag", -1, 0, 0x31534650u},
      {"a later version", -1, 4, 2},
      {"version 0", -1, 4, 0},
      {"a negative width", -1, 8, static_cast<uint32_t>(-1000)},
      {"a width without a height", -1, 12, 0},
      {"an absurd height", -1, 12, 1u << 20},
      {"a scale of 0", -1, 16, floatWord(0.f)},
      {"a negative scale", -1, 16, floatWord(-1.5f)},
      {"a NaN scale", -1, 16, floatWord(nan)},
      {"an infinite scale", -1, 16, floatWord(std::numeric_limits<float>::infinity())},
      {"an absurd scale", -1, 16, floatWord(1000.f)},
  };
  for (const Case& c : cases) {
    auto b = bytesOf(kOpenDrawerAt15);
    if (c.offset >= 0) putWord(b, c.offset, c.word);
    const int n = c.length < 0 ? static_cast<int>(b.size()) : c.length;
    // Differs from the record in every field, so even a partial write before the refusal would
    // show.
    const EditorState before{7, 8, 0.75f, 1u};
    EditorState out = before;
    EXPECT_FALSE(ReadEditorState(b.data(), n, out)) << c.what;
    EXPECT_EQ(out, before) << c.what;
  }
  EditorState out;
  // The length claims a whole record, so only the pointer check can refuse this one.
  EXPECT_FALSE(ReadEditorState(nullptr, kEditorStateBytes, out));
}

}  // namespace
