// The life cycle: every call from every state, terminate -> initialize on one object, and the
// host that initialises and terminates once per interface.
#include <cmath>

#include "core/ParamTable.h"
#include "tools/host/Checks.h"
#include "tools/host/Lifecycle.h"
#include "tools/host/Text.h"

namespace host {

namespace {

std::string sizeText(int32 size) { return size == kSample32 ? "32-bit" : "64-bit"; }

// A noisy second of stereo, rendered in blocks of 512 by a set-up, active instance.
Signal renderSecond(Instance& in, int32 size) {
  // The settings repeat those the callers gave to start, so the rate, sample size, channel count
  // and block limit the runner works with match what the instance was set up for.
  Runner run(in, Setup{48000.0, size, 2, 512});
  // The arguments are the same on each call, because callers compare two renders for a difference
  // of exactly 0 and so need identical input for both.
  return run.render(noise(2, 48000, 0.5, 777), {512});
}

// fresh is indexed by the sample size constant itself, so fresh[kSample32] and fresh[kSample64]
// must be the two entries.
void checkReinitialising(Context& c, const Signal fresh[2]) {
  {
    Check k(c.report,
            "life cycle: 3 x terminate -> initialize -> setupProcessing -> setActive -> process -> "
            "setActive(0) on one object, each round 32- and 64-bit, sounds like a new instance");
    Instance in;
    if (!k.expect(in.create(c.factory, c.cid, &c.hostApp, &c.handler), in.error())) return;
    // Three rounds of two sizes make six passes over one object, alternating 32- and 64-bit, so
    // each size also has to follow the other without leftovers.
    for (int round = 0; round < 3; ++round)
      for (int32 size : {kSample32, kSample64}) {
        const std::string where = "round " + std::to_string(round + 1) + ", " + sizeText(size) + ": ";
        // Something to forget: a moved parameter and a sound in the engine.
        in.controller->setParamNormalized(kMix, 0.9);
        std::string why;
        if (!k.expect(start(in, Setup{48000.0, size, 2, 512}, &why), where + why)) return;
        // The result is dropped on purpose: this render only fills the engine with sound that the
        // coming terminate and initialize must clear.
        renderSecond(in, size);
        stop(in);
        tresult r = in.component->terminate();
        k.expect(r == kResultOk, where + "terminate answered " + code(r));
        r = in.component->initialize(&c.hostApp);
        if (!k.expect(r == kResultOk, where + "initialize after terminate answered " + code(r)))
          return;
        k.expect(in.controller->setComponentHandler(&c.handler) == kResultOk, where + "no handler");
        const double mix = in.controller->getParamNormalized(kMix);
        // Mix was moved to 0.9 before terminate and its default is 0.3, so a value near 0.9 here
        // means the old state outlived initialize.
        k.expect(std::fabs(mix - 0.3) < 1e-12, where + "Mix kept " + num(mix) + " from before terminate");
        if (!k.expect(start(in, Setup{48000.0, size, 2, 512}, &why), where + why)) return;
        const Signal y = renderSecond(in, size);
        k.expect(allFinite(y), where + "output not finite");
        // Nothing but exact equality passes. A tolerance could hide a faint tail or a smoothed
        // parameter left over from before terminate.
        k.expect(maxDifference(y, fresh[size]) == 0.0,
                 where + "differs from a new instance by " + num(maxDifference(y, fresh[size])));
        stop(in);
      }
  }
}

// Component and controller are two interfaces of one object, so each round initialises that object
// twice and terminates it twice. The first initialize must answer kResultOk and the repeat
// kResultFalse, while both terminates must answer kResultOk.
void checkInitialisingTwice(Context& c, const Signal& fresh) {
  {
    Check k(c.report,
            "life cycle: initialize and terminate through both interfaces, 3 rounds on one object");
    Instance in;
    // The last argument leaves initialising to the loop; otherwise the first initialize below
    // would already be a repeat.
    if (!k.expect(in.create(c.factory, c.cid, &c.hostApp, nullptr, false), in.error())) return;
    for (int round = 0; round < 3; ++round) {
      const std::string where = "round " + std::to_string(round + 1) + ": ";
      tresult r = in.component->initialize(&c.hostApp);
      k.expect(r == kResultOk, where + "initialize answered " + code(r));
      r = in.controller->initialize(&c.hostApp);
      k.expect(r == kResultFalse, where + "the second initialize answered " + code(r));
      in.controller->setComponentHandler(&c.handler);
      std::string why;
      if (!k.expect(start(in, Setup{48000.0, kSample64, 2, 512}, &why), where + why)) return;
      const Signal y = renderSecond(in, kSample64);
      k.expect(maxDifference(y, fresh) == 0.0, where + "differs from a new instance");
      stop(in);
      // The handler is taken back before terminate, so the reference count checked at the end of
      // the round must be 0 again.
      in.controller->setComponentHandler(nullptr);
      r = in.controller->terminate();
      k.expect(r == kResultOk, where + "terminate answered " + code(r));
      r = in.component->terminate();
      k.expect(r == kResultOk, where + "the second terminate answered " + code(r));
      k.expect(c.handler.extraRefs() == 0, where + "handler still referenced");
    }
  }
}

}  // namespace

void checkLifecycle(Context& c) {
  using namespace lifecycle;
  for (State from : {State::kCreated, State::kTerminated, State::kInitialised, State::kSetUp,
                     State::kActive, State::kProcessing}) {
    Check k(c.report, std::string("life cycle: every call when ") + name(from) +
                          " answers as the sequence allows, 32- and 64-bit");
    for (const Step& step : steps()) {
      if (step.from != from) continue;
      for (int32 size : {kSample32, kSample64}) {
        // Every step gets its own instance for each size, since walk leaves the object in whatever
        // state the tested call led to.
        Instance in;
        if (!k.expect(in.create(c.factory, c.cid, &c.hostApp, nullptr, false), in.error())) return;
        const std::string fault = walk({in.component, in.processor}, step, size);
        k.expect(fault.empty(), std::string(name(step.call)) + ", " + sizeText(size) + ": " + fault);
      }
    }
  }

  // Reference renders from instances that have done nothing else; the two checks below compare
  // their reused objects with these.
  Signal fresh[2];
  for (int32 size : {kSample32, kSample64}) {
    Instance in;
    std::string why;
    if (in.create(c.factory, c.cid, &c.hostApp) && start(in, Setup{48000.0, size, 2, 512}, &why))
      fresh[size] = renderSecond(in, size);
  }
  checkReinitialising(c, fresh);
  // Only the 64-bit reference is passed, because that check renders in 64-bit alone.
  checkInitialisingTwice(c, fresh[kSample64]);
}

}  // namespace host
