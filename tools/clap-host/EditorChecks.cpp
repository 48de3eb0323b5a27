// The editor through the gui extension: embedded, drawn, resized by its own drawer and by
// the host's scale, edits reaching the host as gestures, and nothing left behind on close.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <cstring>

#include "tools/clap-host/Editor.h"
#include "tools/clap-host/EditorDesk.h"
#include "tools/clap-host/Runner.h"
#include "tools/host/Report.h"
#include "tools/host/editor/Png.h"

namespace clap_host_tool {

// Declared here because no shared header has it; each window-system source defines it for its own
// Desk, so a build links exactly one of them.
std::unique_ptr<Desk> makeDesk();

// Calls on_timer for each registered timer whose period is up. The next due time is counted from
// now and not from the missed one, so a late turn gives one call and no burst: a 30 ms timer first
// seen at 0 is due at 30, and if served at 34 it is next due at 64.
void TimerService::serve(Host& host, const clap_plugin* p) {
  const auto* ext = static_cast<const clap_plugin_timer_support*>(p->get_extension(p, CLAP_EXT_TIMER_SUPPORT));
  const auto now = std::chrono::steady_clock::now();
  const std::vector<HostTimer> timers = host.timers;  // a call may register or unregister
  for (const HostTimer& t : timers) {
    auto& due = mDue[t.id];
    // A default time_point marks an id not seen before, which then waits a full period before its
    // first call.
    if (due == std::chrono::steady_clock::time_point{}) due = now + std::chrono::milliseconds(t.periodMs);
    if (now >= due && ext) {
      due = now + std::chrono::milliseconds(t.periodMs);
      ext->on_timer(p, t.id);
    }
  }
}

namespace {

using host::Check;

// One plug-in instance with the host, desk and extensions it is tested through. It owns none of
// them, so it must not outlive the host or the desk.
struct Session {
  Host& host;
  Desk& desk;
  const clap_plugin* p;
  const clap_plugin_gui* gui;
  const clap_plugin_params* params;
  OutputEvents sent;  // everything the plug-in pushed in flushes
  int flushesServed = 0;

  // Runs the desk in slices of at most 20 ms and answers flush requests between slices, so
  // serve(50) runs 20, 20 and 10. The loop compares two running counts, so each request gets its
  // own flush, including one made during a flush.
  void serve(int ms) {
    // A host answers request_flush with a flush on the main thread while not processing.
    for (int t = 0; t < ms; t += 20) {
      desk.runFor(host, p, std::min(20, ms - t));
      while (flushesServed < host.log.requestFlush) {
        ++flushesServed;
        // The flush carries nothing in; it only gives the plug-in a chance to push its own edits
        // into sent.
        InputEvents none;
        params->flush(p, none.list(), sent.list());
      }
    }
  }
  bool size(uint32_t& w, uint32_t& h) { return gui->get_size(p, &w, &h); }
  // Captures the editor at the size the plug-in itself reports and writes a PNG only if the
  // picture looks drawn. Fewer than 50 sampled colours counts as an empty window.
  bool shot(const std::string& folder, const std::string& name, std::string& why) {
    uint32_t w = 0, h = 0;
    size(w, h);
    std::vector<uint8_t> rgb;
    if (!desk.capture(static_cast<int>(w), static_cast<int>(h), rgb, why)) return false;
    std::set<uint32_t> colours;
    // Three bytes a pixel, every seventh pixel: about 78,600 samples for 1000 x 550. Neither 1000
    // nor 1500 divides by 7, so the sampled columns shift from row to row.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3 * 7) colours.insert(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    if (colours.size() < 50) {
      why = name + ": the editor's window holds " + std::to_string(colours.size()) + " colours";
      return false;
    }
    return host::editor::writePng(folder + "/" + name + ".png", static_cast<int>(w), static_cast<int>(h), rgb);
  }
};

}  // namespace

// The blocks build on one another: the drawer opened in the third stays open, so every later size
// of the main instance is based on 760 and not 550. Reordering them changes the expected numbers.
int runEditorChecks(const std::string& pluginPath, const std::string& shots) {
  std::unique_ptr<Desk> desk = makeDesk();
  std::string why;
  if (!desk->start(why)) {
    std::printf("SKIP: %s\n", why.c_str());
    return 3;
  }
  // Declaration order matters: host is destroyed before module, so the plug-in is gone before its
  // code is unloaded, and the desk goes last.
  Module module;
  Host host;
  if (!module.load(pluginPath)) {
    std::printf("FAIL: %s\n", module.error().c_str());
    return 3;
  }
  const auto* f = static_cast<const clap_plugin_factory*>(module.entry()->get_factory(CLAP_PLUGIN_FACTORY_ID));
  if (!f || !host.create(f, f->get_plugin_descriptor(f, 0)->id, why)) {
    std::printf("FAIL: no plug-in %s\n", why.c_str());
    return 3;
  }
  const clap_plugin* p = host.plugin();
  Session s{host, *desk, p, host.ext<clap_plugin_gui>(CLAP_EXT_GUI),
            host.ext<clap_plugin_params>(CLAP_EXT_PARAMS), {}, 0};
  // Lets the host's window follow the size the plug-in asks for, within the request itself.
  host.onResize = [&](uint32_t w, uint32_t h) { desk->resize(static_cast<int>(w), static_cast<int>(h)); };
  host::Report report;
  const char* api = desk->api();
  const bool linux = std::strcmp(api, CLAP_WINDOW_API_X11) == 0;
  {
    Check c(report, std::string("gui: ") + api + " embedded, and nothing else");
    // Everything below calls through this pointer, so a missing extension ends the run here.
    if (!c.expect(s.gui != nullptr, "no gui extension")) return 1;
    c.expect(s.gui->is_api_supported(p, api, false), "the platform's api is refused");
    c.expect(!s.gui->is_api_supported(p, api, true), "floating is offered");
    c.expect(!s.gui->is_api_supported(p, linux ? "win32" : "x11", false), "the other platform's api is offered");
    c.expect(!s.gui->is_api_supported(p, "wayland", false), "wayland is offered");
    const char* preferred = nullptr;
    // Both results start out wrong, so a plug-in that returns true without filling them in still
    // fails.
    bool floating = true;
    c.expect(s.gui->get_preferred_api(p, &preferred, &floating) && preferred &&
                 std::strcmp(preferred, api) == 0 && !floating,
             "the preferred api is not the embedded platform's");
    // These refusals must leave no editor behind, since the next block expects its create to
    // succeed.
    c.expect(!s.gui->create(p, api, true), "a floating editor was made");
    c.expect(!s.gui->create(p, "cocoa", false), "a cocoa editor was made");
  }
  {
    Check c(report, "gui: opens at its size, drawn, with the host's fd and timer");
    c.expect(s.gui->create(p, api, false), "create failed");
    c.expect(!s.gui->create(p, api, false), "a second editor was made");
    s.gui->set_scale(p, 1.0);
    uint32_t w = 0, h = 0;
    c.expect(s.size(w, h) && w == 1000 && h == 550, "size " + std::to_string(w) + " x " + std::to_string(h));
    c.expect(!s.gui->can_resize(p), "the host may drag the size");
    // The host's window takes the editor's size before the editor is embedded in it, so nothing is
    // cut off in the capture.
    desk->resize(static_cast<int>(w), static_cast<int>(h));
    const clap_window parent = desk->parent();
    c.expect(s.gui->set_parent(p, &parent), "set_parent failed");
    c.expect(s.gui->show(p), "show failed");
    s.serve(600);
    if (linux) {
      c.expect(host.fds.size() == 1, std::to_string(host.fds.size()) + " descriptors registered, not 1");
      c.expect(host.timers.size() == 1, std::to_string(host.timers.size()) + " timers registered, not 1");
    }
    c.expect(desk->childWindows() == 1, "no editor window inside the host's");
    c.expect(s.shot(shots, "clap-editor", why), why);
  }
  {
    Check c(report, "gui: the drawer asks the host for the taller size");
    // Dropping earlier requests means only those caused by the click can satisfy the check.
    host.log.resizeRequests.clear();
    desk->click(897, 525);
    s.serve(400);
    uint32_t w = 0, h = 0;
    s.size(w, h);
    // The last request counts, so intermediate sizes on the way are allowed. The drawer adds 210
    // pixels: 550 + 210 = 760.
    c.expect(!host.log.resizeRequests.empty() && host.log.resizeRequests.back() == std::make_pair(1000u, 760u),
             "no request for 1000 x 760");
    c.expect(w == 1000 && h == 760, "size " + std::to_string(w) + " x " + std::to_string(h));
    c.expect(s.shot(shots, "clap-editor-drawer", why), why);
    // The project keeps the open drawer: another instance loading the state opens with it.
    Streams saved;
    host.ext<clap_plugin_state>(CLAP_EXT_STATE)->save(p, saved.out());
    // A second instance from the same factory. It lives only in this block, and its editor is
    // measured without ever being given a parent window.
    Host other;
    std::string whyNot;
    if (c.expect(other.create(f, f->get_plugin_descriptor(f, 0)->id, whyNot), whyNot)) {
      const clap_plugin* q = other.plugin();
      c.expect(other.ext<clap_plugin_state>(CLAP_EXT_STATE)->load(q, saved.in()), "the state did not load");
      const auto* gui = other.ext<clap_plugin_gui>(CLAP_EXT_GUI);
      uint32_t ow = 0, oh = 0;
      c.expect(gui->create(q, api, false) && gui->set_scale(q, 1.0) && gui->get_size(q, &ow, &oh) &&
                   ow == 1000 && oh == 760,
               "a loaded project opens its editor at " + std::to_string(ow) + " x " + std::to_string(oh));
      gui->destroy(q);
    }
  }
  {
    Check c(report, "gui: a knob drag reaches the host as one gesture, through flush");
    const clap_id decay = findParam(p, "Decay");
    s.sent.events.clear();
    // 60 pixels upwards. The desk only queues the motion and the release; they are played out by
    // the serve below, which must last long enough for all the steps.
    desk->drag(450, 320, 450, 260);
    s.serve(300);
    std::string seq;
    // NAN equals nothing, so if no value event arrives the comparison with the plug-in's value
    // fails.
    double last = NAN;
    for (const OutputEvents::Event& e : s.sent.events)
      if (e.param == decay) {
        // Spells the events as letters: a begin, two values and an end give "bvve".
        seq += e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? 'b' : e.type == CLAP_EVENT_PARAM_VALUE ? 'v' : 'e';
        if (e.type == CLAP_EVENT_PARAM_VALUE) last = e.value;
      }
    // After the leading b, the first letter that is not v must be the last one. "bvve" has it at 3
    // = 4 - 1 and passes; "bvebve", two gestures, has it at 2 and not 5, and fails.
    c.expect(seq.size() >= 3 && seq.front() == 'b' && seq.back() == 'e' &&
                 seq.find_first_not_of('v', 1) == seq.size() - 1,
             "Decay's events were \"" + seq + "\"");
    double now = 0;
    s.params->get_value(p, decay, &now);
    // An exact comparison, as the host should have been told the very value the plug-in now holds;
    // the lower bound shows that the drag raised it.
    c.expect(now > 1.8 && now == last, "the host's last Decay is not the plug-in's");
    for (const OutputEvents::Event& e : s.sent.events)
      c.expect(e.param == decay, "a drag on Decay sent events for parameter " + std::to_string(e.param));
  }
  {
    Check c(report, "gui: the host's scale of 1.5 resizes the editor");
    host.log.resizeRequests.clear();
    // With the drawer still open, 1000 x 760 times 1.5 gives 1500 x 1140.
    c.expect(s.gui->set_scale(p, 1.5), "set_scale refused");
    s.serve(400);
    uint32_t w = 0, h = 0;
    s.size(w, h);
    c.expect(w == 1500 && h == 1140, "size " + std::to_string(w) + " x " + std::to_string(h));
    c.expect(!host.log.resizeRequests.empty(), "the host was not asked for the new size");
    // A square is off the editor's shape, so leaving it unchanged fails. The ratio wanted is 1000
    // / 760, about 1.316, which 700 x 532 would meet.
    uint32_t aw = 700, ah = 700;
    c.expect(s.gui->adjust_size(p, &aw, &ah) && std::fabs(double(aw) / ah - 1000.0 / 760.0) < 0.01,
             "adjust_size does not keep the editor's shape");
    c.expect(!s.gui->set_scale(p, NAN) && !s.gui->set_scale(p, -1), "a nonsense scale was taken");
    c.expect(s.shot(shots, "clap-editor-scale150", why), why);
  }
  {
    Check c(report, "gui: destroy gives back the fd, the timer and the window; reopens as closed");
    s.gui->hide(p);
    s.gui->destroy(p);
    // Gives the window system time to act on the destroy before the windows are counted.
    s.serve(100);
    c.expect(host.fds.empty() && host.timers.empty(), "descriptors or timers still registered");
    c.expect(desk->childWindows() == 0, "the editor's window is still there");
    c.expect(s.gui->create(p, api, false), "create after destroy failed");
    s.gui->set_scale(p, 1.0);
    uint32_t w = 0, h = 0;
    // The same instance remembers its open drawer across destroy, hence 760 again; the scale is
    // set back to 1 first, as it was 1.5.
    c.expect(s.size(w, h) && w == 1000 && h == 760, "reopened at " + std::to_string(w) + " x " + std::to_string(h));
    desk->resize(static_cast<int>(w), static_cast<int>(h));
    const clap_window parent = desk->parent();
    c.expect(s.gui->set_parent(p, &parent) && s.gui->show(p), "the second opening failed");
    s.serve(300);
    s.gui->destroy(p);
    s.serve(50);
    c.expect(host.fds.empty() && host.timers.empty() && desk->childWindows() == 0, "the second close left something");
    // The message is built even when the check passes, so an empty list must not be indexed.
    c.expect(host.log.misuse.empty(), "misuse: " + (host.log.misuse.empty() ? "" : host.log.misuse[0]));
  }
  if (linux) {
    Check c(report, "gui: a host without fd support: the timer reads the connection");
    Host bare;
    // Set before create, so the plug-in is refused the extension from its very first query.
    bare.offerFds = false;
    bare.onResize = host.onResize;
    if (c.expect(bare.create(f, f->get_plugin_descriptor(f, 0)->id, why), why)) {
      const clap_plugin* q = bare.plugin();
      Session t{bare, *desk, q, bare.ext<clap_plugin_gui>(CLAP_EXT_GUI),
                bare.ext<clap_plugin_params>(CLAP_EXT_PARAMS), {}, 0};
      const clap_window parent = desk->parent();
      t.gui->create(q, api, false);
      t.gui->set_scale(q, 1.0);
      desk->resize(1000, 550);
      c.expect(t.gui->set_parent(q, &parent) && t.gui->show(q), "the editor did not open");
      t.serve(400);
      desk->click(897, 525);  // the drawer: input read without the descriptor
      t.serve(400);
      uint32_t w = 0, h = 0;
      t.size(w, h);
      // This fresh instance starts with the drawer closed, so a height of 760 shows that the click
      // was read, which here only the timer can have done.
      c.expect(h == 760, "a click did not reach the editor");
      c.expect(bare.fds.empty() && bare.timers.size() == 1, "not one timer and no descriptor");
      t.gui->destroy(q);
      t.serve(50);
      c.expect(bare.timers.empty() && desk->childWindows() == 0, "closing left something");
    }
  }
  std::printf("%s: %d checks, %d failed\n", report.failures() ? "FAIL" : "PASS", report.checks(),
              report.failures());
  return report.failures() ? 1 : 0;
}

}  // namespace clap_host_tool
