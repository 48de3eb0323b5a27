#pragma once
// One open editor of a plug-in, whatever the plug-in format: makes the graphics through the
// plug-in's make-graphics and layout slots (restoring the last size and draw scale), keeps
// the plug-in's record of the editor size, answers size questions in pixels, lets the draw
// scale follow a size the host chose, and runs the idle hook and the frames on each tick.
// A format's view holds one and adds the host's protocol and the native window. UI thread.

#include <memory>

class IGraphics;
class IPluginBase;

class EditorSession {
 public:
  explicit EditorSession(IPluginBase& plug);
  ~EditorSession();
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  // Makes and lays out the graphics; false when the plug-in has no editor or one is open.
  bool Open();
  // Remembers the size and gives the graphics back.
  void Close();
  bool IsOpen() const { return mGraphics != nullptr; }
  IGraphics* Graphics() const { return mGraphics.get(); }

  // The host's screen scale (pixels per layout unit at draw scale 1).
  float ScreenScale() const { return mScreenScale; }
  void SetScreenScale(float scale);

  // Layout size and the pixels per layout unit the editor has, or would have when opened.
  void LayoutSize(float& w, float& h) const;
  float PixelScale() const;
  void CurrentPixels(int& w, int& h) const;
  // The nearest pixel size the editor can take for a wanted one (within the draw scale's
  // and the plug-in's limits, the layout's aspect kept).
  void ConstrainPixels(int& w, int& h) const;
  // The host gave the editor this pixel size: the draw scale follows it, within its limits.
  void FollowHostSize(int w, int h);

  // The plug-in's editor record changed (a project was loaded): size, scale and layout
  // follow it.
  void ApplyEditorState();
  // The idle hook, then the controls catch up with their parameters and a frame is drawn.
  void Tick();

 private:
  void rememberSize();
  void showParameterValues();

  IPluginBase& mPlug;
  std::unique_ptr<IGraphics> mGraphics;
  float mScreenScale = 1.f;
};
