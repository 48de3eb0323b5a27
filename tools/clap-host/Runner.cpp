/*
 * Plays audio through the host's plug-in instance in blocks and compares the results. Runner
 * tracks whether the instance is active; activate() must succeed before render() or reset(), while
 * flush() works either way and picks its thread by that state. Audio-thread calls run on a
 * short-lived std::thread that is joined before the method returns, so the caller waits while the
 * plug-in works. The free functions make repeatable input and judge the output.
 */
#include "tools/clap-host/Runner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace clap_host_tool {

// A refused activation leaves mActive false, so deactivate(), which the destructor also calls,
// then does nothing. The smallest block announced is 1 frame, which lets render() end on a short
// one.
bool Runner::activate(double rate, uint32_t maxFrames) {
  const clap_plugin* p = mHost.plugin();
  if (mActive || !p || !p->activate(p, rate, 1, maxFrames)) return false;
  mActive = true;
  mMaxFrames = maxFrames;
  return true;
}

void Runner::deactivate() {
  const clap_plugin* p = mHost.plugin();
  if (!mActive || !p) return;
  p->deactivate(p);
  mActive = false;
}

void Runner::flush(const std::vector<std::pair<clap_id, double>>& values, OutputEvents* out) {
  const auto* params = mHost.ext<clap_plugin_params>(CLAP_EXT_PARAMS);
  InputEvents in;
  for (const auto& [id, v] : values) in.value(0, id, v);
  OutputEvents ignored;
  const auto call = [&] { params->flush(mHost.plugin(), in.list(), (out ? out : &ignored)->list()); };
  if (mActive)
    std::thread(call).join();  // the audio thread's call while active
  else
    call();
}

// CLAP allows reset only on an active instance, so activate() comes first.
void Runner::reset() {
  const clap_plugin* p = mHost.plugin();
  std::thread([p] { p->reset(p); }).join();
}

// Gives stereo output whatever the input's channel count. ok turns false only when
// start_processing refuses, and the output then stays all zero; a block's error status is recorded
// without stopping the loop.
RenderResult Runner::render(const Audio& in, const RenderSetup& setup) {
  RenderResult r;
  const clap_plugin* p = mHost.plugin();
  const int64_t inFrames = in.channels.empty() ? 0 : static_cast<int64_t>(in.channels[0].size());
  const int64_t total = inFrames + setup.extraFrames;
  r.out.rate = in.rate;
  r.out.channels.assign(2, std::vector<float>(static_cast<size_t>(total)));

  std::thread audio([&] {
    if (!p->start_processing(p)) {
      r.ok = false;
      return;
    }
    const uint32_t maxBlock = *std::max_element(setup.blocks.begin(), setup.blocks.end());
    std::vector<float> inF[2], outF[2];
    std::vector<double> inD[2], outD[2];
    for (int c = 0; c < 2; ++c) {
      inF[c].resize(maxBlock), outF[c].resize(maxBlock), inD[c].resize(maxBlock), outD[c].resize(maxBlock);
    }
    size_t next = 0;
    int64_t frame = 0;
    for (size_t b = 0; frame < total; ++b) {
      // The pattern repeats and the last block is cut to fit: {512} over 1200 frames gives 512,
      // 512, 176.
      const uint32_t n = static_cast<uint32_t>(
          std::min<int64_t>(setup.blocks[b % setup.blocks.size()], total - frame));
      for (int c = 0; c < 2; ++c) {
        // A mono input feeds both sides (min(1, 0) is 0); with no channels src is -1 and the block
        // is silence.
        const int src = std::min<int>(c, static_cast<int>(in.channels.size()) - 1);
        for (uint32_t i = 0; i < n; ++i) {
          const float x = frame + i < inFrames && src >= 0 ? in.channels[src][frame + i] : 0.f;
          inF[c][i] = x;
          inD[c][i] = x;
        }
      }
      InputEvents events;
      // Takes the changes due before this block's end and makes their times relative to its start:
      // frame 700 with 512-frame blocks lands in the second at time 188. next never moves back,
      // hence the need for sorted changes.
      while (next < setup.changes.size() && setup.changes[next].frame < frame + n) {
        const TimedValue& t = setup.changes[next++];
        events.value(static_cast<uint32_t>(std::max<int64_t>(0, t.frame - frame)), t.id, t.value);
      }
      float* inPtrF[2] = {inF[0].data(), inF[1].data()};
      float* outPtrF[2] = {outF[0].data(), outF[1].data()};
      double* inPtrD[2] = {inD[0].data(), inD[1].data()};
      double* outPtrD[2] = {outD[0].data(), outD[1].data()};
      clap_audio_buffer inBuf{}, outBuf{};
      inBuf.channel_count = outBuf.channel_count = 2;
      if (setup.use64) {
        inBuf.data64 = inPtrD;
        // In place, the plug-in writes over its input, so the result is read back through outBuf
        // rather than from outF or outD.
        outBuf.data64 = setup.inPlace ? inPtrD : outPtrD;
      } else {
        inBuf.data32 = inPtrF;
        outBuf.data32 = setup.inPlace ? inPtrF : outPtrF;
      }
      clap_process pr{};
      pr.steady_time = frame;
      pr.frames_count = n;
      pr.audio_inputs = &inBuf;
      pr.audio_outputs = &outBuf;
      pr.audio_inputs_count = pr.audio_outputs_count = 1;
      pr.in_events = events.list();
      pr.out_events = r.events.list();
      r.statuses.push_back(p->process(p, &pr));
      for (int c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < n; ++i)
          r.out.channels[c][frame + i] = setup.use64 ? static_cast<float>(outBuf.data64[c][i])
                                                     : outBuf.data32[c][i];
      frame += n;
    }
    p->stop_processing(p);
  });
  audio.join();
  return r;
}

Audio noiseBurst(double rate, int frames, int burstFrames, uint32_t seed) {
  Audio a;
  a.rate = rate;
  a.channels.assign(2, std::vector<float>(static_cast<size_t>(frames)));
  uint32_t s = seed;
  for (int i = 0; i < std::min(frames, burstFrames); ++i)
    for (int c = 0; c < 2; ++c) {
      s = s * 1664525u + 1013904223u;
      // The top 24 bits of s fit a float exactly; 0 to 16777215 maps to -0.5 up to just below 0.5.
      a.channels[c][i] = (static_cast<float>(s >> 8) / 8388608.f - 1.f) * 0.5f;
    }
  return a;
}

Audio silence(double rate, int frames) { return noiseBurst(rate, frames, 0); }

double maxDifference(const Audio& a, const Audio& b) {
  if (a.channels.size() != b.channels.size()) return std::numeric_limits<double>::infinity();
  double d = 0.0;
  for (size_t c = 0; c < a.channels.size(); ++c) {
    if (a.channels[c].size() != b.channels[c].size()) return std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < a.channels[c].size(); ++i)
      d = std::max(d, std::fabs(static_cast<double>(a.channels[c][i]) - b.channels[c][i]));
  }
  return d;
}

// Compares bytes, so 0.0 and -0.0 count as different although maxDifference() gives 0 for them.
bool bitIdentical(const Audio& a, const Audio& b) {
  if (a.channels.size() != b.channels.size()) return false;
  for (size_t c = 0; c < a.channels.size(); ++c)
    if (a.channels[c].size() != b.channels[c].size() ||
        std::memcmp(a.channels[c].data(), b.channels[c].data(), a.channels[c].size() * sizeof(float)) != 0)
      return false;
  return true;
}

bool allFinite(const Audio& a) {
  for (const auto& ch : a.channels)
    for (float x : ch)
      if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace clap_host_tool
