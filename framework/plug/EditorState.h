#pragma once
// What an editor keeps between openings and what the host saves with its project, apart
// from the sound: the size in layout units, the draw scale and a few plug-in flags. The
// record is written little-endian with a tag and a version, so a project saved on one
// platform opens on the other and an older reader falls back to the defaults.

#include <cstdint>

#include "framework/plug/IByteChunk.h"

struct EditorState {
  int width = 0;   // layout units; 0: the plug-in's own size
  int height = 0;
  float scale = 1.f;  // the user's draw scale (the host's screen scale is not kept)
  uint32_t flags = 0;  // the plug-in's own (see IEditorDelegate::GetEditorFlags)

  bool operator==(const EditorState& o) const {
    return width == o.width && height == o.height && scale == o.scale && flags == o.flags;
  }
};

// "CVED", version 1: tag, version, width, height, scale (float bits), flags; 24 bytes.
inline constexpr uint32_t kEditorStateTag = 0x44455643u;  // 'C' 'V' 'E' 'D' in file order
inline constexpr int32_t kEditorStateVersion = 1;
inline constexpr int kEditorStateBytes = 24;

void WriteEditorState(const EditorState& state, IByteChunk& chunk);
// False, with `out` left alone, for anything but a whole record of a known version with
// sane values: the caller then uses its defaults.
bool ReadEditorState(const uint8_t* data, int size, EditorState& out);
