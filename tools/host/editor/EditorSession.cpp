/*
 * Runs a script of editor commands against a live plug-in view and stops at the first one that
 * fails. The script is parsed before anything starts; then startHost, openView and play run in
 * that order, and closeView ends the session if the view is still open. These steps report failure
 * by returning false with a reason in why, which run prints and turns into an exit code. mView is
 * the shared open or closed state, and most commands are refused while it is null. Teardown sits
 * in shutdown, which the destructor calls, so early returns from run are covered too.
 */
#include "tools/host/editor/EditorSession.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tools/host/HostObjects.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"
#include "tools/host/Text.h"
#include "tools/host/editor/Png.h"
#include "tools/host/editor/Script.h"

namespace host::editor {

namespace {

using Clock = std::chrono::steady_clock;

// The whole string has to be one finite number: "1.5" passes, while "1.5 dB", "", "inf" and "nan"
// do not. v is written even when the answer is false.
bool parseNumber(const std::string& s, double& v) {
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == 0 && std::isfinite(v);
}

class EditorSession {
 public:
  EditorSession(const Options& o, Desktop& d) : mOptions(o), mDesk(d) {}
  ~EditorSession() { shutdown(); }

  int run();

 private:
  bool startHost(std::string& why);
  void shutdown();
  bool openView(std::string& why);
  bool closeView(std::string& why);

  bool play(const Command& c, std::string& why);
  // At layout position (x, y) of the editor; k pixels per layout unit (0: the current).
  void pointerTo(double x, double y, double k = 0.0);
  void button(Desktop::Button b, bool down);
  // Separate presses are never taken for a double click.
  void spaceFromLastPress();
  bool typeText(const std::string& text, std::string& why);
  bool checkSize(int w, int h, std::string& why);
  bool checkParam(const std::string& name, const std::string& value, std::string& why);
  bool checkGesture(const std::string& name, std::string& why);
  bool shoot(const std::string& name, std::string& why);
  bool findParam(const std::string& name, ParamID& id);
  // Script positions are in units of the first opening's width. If that was 800 pixels and the
  // window is now 1200, the factor is 1.5 and position (100, 40) lands on pixel (150, 60). Only
  // the width counts, so both axes share one factor.
  double unitsToPixels() const {
    return mLayoutWidth > 0 ? double(mDesk.width()) / mLayoutWidth : 1.0;
  }

  Options mOptions;
  // Borrowed from the caller; it must outlive the session, since closing the view from the
  // destructor still uses it.
  Desktop& mDesk;

  HostApplication mHostApp;
  ComponentHandler mHandler;
  Module mModule;
  IPluginFactory* mFactory = nullptr;
  Instance mInstance;
  // Set once start has succeeded, so shutdown calls stop only for an instance that was started.
  bool mProcessing = false;
  // Cleared by the UI thread while the audio thread polls it, hence atomic.
  std::atomic<bool> mAudioRun{false};
  std::thread mAudio;

  IPlugView* mView = nullptr;
  // Kept across closing and reopening; openView hands it to each new view.
  float mContentScale = 1.f;
  int mLayoutWidth = 0;  // the view's width at the first opening (draw scale 1)
  // Index of the first entry in mHandler.calls that no gesture check has looked at yet.
  size_t mGestureMark = 0;
  Clock::time_point mLastPress{};
};

bool EditorSession::startHost(std::string& why) {
  if (!mDesk.start(why)) return false;
  if (!mModule.load(mOptions.bundle)) {
    why = mModule.error();
    return false;
  }
  mFactory = mModule.getPluginFactory();
  if (!mFactory) {
    why = "the module has no factory";
    return false;
  }
  char cid[16] = {};
  bool found = false;
  // The first class of the audio category wins; later ones are not looked at.
  for (int32 i = 0; i < mFactory->countClasses() && !found; ++i) {
    PClassInfo ci{};
    if (mFactory->getClassInfo(i, &ci) == kResultOk &&
        field(ci.category, 32) == "Audio Module Class") {
      std::memcpy(cid, ci.cid, 16);
      found = true;
    }
  }
  if (!found) {
    why = "the factory has no audio class";
    return false;
  }
  if (!mInstance.create(mFactory, cid, &mHostApp, &mHandler)) {
    why = mInstance.error();
    return false;
  }
  // Audio runs the whole time on a thread of its own, as in a host.
  Setup setup;
  setup.maxBlock = 512;
  if (!start(mInstance, setup, &why)) return false;
  mProcessing = true;
  mAudioRun = true;
  // setup is captured by value because it is a local of startHost, which returns while the thread
  // is still running.
  mAudio = std::thread([this, setup] {
    Runner runner(mInstance, setup);
    const Signal in = silence(setup.channels, 256);
    Signal out = silence(setup.channels, 256);
    while (mAudioRun.load()) {
      runner.block(in, out, 0, 256);
      // A short sleep paces the loop, so audio advances only roughly in real time and leaves the
      // core free between blocks.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  return true;
}

// The order matters: the view goes while its controller still exists, the audio thread is joined
// before processing stops so that no block runs on a stopped instance, and the module is unloaded
// last because the code of the other objects lives in it. The checks let it run after a startHost
// that got only part of the way.
void EditorSession::shutdown() {
  if (mView) {
    std::string ignored;
    closeView(ignored);
  }
  if (mAudio.joinable()) {
    // The flag has to drop before join, or the audio loop would never end.
    mAudioRun = false;
    mAudio.join();
  }
  if (mProcessing) {
    stop(mInstance);
    mProcessing = false;
  }
  mInstance.destroy();
  if (mFactory) {
    mFactory->release();
    mFactory = nullptr;
  }
  mModule.unload();
}

// The frame and the content scale are set before getSize, so the view can take them into account
// in its answer, and the host window has that size before the view is attached to it. mView is
// stored before the checks, so after a failure here the view is still released through shutdown.
bool EditorSession::openView(std::string& why) {
  mDesk.beforeOpen();
  mView = mInstance.controller->createView("editor");
  mDesk.view = mView;
  if (!mView) {
    why = "createView(\"editor\") gave no view";
    return false;
  }
  const char* platform = mDesk.platformType();
  if (mView->isPlatformTypeSupported(platform) != kResultTrue) {
    why = "the view does not support " + std::string(platform);
    return false;
  }
  if (mView->setFrame(mDesk.frame()) != kResultOk) {
    why = "setFrame failed";
    return false;
  }
  // A factor of 1 is not sent. A view without the scale interface still opens here, whereas the
  // Scale command on an open view fails for it.
  if (mContentScale != 1.f) {
    void* obj = nullptr;
    if (mView->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &obj) == kResultOk && obj) {
      auto* s = static_cast<IPlugViewContentScaleSupport*>(obj);
      s->setContentScaleFactor(mContentScale);
      // queryInterface handed out a counted reference; without this release the view's last
      // release in closeView would not answer 0.
      s->release();
    }
  }
  ViewRect r{};
  if (mView->getSize(&r) != kResultOk || r.right - r.left <= 0 || r.bottom - r.top <= 0) {
    why = "getSize gave no size";
    return false;
  }
  mDesk.resize(r.right - r.left, r.bottom - r.top);
  const tresult a = mView->attached(mDesk.parent(), platform);
  if (a != kResultOk) {
    why = "attached answered " + std::to_string(a);
    return false;
  }
  // Taken once and kept by later openings, so a view reopened at twice the width gets a factor of
  // 2 and the script's coordinates still hit the same controls.
  if (mLayoutWidth == 0) mLayoutWidth = mDesk.width();
  mDesk.afterOpen();
  return true;
}

// Needs an open view. All the steps run even when an early one fails, and the faults are collected
// and joined with "; ", so one report shows them all. Both view pointers are null afterwards,
// whatever the result.
bool EditorSession::closeView(std::string& why) {
  mDesk.beforeClose();
  const tresult r = mView->removed();
  mView->setFrame(nullptr);
  // The host holds the last reference by now, so any count other than 0 means that something still
  // keeps the view.
  const uint32 left = mView->release();
  mView = nullptr;
  mDesk.view = nullptr;
  std::vector<std::string> faults;
  if (r != kResultOk) faults.push_back("removed answered " + std::to_string(r));
  if (left != 0) faults.push_back("the view's last release answered " + std::to_string(left));
  mDesk.afterClose(faults);
  for (const std::string& f : faults) why += (why.empty() ? "" : "; ") + f;
  return faults.empty();
}

// Positions round to the nearest pixel: at k = 1.5 an x of 101 gives 151.5 and becomes 152.
void EditorSession::pointerTo(double x, double y, double k) {
  if (k <= 0.0) k = unitsToPixels();
  mDesk.move(static_cast<int>(std::lround(x * k)), static_cast<int>(std::lround(y * k)));
}

// Only presses are timed; spaceFromLastPress measures from the press, not from the release.
void EditorSession::button(Desktop::Button b, bool down) {
  if (down) mLastPress = Clock::now();
  mDesk.button(b, down);
}

void EditorSession::spaceFromLastPress() {
  // Longer than any double-click interval an editor would use.
  constexpr auto kApart = std::chrono::milliseconds(600);
  // The wait serves the UI loop instead of sleeping, so the editor stays alive. After 250.4 ms,
  // 349.6 ms are missing; the cast cuts that to 349 and the added 1 makes sure the gap is not
  // short.
  const auto since = Clock::now() - mLastPress;
  if (since < kApart)
    mDesk.runFor(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kApart - since).count()) + 1);
}

// Characters go out one by one, so those before a refused one have already been typed. A UTF-8
// character outside ASCII is refused at its first byte.
bool EditorSession::typeText(const std::string& text, std::string& why) {
  for (unsigned char ch : text) {
    if (ch < 0x20 || ch > 0x7E) {
      why = "only printable ASCII can be typed";
      return false;
    }
    if (!mDesk.typeChar(static_cast<char>(ch), why)) return false;
    mDesk.settle(10);
  }
  return true;
}

// Three sizes have to agree with the expected one: what the view reports, the host's window and
// the editor's own window. A failure lists all three, which shows the one that did not follow.
bool EditorSession::checkSize(int w, int h, std::string& why) {
  ViewRect r{};
  mView->getSize(&r);
  const int vw = r.right - r.left, vh = r.bottom - r.top;
  int hw = 0, hh = 0, cw = 0, ch = 0;
  mDesk.windowSizes(hw, hh, cw, ch);
  auto text = [](int a, int b) { return std::to_string(a) + " x " + std::to_string(b); };
  if (vw == w && vh == h && hw == w && hh == h && cw == w && ch == h) return true;
  why = "the view reports " + text(vw, vh) + ", the host window is " + text(hw, hh) +
        ", the editor's window is " + text(cw, ch);
  return false;
}

// Titles must match exactly, and the first of several equal titles is taken.
bool EditorSession::findParam(const std::string& name, ParamID& id) {
  const int32 n = mInstance.controller->getParameterCount();
  for (int32 i = 0; i < n; ++i) {
    ParameterInfo info{};
    if (mInstance.controller->getParameterInfo(i, info) == kResultOk && utf8(info.title) == name) {
      id = info.id;
      return true;
    }
  }
  return false;
}

// The value matches either as the displayed text or as a plain number. With "-6.0 dB" shown and a
// plain value of -6, both "-6.0 dB" and "-6" hold.
bool EditorSession::checkParam(const std::string& name, const std::string& value, std::string& why) {
  ParamID id = 0;
  if (!findParam(name, id)) {
    why = "no parameter named '" + name + "'";
    return false;
  }
  IEditController* c = mInstance.controller;
  const double n = c->getParamNormalized(id);
  const double plain = c->normalizedParamToPlain(id, n);
  String128 s{};
  c->getParamStringByValue(id, n, s);
  const std::string shown = utf8(s);
  const bool negate = !value.empty() && value[0] == '!';
  const std::string want = negate ? value.substr(1) : value;
  double v = 0.0;
  // The tolerance is 1e-6 up to a magnitude of 1 and relative above it: an expected 1000 accepts a
  // difference of 0.001.
  const bool same = shown == want ||
                    (parseNumber(want, v) && std::fabs(plain - v) <= 1e-6 * std::max(1.0, std::fabs(v)));
  // With a leading '!' the check holds exactly when the value does not match.
  if (same != negate) return true;
  why = name + " is " + num(plain) + " (\"" + shown + "\"), expected " +
        (negate ? "anything but " : "") + want;
  return false;
}

// Reduces the parameter's recorded calls to a string of letters and wants exactly one begin, some
// performs and one end.
bool EditorSession::checkGesture(const std::string& name, std::string& why) {
  ParamID id = 0;
  if (!findParam(name, id)) {
    why = "no parameter named '" + name + "'";
    return false;
  }
  std::string seen;
  for (size_t i = mGestureMark; i < mHandler.calls.size(); ++i)
    if (mHandler.calls[i].id == id && mHandler.calls[i].kind != 'R') {
      const char k = mHandler.calls[i].kind;
      // Only repeated performs collapse: B P P P E becomes "BPE", while a doubled begin stays
      // visible as "BBPE" and two gestures as "BPEBPE".
      if (seen.empty() || seen.back() != k || k != 'P') seen += k;
    }
  // Moves past the calls of every parameter, whether the check holds or not, so a following check
  // sees only newer edits.
  mGestureMark = mHandler.calls.size();
  if (seen == "BPE") return true;
  why = "the host saw " + (seen.empty() ? std::string("no edits") : "the edits " + seen) +
        " for " + name + " (B begin, P one or more performs, E end), not one gesture";
  return false;
}

bool EditorSession::shoot(const std::string& name, std::string& why) {
  // Lets pending work from earlier commands run before the pixels are read.
  mDesk.settle(60);
  std::vector<uint8_t> rgb;
  if (!mDesk.capture(rgb, why)) return false;
  const int w = mDesk.width(), h = mDesk.height();
  const std::string dir = mOptions.shots.empty() ? "." : mOptions.shots;
  const std::string path = dir + "/" + name + ".png";
  if (!writePng(path, w, h, rgb)) {
    why = "cannot write " + path;
    return false;
  }
  std::printf("   shot %s (%d x %d)\n", path.c_str(), w, h);
  return true;
}

bool EditorSession::play(const Command& c, std::string& why) {
  const bool needsView = c.op != Op::Reopen && c.op != Op::Wait && c.op != Op::Scale;
  if (needsView && !mView) {
    why = "the editor is closed";
    return false;
  }
  using B = Desktop::Button;
  switch (c.op) {
    case Op::Click:
    case Op::RightClick: {
      spaceFromLastPress();
      pointerTo(c.num[0], c.num[1]);
      mDesk.settle(20);
      const B b = c.op == Op::Click ? B::Left : B::Right;
      button(b, true);
      button(b, false);
      mDesk.settle();
      return true;
    }
    case Op::DoubleClick:
      spaceFromLastPress();
      pointerTo(c.num[0], c.num[1]);
      mDesk.settle(20);
      // doubleClick does not pass through button, so the time is noted here; otherwise a following
      // click could come too soon after it.
      mLastPress = Clock::now();
      mDesk.doubleClick();
      mDesk.settle();
      return true;
    case Op::Drag: {
      // The path is fixed in pixels when the button goes down, as a hand's would be, even
      // when the drag resizes the editor.
      spaceFromLastPress();
      const double k = unitsToPixels();
      // Shift goes down before the button and comes up after it, so the whole drag counts as
      // shifted.
      if (c.shift) mDesk.shift(true);
      pointerTo(c.num[0], c.num[1], k);
      mDesk.settle(20);
      button(B::Left, true);
      mDesk.settle(20);
      constexpr int kSteps = 10;
      for (int i = 1; i <= kSteps; ++i) {
        // A drag from x = 100 to 200 moves to 110, 120 and so on; at the last step t is exactly 1,
        // so the release happens on the end point.
        const double t = double(i) / kSteps;
        pointerTo(c.num[0] + (c.num[2] - c.num[0]) * t, c.num[1] + (c.num[3] - c.num[1]) * t, k);
        mDesk.settle(10);
      }
      button(B::Left, false);
      if (c.shift) mDesk.shift(false);
      mDesk.settle();
      return true;
    }
    case Op::Wheel: {
      pointerTo(c.num[0], c.num[1]);
      mDesk.settle(20);
      // The sign gives the direction: 3 is three notches up, -3 three down. A fraction is cut off.
      const int steps = static_cast<int>(c.num[2]);
      for (int i = 0; i < std::abs(steps); ++i) mDesk.wheelNotch(steps > 0);
      mDesk.settle();
      return true;
    }
    case Op::Hover:
      pointerTo(c.num[0], c.num[1]);
      mDesk.settle();
      return true;
    case Op::Type:
      // The comma expression settles only after all the text was typed, and yields true.
      return typeText(c.text, why) && (mDesk.settle(), true);
    case Op::Key:
      mDesk.key(c.text);
      mDesk.settle();
      return true;
    case Op::Wait:
      mDesk.runFor(static_cast<int>(c.num[0]));
      return true;
    case Op::Shot:
      return shoot(c.text, why);
    case Op::ExpectSize:
      mDesk.settle();
      return checkSize(static_cast<int>(c.num[0]), static_cast<int>(c.num[1]), why);
    case Op::ExpectParam:
      return checkParam(c.text, c.value, why);
    case Op::ExpectGesture:
      return checkGesture(c.text, why);
    case Op::ExpectKeyToHost: {
      mDesk.settle();
      // Taking the keys also empties the list, so keys other than the expected one are gone for
      // later checks.
      for (const std::string& k : mDesk.takeHostKeys())
        if (k == c.text) return true;
      why = c.text + " did not reach the host";
      return false;
    }
    case Op::Measure:
    case Op::ExpectIdle: {
      // Settling first keeps the tail of earlier commands out of the measured span.
      mDesk.settle();
      const long drawnBefore = mDesk.framesDrawn();
      const long ticksBefore = mDesk.timerTicks();
      const double cpuBefore = mDesk.threadCpuSeconds();
      mDesk.runFor(static_cast<int>(c.num[0]));
      // Processor time against wall time: 0.02 s used over 2000 ms prints as 1 %.
      const double cpu = mDesk.threadCpuSeconds() - cpuBefore;
      const long drawn = mDesk.framesDrawn() - drawnBefore;
      const double seconds = c.num[0] / 1000.0;
      std::printf("   %s over %.1f s: %ld timer ticks, %ld frames drawn, UI thread %.3f %% of one core\n",
                  c.op == Op::Measure ? "measured" : "idle", seconds, mDesk.timerTicks() - ticksBefore,
                  drawn, seconds > 0 ? 100.0 * cpu / seconds : 0.0);
      // Comes before the frame count is judged, since a count of 0 proves nothing when drawing
      // cannot be observed.
      if (c.op == Op::ExpectIdle && !mDesk.canCountFrames(why)) return false;
      if (c.op == Op::ExpectIdle && drawn > 0) {
        why = "the editor drew " + std::to_string(drawn) + " times while nothing changed";
        return false;
      }
      return true;
    }
    case Op::Scale: {
      mContentScale = static_cast<float>(c.num[0]);
      if (!mView) return true;  // applied at the next opening
      void* obj = nullptr;
      if (mView->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &obj) != kResultOk || !obj) {
        why = "the view has no content scale support";
        return false;
      }
      auto* s = static_cast<IPlugViewContentScaleSupport*>(obj);
      const tresult r = s->setContentScaleFactor(mContentScale);
      s->release();
      mDesk.settle();
      if (r != kResultTrue) why = "setContentScaleFactor answered " + std::to_string(r);
      return r == kResultTrue;
    }
    case Op::Close:
      return closeView(why);
    case Op::Reopen:
      // Reopen also works on a closed editor. A fault while closing fails the command before a new
      // view is made.
      if (mView && !closeView(why)) return false;
      return openView(why);
  }
  return false;
}

// Script errors answer 2 before the desktop or module is touched, a failed startHost answers 3,
// and a view that fails to open or close, or a failed command, answers 1.
int EditorSession::run() {
  std::vector<Command> script;
  if (!mOptions.script.empty()) {
    std::ifstream in(mOptions.script);
    if (!in) {
      std::fprintf(stderr, "corvane-host: cannot read %s\n", mOptions.script.c_str());
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!parseScript(text.str(), script, error)) {
      std::fprintf(stderr, "corvane-host: %s: %s\n", mOptions.script.c_str(), error.c_str());
      return 2;
    }
  }
  std::string why;
  if (!startHost(why)) {
    std::printf("FAIL: %s\n", why.c_str());
    return 3;
  }
  if (!openView(why)) {
    std::printf("FAIL: open the editor: %s\n", why.c_str());
    return 1;
  }
  std::printf("   editor open: %d x %d\n", mDesk.width(), mDesk.height());
  for (const Command& c : script) {
    // closeView appends to why, so it has to start empty for each command.
    why.clear();
    if (!play(c, why)) {
      std::printf("FAIL: line %d: %s\n", c.line, why.c_str());
      return 1;
    }
  }
  // The script may have closed the editor itself; if not, faults found at this closing still fail
  // the run.
  if (mView && !closeView(why)) {
    std::printf("FAIL: close the editor: %s\n", why.c_str());
    return 1;
  }
  std::printf("PASS: %zu script lines\n", script.size());
  return 0;
}

}  // namespace

// The session is destroyed on return, so the view, audio thread and module are torn down before
// the caller gets the exit code.
int runEditorSession(const Options& options, Desktop& desktop) {
  EditorSession session(options, desktop);
  return session.run();
}

}  // namespace host::editor
