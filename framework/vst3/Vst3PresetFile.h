#pragma once
// The .vstpreset container hosts read from their preset folders: a 48-byte header ('VST3',
// version 1, the class ID as 32 ASCII hex digits, the chunk list's offset), the chunks' bytes,
// then the chunk list ('List', a count, and per chunk its four-letter id, offset and size).
// Numbers are little-endian.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vst3 {

struct PresetChunk {
  std::string id;  // four letters: "Comp" the component's state, "Cont" the controller's
  std::vector<uint8_t> data;
};

inline constexpr int kPresetHeaderBytes = 48;

// The file's bytes. Every id must be four characters and the class ID 32 hex digits, or the
// answer is empty.
std::vector<uint8_t> writePresetFile(const std::string& classIdText,
                                     const std::vector<PresetChunk>& chunks);

// The chunks of a whole, well-formed file for `classIdText` (hex digits compared ignoring case).
// False with `error` saying why, and `out` left alone, for anything else: another class, a
// short or damaged header, a chunk list or a chunk outside the file.
bool readPresetFile(const uint8_t* data, size_t size, const std::string& classIdText,
                    std::vector<PresetChunk>& out, std::string& error);

// The chunk with that id, or nullptr.
const PresetChunk* findPresetChunk(const std::vector<PresetChunk>& chunks, const char* id);

}  // namespace vst3
