// Activation at odd rates, processing at odd block sizes, events inside and at the edges of
// blocks, reset, 64-bit and in-place buffers, tail reporting.
#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "tools/clap-host/Checks.h"
#include "tools/clap-host/Runner.h"

namespace clap_host_tool {

using host::Check;

// The rate check builds a fresh plug-in for each rate, but all later checks share one host,
// plug-in and Runner. Parameter values therefore carry over from one block to the next, so moving
// a block or dropping one of its flushes changes what the following blocks start from.
void checkAudio(host::Report& report, Context& ctx) {
  std::string why;
  {
    Check c(report, "activate: the rates the engine runs at, and no others");
    struct Rate {
      double rate;
      bool ok;
    };
    // The values straddle both limits: 8000 and 768000 must be taken, 7999 and 768001 refused.
    // Zero, NaN and a negative rate must be refused as well; NaN fails every ordinary comparison,
    // so a range test written the wrong way round would let it through.
    for (const Rate& r : std::vector<Rate>{{8000, true}, {7999, false}, {11025, true}, {44100, true},
                                           {88200, true}, {192000, true}, {768000, true},
                                           {768001, false}, {0, false}, {NAN, false}, {-48000, false}}) {
      Host h;
      h.create(ctx.factory, ctx.descriptor->id, why);
      Runner run(h);
      const bool ok = run.activate(r.rate, 4096);
      c.expect(ok == r.ok, std::to_string(r.rate) + (ok ? " Hz was taken" : " Hz was refused"));
      if (!ok) continue;
      // Activating while already active has to fail, and the render below then shows that the
      // refused call left the first activation working.
      c.expect(!run.activate(r.rate, 4096), "a second activate succeeded");
      const Audio x = noiseBurst(r.rate, 6000, 2000);
      // The sizes run from a single frame up to 4096, the same figure that was given to activate.
      const RenderResult y = run.render(x, inBlocks({1, 7, 64, 513, 4096, 31}));
      c.expect(y.ok && allFinite(y.out), std::to_string(r.rate) + " Hz: output not finite");
      // The difference from silence is the output's peak, so this rules out a render that is
      // finite only because nothing came out.
      c.expect(maxDifference(y.out, silence(r.rate, 6000)) > 1e-4, std::to_string(r.rate) + " Hz: silent");
      c.expect(h.log.misuse.empty(), "misuse: " + (h.log.misuse.empty() ? "" : h.log.misuse[0]));
    }
  }
  Host host;
  if (!host.create(ctx.factory, ctx.descriptor->id, why)) return;
  Runner run(host);
  const clap_plugin* p = host.plugin();
  const clap_id mix = findParam(p, "Mix"), decay = findParam(p, "Decay"), mode = findParam(p, "Mode");
  const clap_id freeze = findParam(p, "Freeze"), bypass = findParam(p, "Bypass");
  run.activate(48000, 4096);
  const Audio x = noiseBurst(48000, 24000, 4800);
  {
    Check c(report, "process: the same after a reset, 64-bit close to 32-bit, in place the same");
    // This render is the reference for the whole block. Each variant below starts after a reset or
    // a new activation, because the tail left by the previous render would otherwise leak into the
    // comparison.
    const RenderResult first = run.render(x, inBlocks({512}));
    run.reset();
    const RenderResult second = run.render(x, inBlocks({512}));
    c.expect(bitIdentical(first.out, second.out), "a reset does not give the same sound again");
    // Offline renders as realtime does.
    const auto* render = host.ext<clap_plugin_render>(CLAP_EXT_RENDER);
    // The render mode is switched while the plug-in is inactive, and the activation that follows
    // takes the place of the reset before the next render.
    run.deactivate();
    c.expect(render && render->set(p, CLAP_RENDER_OFFLINE), "offline mode refused");
    run.activate(48000, 4096);
    c.expect(bitIdentical(run.render(x, inBlocks({512})).out, first.out), "offline sounds different");
    if (render) render->set(p, CLAP_RENDER_REALTIME);
    run.reset();
    RenderSetup inPlace;
    inPlace.inPlace = true;
    c.expect(bitIdentical(run.render(x, inPlace).out, first.out), "in place sounds different");
    run.reset();
    RenderSetup wide;
    wide.use64 = true;
    const double d = maxDifference(run.render(x, wide).out, first.out);
    // 64-bit buffers round differently, so equality of bits is not asked for here. The limit of
    // 1e-5 is about -100 dB relative to full scale.
    c.expect(d < 1e-5, "64-bit differs from 32-bit by " + std::to_string(d));
    run.reset();
    const RenderResult odd = run.render(x, inBlocks({1, 3, 700, 129}));
    c.expect(maxDifference(odd.out, first.out) < 1e-5, "odd block sizes sound different");
  }
  {
    Check c(report, "events: sample-accurate inside a block, and at its edges");
    // A change at frame 5000, inside the block 4608..5119: nothing of it before that frame,
    // and it is heard from there, not from the next block.
    run.reset();
    const RenderResult base = run.render(x, inBlocks({512}));
    RenderSetup inside;
    // Frame 5000 lies 392 frames into its block (4608 + 392). This render also leaves Decay at
    // 6.0, which the malformed-event loop below relies on when it checks that Decay is unchanged.
    inside.changes = {{5000, mix, 90.0}, {5000, decay, 6.0}};
    run.reset();
    const RenderResult a = run.render(x, inside);
    // Stays -1 if the two renders never differ, and that fails the lower bound below, so a change
    // that was ignored is caught too. The upper bound 5120 is where the next 512-frame block
    // begins.
    int64_t firstDifference = -1;
    for (size_t i = 0; i < a.out.channels[0].size() && firstDifference < 0; ++i)
      if (a.out.channels[0][i] != base.out.channels[0][i] || a.out.channels[1][i] != base.out.channels[1][i])
        firstDifference = static_cast<int64_t>(i);
    c.expect(firstDifference >= 5000 && firstDifference < 5120,
             "a change sent for frame 5000 is first heard at " + std::to_string(firstDifference));
    // First frame, last frame, and an event stamped past the block's end.
    for (uint32_t at : {0u, 255u, 256u, 1000u}) {
      InputEvents in;
      in.value(at, mix, 12.5);
      // It names Mix with 77 and comes after the valid 12.5, so a plug-in that ignored the space
      // id would end up at 77 and fail the check on Mix.
      clap_event_param_value foreign{};
      foreign.header = {sizeof foreign, 0, 7, CLAP_EVENT_PARAM_VALUE, 0};
      foreign.param_id = mix;
      foreign.value = 77.0;
      in.raw(&foreign, sizeof foreign);  // another event space: not ours to read
      // The header claims 8 bytes, less than a clap_event_header itself takes. Reading param_id or
      // value from it would run past the event, so the size has to be checked before the cast.
      clap_event_header tiny{8, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
      in.raw(&tiny, sizeof tiny);  // too short to be a value
      in.value(at, 12345, 1.0);    // no such parameter
      in.value(at, decay, NAN);    // no value
      std::vector<float> l(256), r(256), ol(256), orr(256);
      float* ins[2] = {l.data(), r.data()};
      float* outs[2] = {ol.data(), orr.data()};
      clap_audio_buffer ib{}, ob{};
      ib.data32 = ins, ob.data32 = outs, ib.channel_count = ob.channel_count = 2;
      OutputEvents out;
      clap_process pr{};
      // In CLAP, -1 says that the host has no steady time to offer.
      pr.steady_time = -1;
      pr.frames_count = 256;
      pr.audio_inputs = &ib, pr.audio_outputs = &ob;
      pr.audio_inputs_count = pr.audio_outputs_count = 1;
      pr.in_events = in.list(), pr.out_events = out.list();
      int32_t status = 0;
      // A short-lived thread plays the audio thread, since start, process and stop all belong
      // there. The join also makes status and the new parameter values visible to the reads that
      // follow.
      std::thread([&] {
        p->start_processing(p);
        status = p->process(p, &pr);
        p->stop_processing(p);
      }).join();
      double v = 0, d = 0;
      host.ext<clap_plugin_params>(CLAP_EXT_PARAMS)->get_value(p, mix, &v);
      host.ext<clap_plugin_params>(CLAP_EXT_PARAMS)->get_value(p, decay, &d);
      c.expect(status != CLAP_PROCESS_ERROR, "process failed with an event at " + std::to_string(at));
      c.expect(v == 12.5, "an event at " + std::to_string(at) + " did not set Mix");
      c.expect(d == 6.0, "an event without a value changed Decay");
    }
    // A process call without events, ports or channels.
    clap_process empty{};
    empty.frames_count = 64;
    int32_t status = 0;
    std::thread([&] {
      p->start_processing(p);
      status = p->process(p, &empty);
      p->stop_processing(p);
    }).join();
    c.expect(status != CLAP_PROCESS_ERROR, "a block without buffers or events failed");
    c.expect(host.log.requestCallback > 0, "host values never asked for the main thread");
    p->on_main_thread(p);
  }
  {
    Check c(report, "tail: the plug-in's length, infinite while frozen, changes told");
    const auto* tail = host.ext<clap_plugin_tail>(CLAP_EXT_TAIL);
    run.flush({{mode, 1}, {decay, 2.0}, {freeze, 0}, {bypass, 0}});
    const uint32_t t2 = tail->get(p);
    // The tail is counted in frames, so at 48 kHz it must lie between 96000 and 480000: longer
    // than the Decay time, yet still finite.
    c.expect(t2 > 2.0 * 48000 && t2 < 10.0 * 48000, "tail at Decay 2 s is " + std::to_string(t2));
    // The counter has been running since the host was created, so only an increase from this point
    // shows that the new Decay was reported.
    const int told = host.log.tailChanged;
    RenderSetup longer;
    longer.changes = {{100, decay, 8.0}};
    run.render(silence(48000, 1024), longer);
    c.expect(tail->get(p) > t2, "a longer Decay does not lengthen the tail");
    c.expect(host.log.tailChanged > told, "the host was not told the tail changed");
    RenderSetup frozen;
    frozen.changes = {{0, mode, 2}, {0, freeze, 1}};
    const RenderResult r = run.render(silence(48000, 1024), frozen);
    c.expect(tail->get(p) >= CLAP_TAIL_INFINITE, "a frozen Eclipse has a finite tail");
    // The input is silent, so the frozen tail alone is the reason to go on. The last block's
    // status counts, as that is what a host would act on.
    c.expect(!r.statuses.empty() && r.statuses.back() == CLAP_PROCESS_CONTINUE,
             "a frozen Eclipse lets the host stop processing");
    // Host automation leaving Eclipse never lets go of the frozen tail (only the editor does).
    RenderSetup leave;
    leave.changes = {{10, mode, 0}};
    run.render(silence(48000, 512), leave);
    // Gives the plug-in its main-thread turn and then an empty flush, the two places where a
    // delayed edit of Freeze could surface. Freeze must still read 1 and no event may have been
    // sent.
    p->on_main_thread(p);
    OutputEvents edits;
    run.flush({}, &edits);
    double frozen2 = 0;
    host.ext<clap_plugin_params>(CLAP_EXT_PARAMS)->get_value(p, freeze, &frozen2);
    c.expect(frozen2 == 1.0 && edits.events.empty(), "automating Mode to Cloudy switched Freeze off");
    run.flush({{freeze, 0}});
    c.expect(tail->get(p) < CLAP_TAIL_INFINITE, "the tail stays infinite after Freeze off");
    c.expect(host.log.misuse.empty(), "misuse: " + (host.log.misuse.empty() ? "" : host.log.misuse[0]));
  }
  {
    Check c(report, "bypass: passes the input once faded, and comes back");
    run.flush({{mode, 1}, {decay, 2.0}, {bypass, 1}});
    run.reset();
    const RenderResult r = run.render(x, inBlocks({512}));
    bool dry = true;
    for (int c2 = 0; c2 < 2; ++c2)
      for (size_t i = 4096; i < x.channels[c2].size(); ++i)
        dry = dry && r.out.channels[c2][i] == x.channels[c2][i];
    c.expect(dry, "bypassed output is not the input");
    run.flush({{bypass, 0}});
  }
  {
    // Hosts save, load, read values and recall presets on the main thread while the audio
    // thread runs (run it under the thread sanitizer to see the two meet).
    Check c(report, "concurrency: state, values and presets on the main thread while processing");
    const auto* state = host.ext<clap_plugin_state>(CLAP_EXT_STATE);
    const auto* params = host.ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    const auto* presets = host.ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    Streams saved;
    state->save(p, saved.out());
    std::atomic<bool> running{true};
    OutputEvents sent;
    // Like sent, this is a plain object that the audio thread alone touches until the join; only
    // running is shared while both threads work, hence the atomic.
    bool finite = true;
    std::thread audio([&] {
      std::vector<float> l(256, 0.f), r(256, 0.f), ol(256), orr(256);
      float* ins[2] = {l.data(), r.data()};
      float* outs[2] = {ol.data(), orr.data()};
      clap_audio_buffer ib{}, ob{};
      ib.data32 = ins, ob.data32 = outs, ib.channel_count = ob.channel_count = 2;
      p->start_processing(p);
      // The b < 4 part guarantees a few processed blocks even if the main thread finishes its
      // rounds before this thread gets going.
      for (int b = 0; running.load() || b < 4; ++b) {
        InputEvents in;
        // The event's offset moves one frame per block and wraps at 256, so it stays inside the
        // block, while Mix cycles through 20 to 69.
        in.value(b % 256, mix, 20.0 + b % 50);
        l[0] = r[0] = b % 7 == 0 ? 0.5f : 0.f;
        clap_process pr{};
        pr.steady_time = int64_t(b) * 256;
        pr.frames_count = 256;
        pr.audio_inputs = &ib, pr.audio_outputs = &ob;
        pr.audio_inputs_count = pr.audio_outputs_count = 1;
        pr.in_events = in.list(), pr.out_events = sent.list();
        p->process(p, &pr);
        for (int i = 0; i < 256; ++i) finite = finite && std::isfinite(ol[i]) && std::isfinite(orr[i]);
      }
      p->stop_processing(p);
    });
    const char* keys[] = {"deep-space", "small-room", "dawn-bloom"};
    for (int round = 0; round < 30; ++round) {
      // Rewinds the stream so that each round loads the same saved bytes from the beginning.
      saved.readPos = 0;
      state->load(p, saved.in());
      presets->from_location(p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, keys[round % 3]);
      for (uint32_t i = 0; i < params->count(p); ++i) {
        clap_param_info info{};
        params->get_info(p, i, &info);
        double v = 0;
        char text[64];
        params->get_value(p, info.id, &v);
        params->value_to_text(p, info.id, v, text, sizeof text);
      }
      p->on_main_thread(p);
    }
    running = false;
    audio.join();
    OutputEvents rest;
    // Collects events still waiting when the audio thread stopped. The checks below read sent
    // first and rest second, keeping the order in which the host received them.
    run.flush({}, &rest);
    c.expect(finite, "the output was not finite");
    std::map<clap_id, int> open;
    bool balanced = true;
    for (const auto* list : {&sent.events, &rest.events})
      for (const OutputEvents::Event& e : *list) {
        // The count per parameter may only go 0, 1, 0. A second begin finds 1 and an end without a
        // begin reaches -1; either one clears balanced.
        if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN) balanced = balanced && open[e.param]++ == 0;
        if (e.type == CLAP_EVENT_PARAM_GESTURE_END) balanced = balanced && --open[e.param] == 0;
      }
    c.expect(balanced, "gestures were not balanced");
    // The audio thread automates Mix only, so Decay moves through the state loads and presets. The
    // last value sent to the host must match the plug-in's own exactly, or the host would show a
    // stale one.
    double held = 0, last = -1;
    params->get_value(p, decay, &held);
    for (const auto* list : {&sent.events, &rest.events})
      for (const OutputEvents::Event& e : *list)
        if (e.type == CLAP_EVENT_PARAM_VALUE && e.param == decay) last = e.value;
    c.expect(last == held, "the host's last Decay is not the plug-in's");
  }
  {
    Check c(report, "thread-check: calls on the wrong thread reach the host's log");
    // Starts from an empty log, so the messages found below can only come from the wrong calls
    // made here on purpose.
    host.log.misuse.clear();
    Streams out;
    const auto* state = host.ext<clap_plugin_state>(CLAP_EXT_STATE);
    std::thread([&] { state->save(p, out.out()); }).join();
    clap_process empty{};
    empty.frames_count = 16;
    p->start_processing(p);  // here the main thread: wrong
    p->process(p, &empty);
    p->stop_processing(p);
    const auto told = [&](const char* what) {
      for (const std::string& m : host.log.misuse)
        if (m.find(what) != std::string::npos) return true;
      return false;
    };
    c.expect(told("state.save called off the main thread"), "a save off the main thread went unmentioned");
    c.expect(told("process called off the audio thread"), "process on the main thread went unmentioned");
    // A call on the wrong thread is reported but still carried out, so the state must have been
    // written.
    c.expect(!out.bytes.empty(), "the save itself did not happen");
    host.log.misuse.clear();
  }
  run.deactivate();
}

}  // namespace clap_host_tool
