#pragma once
// The editor as a CLAP host sees it (the gui extension): an embedded child of the host's
// window, "x11" on Linux (events through the host's fd support, frames through its timer:
// no thread of our own) and "win32" on Windows (the window's own timer). Sizes are physical
// pixels. Every call on the host's main thread.

#include <memory>

#include "framework/clap/ClapAbi.h"
#include "framework/graphics/EditorSession.h"

namespace clap {

class Plugin;
class NativeWindow;

class Editor {
 public:
  static const clap_plugin_gui kGuiTable;
  static const char* const kWindowApi;

  explicit Editor(Plugin& plugin);
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  bool setScale(double scale);
  // The monitor under the window asks for this scale (Windows: DPI / 96); it holds until the
  // host sets one.
  void monitorScale(float scale);
  bool getSize(uint32_t* w, uint32_t* h) const;
  bool adjustSize(uint32_t* w, uint32_t* h) const;
  bool setSize(uint32_t w, uint32_t h);
  bool setParent(const clap_window* window);
  bool show();
  bool hide();

  void applyEditorState();
  void onTimer(clap_id id);
  void onFd(int fd, uint32_t flags);
  // The idle hook and a frame.
  void tick();
  // The editor wants this pixel size; false when the host refused it.
  bool requestHostSize(int w, int h);

  EditorSession& session() { return mSession; }

 private:
  Plugin& mPlugin;
  EditorSession mSession;
  std::unique_ptr<NativeWindow> mWindow;
  bool mShown = false;
  bool mHostGaveScale = false;
};

}  // namespace clap
