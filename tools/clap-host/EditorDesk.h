#pragma once
// What the editor checks need from a window system: the host's window, pointer input at
// pixel positions of the editor, serving the UI thread, and reading the pixels back.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/clap-host/HostSide.h"

namespace clap_host_tool {

// The timers the plug-in registered with the host, each called when its period is up.
class TimerService {
 public:
  void serve(Host& host, const clap_plugin* plugin);

 private:
  std::map<clap_id, std::chrono::steady_clock::time_point> mDue;
};

class Desk {
 public:
  virtual ~Desk() = default;
  virtual bool start(std::string& why) = 0;
  virtual const char* api() const = 0;
  virtual clap_window parent() = 0;
  virtual void resize(int w, int h) = 0;
  virtual void click(int x, int y) = 0;
  virtual void drag(int x1, int y1, int x2, int y2) = 0;
  // Serves the UI thread for ms: the window system's events and whatever the plug-in
  // registered with the host (descriptors, timers), calling into `plugin`.
  virtual void runFor(Host& host, const clap_plugin* plugin, int ms) = 0;
  virtual bool capture(int w, int h, std::vector<uint8_t>& rgb, std::string& why) = 0;
  // The editor's child windows inside the host's window.
  virtual int childWindows() = 0;
};

}  // namespace clap_host_tool
