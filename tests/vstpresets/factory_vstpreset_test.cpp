// The factory sounds as the hosts' preset menus load them: the shipped files, read the way a
// host reads them and applied through the component and the controller.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "core/Corvane.h"
#include "core/FactoryInfo.h"
#include "framework/vst3/Vst3PresetFile.h"
#include "presets/FactoryPresets.h"
#include "tools/vstpresets/FactoryVstPresets.h"
#include "vst3/host_fakes.h"

namespace {

using namespace vst3test;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector rather than an error, so the comparison of
// contents is what reports it. Binary mode and the stream buffer iterators keep every byte, line
// ends and spaces included.
std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path shippedFolder() {
  return fs::path(CORVANE_VST3_PRESET_ROOT) / corvane::vstPresetFolder();
}

// What a host does with a file from its menu: check it, then 'Comp' to the component's
// setState and, from the start again, to the controller's setComponentState.
tresult loadLikeAHost(Instance& p, const std::vector<uint8_t>& file) {
  std::vector<PresetChunk> chunks;
  std::string error;
  // A file that fails here never reaches the plug-in, so its state cannot change. The class id
  // ties the file to this plug-in.
  if (!readPresetFile(file.data(), file.size(), corvane::kClassIdText, chunks, error))
    return kResultFalse;
  const PresetChunk* comp = findPresetChunk(chunks, "Comp");
  if (!comp) return kResultFalse;
  // Two streams, because reading moves a stream's position and the second reader would otherwise
  // start at the end.
  MemoryStream forComponent(comp->data), forController(comp->data);
  const tresult r = p.component->setState(&forComponent);
  // The controller gets the state only once the component has accepted it.
  if (r != kResultOk) return r;
  return p.controller->setComponentState(&forController);
}

// An unchecked downcast, valid only because the factory makes nothing but Corvane plug-ins. The
// reference must not outlive the Instance.
Corvane& corvaneOf(Instance& p) { return static_cast<Corvane&>(p.object().plug()); }

TEST(FactoryVstPresets, the_folder_holds_one_file_per_sound_named_after_it) {
  EXPECT_EQ(corvane::vstPresetFolder(), "Orvenne Audio/Corvane");
  // Comparing whole sets catches a missing file and a leftover one alike.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(shippedFolder()))
    names.insert(entry.path().filename().string());
  std::set<std::string> expected;
  for (const FactoryPreset& preset : kFactoryPresets)
    expected.insert(std::string(preset.name) + ".vstpreset");
  EXPECT_EQ(names, expected);
}

TEST(FactoryVstPresets, each_file_restores_exactly_the_sound_and_shows_its_name) {
  for (const FactoryPreset& preset : kFactoryPresets) {
    SCOPED_TRACE(preset.name);
    const std::vector<uint8_t> file =
        readFile(shippedFolder() / corvane::vstPresetFileName(preset));
    EXPECT_EQ(file, corvane::factoryVstPreset(preset)) << "the shipped file is out of date";

    std::vector<PresetChunk> chunks;
    std::string error;
    ASSERT_TRUE(readPresetFile(file.data(), file.size(), corvane::kClassIdText, chunks, error))
        << error;
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].id, "Comp");
    // 24 parameters as 8-byte doubles take 192 bytes, and four more bytes follow them.
    EXPECT_EQ(chunks[0].data.size(), 196u);

    Instance p;
    // Moves Mix and bypass away from a new instance's values, so a load that left either of them
    // alone would be noticed.
    p.setPlain(kMix, 77.0);
    p.object().plug().SetBypassed(true);
    ASSERT_EQ(loadLikeAHost(p, file), kResultOk);
    const ParamSnapshot now = corvaneOf(p).GetSnapshot();
    // Exact comparison on purpose: the plain values are stored as doubles and must come back
    // without any rounding.
    for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(now[i], preset.values[i]) << kParamDefs[i].name;
    EXPECT_FALSE(p.object().plug().GetBypassed());
    EXPECT_EQ(corvaneOf(p).GetSoundName(), preset.name);
  }
}

TEST(FactoryVstPresets, a_state_that_matches_no_sound_is_a_custom_sound) {
  Instance p;
  std::vector<uint8_t> file = corvane::factoryVstPreset(kFactoryPresets[5]);
  ASSERT_EQ(loadLikeAHost(p, file), kResultOk);
  ASSERT_EQ(corvaneOf(p).GetSoundName(), kFactoryPresets[5].name);
  // The same file with one value moved: Decay (the fourth double of the state) a little longer.
  double decay = 0;
  // The state is the only chunk and starts right after the header, so Decay lies 8 * 3 = 24 bytes
  // into it. The copy avoids reading a double at an unaligned address.
  std::memcpy(&decay, file.data() + kPresetHeaderBytes + 8 * kDecay, 8);
  decay += 0.25;
  std::memcpy(file.data() + kPresetHeaderBytes + 8 * kDecay, &decay, 8);
  ASSERT_EQ(loadLikeAHost(p, file), kResultOk);
  EXPECT_EQ(corvaneOf(p).GetSnapshot()[kDecay], decay);
  EXPECT_EQ(corvaneOf(p).GetSoundName(), Corvane::kCustomSoundName);
}

TEST(FactoryVstPresets, a_damaged_file_or_one_for_another_plugin_changes_nothing) {
  const std::vector<uint8_t> good = corvane::factoryVstPreset(kFactoryPresets[0]);
  // The list closes the file: a 4-byte id and a 4-byte count, then per chunk a 4-byte id, an
  // 8-byte offset and an 8-byte size. The count is thus at listAt + 4, the offset at listAt + 12
  // and the size at listAt + 20.
  const size_t listAt = good.size() - (8 + 20);  // one entry in the chunk list
  // Overwrites bytes in a copy of the good file; the length stays the same, so each case differs
  // only in the field it names.
  auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> f = good;
    std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<long>(at));
    return f;
  };
  // Numbers are little-endian, so one byte is enough to break a field: the size 196 becomes 255
  // with 0xFF and reaches 59 bytes into the list. Seven bytes are too few for even one double.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"cut before the chunk list",
       std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(listAt))},
      {"not a preset", with(0, {'R', 'I', 'F', 'F'})},
      {"another class", with(8, {'0', '0', '0', '0'})},
      {"chunk list offset past the end", with(40, {0xFF, 0xFF, 0, 0})},
      {"chunk list damaged", with(listAt, {'X'})},
      {"a chunk that runs into the list", with(listAt + 8 + 12, {0xFF})},
      {"a chunk that starts in the header", with(listAt + 8 + 4, {4})},
      {"more chunks than the list holds", with(listAt + 4, {9})},
      {"an empty state", with(listAt + 8 + 12, {0})},
      {"a state of seven bytes", with(listAt + 8 + 12, {7})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instance p;
    // Neither value is a default, so a failed load that reset the plug-in would show as well as
    // one that applied part of the file.
    p.setPlain(kDecay, 5.0);
    p.setPlain(kMode, 2.0);
    const std::vector<uint8_t> before = p.state();
    // Not tied to one code, since the refusal may come from the file reader or from setState.
    EXPECT_NE(loadLikeAHost(p, c.file), kResultOk);
    EXPECT_EQ(p.state(), before);
  }
}

TEST(VstPresetFile, writes_and_reads_back_every_chunk_in_order) {
  // The empty chunk in the middle checks that a size of zero keeps its place in the list.
  const std::vector<PresetChunk> chunks = {
      {"Comp", {1, 2, 3}}, {"Cont", {}}, {"Info", {'<', '?', 'x'}}};
  const std::vector<uint8_t> file = writePresetFile(corvane::kClassIdText, chunks);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VST3");
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 40), corvane::kClassIdText);
  std::vector<PresetChunk> back;
  std::string error;
  std::string lower = corvane::kClassIdText;
  // The reader has to match the class id whatever the case of its letters. The cast is needed
  // because tolower is undefined for negative char values.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  ASSERT_TRUE(readPresetFile(file.data(), file.size(), lower, back, error)) << error;
  ASSERT_EQ(back.size(), chunks.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(back[i].id, chunks[i].id);
    EXPECT_EQ(back[i].data, chunks[i].data);
  }
  // The result points into the vector that was passed in, so it is valid only while that vector
  // stays unchanged; an id that is not there gives null.
  EXPECT_EQ(findPresetChunk(back, "Cont"), &back[1]);
  EXPECT_EQ(findPresetChunk(back, "Prog"), nullptr);
  // What the writer refuses.
  EXPECT_TRUE(writePresetFile("F2AEE70D", chunks).empty());
  // Chunk ids are exactly four characters and "Comps" has five. A refusal is reported as an empty
  // vector, which no real file can be.
  EXPECT_TRUE(writePresetFile(corvane::kClassIdText, {{"Comps", {}}}).empty());
}

}  // namespace
