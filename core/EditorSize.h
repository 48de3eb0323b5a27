#pragma once
// The editor's size in layout units and the size limits the framework enforces for each
// drawer state. The limits span the draw scales 0.75 .. 2.0 of the editor's own size.

inline constexpr int kEditorWidth = 1000;
inline constexpr int kEditorHeightClosed = 550;
inline constexpr int kEditorHeightOpen = 760;
inline constexpr float kEditorMinScale = 0.75f;
inline constexpr float kEditorMaxScale = 2.0f;

struct EditorSizeLimits {
  int minWidth, maxWidth, minHeight, maxHeight;
};

inline constexpr EditorSizeLimits kEditorLimitsClosed{750, 2000, 412, 1100};
inline constexpr EditorSizeLimits kEditorLimitsOpen{750, 2000, 570, 1520};

constexpr const EditorSizeLimits& EditorLimitsFor(bool drawerOpen) {
  return drawerOpen ? kEditorLimitsOpen : kEditorLimitsClosed;
}
