#pragma once
// The platform-free half of corvane-host --editor: loads the module, starts an instance
// with audio on a thread of its own, opens the view in the desktop's window and plays the
// script against it. A Desktop does what differs between window systems: the host's
// window, synthetic input, the UI thread's message loop and reading pixels back.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/vst3/Vst3View.h"
#include "tools/host/editor/EditorHost.h"

namespace host::editor {

class Desktop {
 public:
  enum class Button { Left, Right };

  virtual ~Desktop() = default;

  // Makes the host's window; false with a reason when the window system is not there.
  virtual bool start(std::string& why) = 0;
  virtual const char* platformType() const = 0;
  virtual void* parent() = 0;
  virtual vst3::IPlugFrame* frame() = 0;
  // The host window's client size in pixels, as last set by resize.
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void resize(int w, int h) = 0;
  // The host window's and the editor's window's sizes as the window system sees them
  // (0 x 0 for a missing editor window).
  virtual void windowSizes(int& hostW, int& hostH, int& viewW, int& viewH) = 0;

  // Around the view's opening and closing; afterClose adds what it finds left behind.
  virtual void beforeOpen() = 0;
  virtual void afterOpen() = 0;
  virtual void beforeClose() = 0;
  virtual void afterClose(std::vector<std::string>& faults) = 0;

  // Input at pixel positions of the view; each is sent at once.
  virtual void move(int x, int y) = 0;
  virtual void button(Button b, bool down) = 0;
  virtual void doubleClick() = 0;
  virtual void wheelNotch(bool up) = 0;
  virtual void shift(bool down) = 0;
  virtual void key(const std::string& name) = 0;
  // One printable ASCII character; false with a reason when it cannot be typed.
  virtual bool typeChar(char ch, std::string& why) = 0;

  // Serves the UI thread for ms.
  virtual void runFor(int ms) = 0;
  // Serves until nothing input-driven arrived for quietMs and two timer periods went by,
  // or limitMs passed.
  virtual void settle(int quietMs = 40, int limitMs = 2000) = 0;

  // The window's pixels, width() x height(), as RGB.
  virtual bool capture(std::vector<uint8_t>& rgb, std::string& why) = 0;
  // Keys that reached the host since the last call.
  virtual std::vector<std::string> takeHostKeys() = 0;
  virtual long framesDrawn() const = 0;
  virtual long timerTicks() const = 0;
  // False with a reason when drawing cannot be observed.
  virtual bool canCountFrames(std::string& why) const = 0;
  virtual double threadCpuSeconds() const = 0;

  // The open view, for hosts that offer their own keys to it; null while closed.
  vst3::IPlugView* view = nullptr;
};

// 0 every expectation held; 1 one failed; 2 a bad script or command line; 3 no window
// system or the module could not be loaded.
int runEditorSession(const Options& options, Desktop& desktop);

}  // namespace host::editor
