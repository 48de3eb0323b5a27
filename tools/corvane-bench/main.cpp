// corvane-bench: CPU cost of Corvane per mode and heavy feature, side by side with peer
// reverbs from Debian's LV2 packages, on the same stereo noise in one run. Not a test.

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/BlockDriver.h"
#include "engine/DspCommon.h"
#include "engine/SimdTypes.h"
#include "tools/corvane-bench/Lv2Peer.h"
#include "tools/render/Rt60.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

// Measures how much CPU time each reverb setting needs to render the same noise, and prints a
// table. Corvane settings run straight through a BlockDriver, while Corvane.lv2 and the peers run
// through Lv2Peer. Both are wrapped as Contenders, so the timing code sees only a restart and a
// block call. main builds the list, times the whole list once per round keeping the least time,
// and only then measures the decay times. Both kinds of pass restart a contender first, so no tail
// carries over from the pass before.
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
// At 48 kHz this is 24000 frames, which is not a whole number of 512-frame blocks, so a change
// lands on the first block that starts at or after the mark.
constexpr double kModeChangeSeconds = 0.5;

struct Noise {
  std::vector<float> left, right;
};

// The seed is fixed, so separate runs with the same length render identical noise. Left and right
// take alternate draws from one generator, which makes the channels differ. 20 s gives 960000
// frames.
Noise makeNoise(double seconds) {
  const auto frames = static_cast<size_t>(seconds * kRate);
  Noise n{std::vector<float>(frames), std::vector<float>(frames)};
  uint32_t seed = 0x5EEDu;
  for (size_t i = 0; i < frames; ++i) {
    seed = dsp::lcgNext(seed);
    n.left[i] = static_cast<float>(dsp::lcgUnit(seed) - 0.5);
    seed = dsp::lcgNext(seed);
    n.right[i] = static_cast<float>(dsp::lcgUnit(seed) - 0.5);
  }
  return n;
}

// This clock advances only while the calling thread is running, so time lost to other processes is
// left out. Work handed to another thread would be left out too.
double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Something that renders the noise block by block: a Corvane setting or a peer.
struct Contender {
  std::string name;
  // Peers get a "vs" column of their own in the table; the others get only a row.
  bool peer = false;
  std::function<void()> restart;
  // The last argument is the frame at which the block starts, counted from the restart. Mode
  // cycling derives the current mode from it.
  std::function<void(const float*, const float*, float*, float*, int, int64_t)> block;
  double best = 0.0;  // least CPU seconds over the rounds
  // Both flags are sticky over the rounds: one non-finite sample clears finite for good, and one
  // non-zero sample clears silent. A NaN compares unequal to zero, so it clears both.
  bool finite = true;
  bool silent = true;
  double t30 = 0.0;  // of the impulse response, 1 kHz octave: shows the settings compare
};

struct CorvaneCase {
  const char* name;
  std::vector<std::pair<ParamId, double>> values;
  bool cycleModes;  // Cloudy, Full Sun, Eclipse in turn, a change every 0.5 s
};

// std::function needs copyable callables, so the two lambdas share the driver through a
// shared_ptr. Each holds its own copy of the values: the block lambda may overwrite its mode while
// restart still resets to the first one.
Contender makeCorvane(const CorvaneCase& c) {
  ParamSnapshot values = defaultSnapshot();
  for (const auto& [id, v] : c.values) values[id] = v;
  auto driver = std::make_shared<BlockDriver>();
  driver->reset(kRate, values);  // prepares: allocation stays out of the timing
  Contender k;
  k.name = std::string("Corvane ") + c.name;
  k.restart = [driver, values] { driver->reset(kRate, values); };
  const bool cycle = c.cycleModes;
  const int firstMode = static_cast<int>(values[kMode]);
  const auto changeFrames = static_cast<int64_t>(kModeChangeSeconds * kRate);
  k.block = [driver, values, cycle, firstMode, changeFrames](const float* inL, const float* inR,
                                                             float* outL, float* outR, int n,
                                                             int64_t start) mutable {
    // Integer division turns the position into a count of changes. With a first mode of 0, the
    // block at frame 23552 gives 0, the one at 24064 gives 1, and the one at 72192 gives 3 % 3, so
    // mode 0 again. The mode depends only on the position, so every round repeats the same
    // sequence.
    if (cycle) values[kMode] = (firstMode + start / changeFrames) % 3;
    const float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    driver->process(in, 2, out, 2, n, values);
  };
  return k;
}

struct PeerSpec {
  const char* label;
  const char* uri;
  std::vector<std::pair<std::string, float>> controls;
};

// Settings that measure a T30 of 1.8 s at 48 kHz, pre-delay 20 ms, and the wet share near 30 %.
const std::vector<PeerSpec> kPeers = {
    {"Dragonfly Hall", "https://github.com/michaelwillis/dragonfly-reverb",
     {{"decay", 1.8f}, {"delay", 20.0f}, {"size", 24.0f}, {"dry_level", 70.0f}, {"late_level", 30.0f}}},
    {"Dragonfly Room", "urn:dragonfly:room",
     {{"decay", 1.8f}, {"predelay", 20.0f}, {"size", 16.0f}, {"dry_level", 70.0f}, {"late_level", 30.0f}}},
    {"Dragonfly Plate", "urn:dragonfly:plate",
     {{"decay", 1.9f}, {"predelay", 20.0f}, {"dry_level", 70.0f}, {"early_level", 30.0f}}},
    {"Calf Reverb", "http://calf.sourceforge.net/plugins/Reverb",
     {{"decay_time", 0.8f}, {"room_size", 1.0f}, {"predelay", 20.0f}, {"dry", 0.7f}, {"amount", 0.3f}}},
};

// The plug-in itself as the host loads it: Corvane.lv2 through the same lilv path as the
// peers, beside the driver rows of the same settings.
const std::vector<PeerSpec> kCorvaneLv2 = {
    {"Corvane.lv2 Cloudy", "https://orvenne.audio/plugins/corvane", {{"mode", 0.f}}},
    {"Corvane.lv2 Full Sun", "https://orvenne.audio/plugins/corvane", {{"mode", 1.f}}},
    {"Corvane.lv2 Eclipse", "https://orvenne.audio/plugins/corvane", {{"mode", 2.f}}},
};

// The listed values are laid over the default snapshot, so what a row doesn't name stays at its
// default. In a cycling row the mode is just the starting point.
const std::vector<CorvaneCase> kCorvaneCases = {
    {"Cloudy", {{kMode, 0}}, false},
    {"Full Sun", {{kMode, 1}}, false},
    {"Eclipse", {{kMode, 2}}, false},
    {"Cloudy, Bloom 100", {{kMode, 0}, {kBloom, 100}}, false},
    {"Cloudy, Dual Horizon 60", {{kMode, 0}, {kDualHorizon, 60}}, false},
    {"Full Sun, Dual Horizon 60", {{kMode, 1}, {kDualHorizon, 60}}, false},
    {"Eclipse, Dual Horizon 60", {{kMode, 2}, {kDualHorizon, 60}}, false},
    {"Full Sun, Gravity 80", {{kMode, 1}, {kGravity, 80}}, false},
    {"Full Sun, Wind 70", {{kMode, 1}, {kOzariWind, 70}}, false},
    {"mode change every 0.5 s", {{kMode, 0}}, true},
    {"all heavy + mode changes",
     {{kMode, 0}, {kBloom, 100}, {kDualHorizon, 60}, {kGravity, 80}, {kOzariWind, 70}},
     true},
};

// CPU seconds to render all of `noise` through `k`.
double timeOnce(Contender& k, const Noise& noise, std::vector<float>& outL, std::vector<float>& outR) {
  // The restart comes before the first clock reading, so clearing the state isn't counted.
  k.restart();
  const auto frames = static_cast<int64_t>(noise.left.size());
  const double t0 = threadCpuSeconds();
  for (int64_t pos = 0; pos < frames; pos += kBlock) {
    // The last block may be short: 1 s is 48000 frames, which makes 93 full blocks and one of 384.
    const int n = static_cast<int>(std::min<int64_t>(kBlock, frames - pos));
    k.block(noise.left.data() + pos, noise.right.data() + pos, outL.data() + pos,
            outR.data() + pos, n, pos);
  }
  const double t1 = threadCpuSeconds();
  // The output is scanned after the second clock reading, so the scan costs the contender nothing.
  for (size_t i = 0; i < outL.size(); ++i) {
    if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) k.finite = false;
    if (outL[i] != 0.0f || outR[i] != 0.0f) k.silent = false;
  }
  return t1 - t0;
}

// T30 in the 1 kHz octave of the response to a unit impulse on both inputs.
double impulseT30(Contender& k, double seconds) {
  // There must be at least one frame, since the impulse is written at index 0. The 4 s that main
  // asks for make 192000 frames, or 375 full blocks.
  const auto frames = static_cast<size_t>(seconds * kRate);
  std::vector<float> in(frames, 0.0f);
  in[0] = 1.0f;
  std::vector<std::vector<float>> out(2, std::vector<float>(frames));
  k.restart();
  for (size_t pos = 0; pos < frames; pos += kBlock) {
    const int n = static_cast<int>(std::min<size_t>(kBlock, frames - pos));
    k.block(in.data() + pos, in.data() + pos, out[0].data() + pos, out[1].data() + pos, n,
            static_cast<int64_t>(pos));
  }
  return rt60::measureOctave1k(out, kRate);
}

// The whole text must be a number within lo to hi. "20s" stops before the end, an empty text or an
// overflow sets an error code, and in each case out keeps its old value, so the defaults survive.
bool parseCount(const char* text, int lo, int hi, int& out) {
  int v = 0;
  const char* end = text + std::strlen(text);
  const auto r = std::from_chars(text, end, v);
  if (r.ec != std::errc() || r.ptr != end || v < lo || v > hi) return false;
  out = v;
  return true;
}

const char* kUsage =
    "Usage: corvane-bench [--seconds N] [--rounds N] [--no-peers] [--only TEXT] [--lv2-bundle DIR]\n"
    "Renders N seconds (default 20) of stereo noise at 48 kHz in host blocks of 512 through\n"
    "Corvane in each mode and with its heavy features, and through the peer reverbs, and\n"
    "prints the least CPU time over the rounds (default 3) per second of audio. Corvane.lv2\n"
    "(from DIR, by default the build tree's) runs through the peers' LV2 host as well.\n"
    "--only TEXT keeps the cases whose name holds TEXT (for profiling one case).\n";

}  // namespace

int main(int argc, char** argv) {
  int seconds = 20, rounds = 3;
  bool peers = true;
  std::string only;
  std::string lv2Bundle = CORVANE_LV2_BUNDLE;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--lv2-bundle" && i + 1 < argc) {
      lv2Bundle = argv[++i];
      continue;
    }
    // The value is parsed inside the condition. A missing or out-of-range one, such as "--seconds
    // 0", falls through to the last branch, which names the option and exits with 2.
    if (a == "--seconds" && i + 1 < argc && parseCount(argv[i + 1], 1, 3600, seconds)) {
      ++i;
    } else if (a == "--rounds" && i + 1 < argc && parseCount(argv[i + 1], 1, 100, rounds)) {
      ++i;
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--no-peers") {
      peers = false;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "corvane-bench: bad argument '%s'.\n%s", a.c_str(), kUsage);
      return 2;
    }
  }

#if defined(__SSE__) || defined(__x86_64__)
  // Hosts run plug-ins with denormals flushed; the Corvane driver sets this itself.
  _mm_setcsr(_mm_getcsr() | 0x8040u);
#endif

  const Noise noise = makeNoise(seconds);
  std::vector<float> outL(noise.left.size()), outR(noise.left.size());

  std::vector<Contender> all;
  // The match is case-sensitive and may sit anywhere in the name. Without --only the search text
  // is empty, and strstr finds that in every name.
  auto wanted = [&](const char* name) { return std::strstr(name, only.c_str()) != nullptr; };
  for (const CorvaneCase& c : kCorvaneCases)
    if (wanted(c.name)) all.push_back(makeCorvane(c));

  // Declared before the loaded peers, so that they are destroyed first and the world they were
  // loaded from outlives them.
  std::unique_ptr<Lv2World> world = std::make_unique<Lv2World>(lv2Bundle);
  std::vector<std::unique_ptr<Lv2Peer>> loaded;
  std::vector<PeerSpec> hosted = kCorvaneLv2;
  // --no-peers leaves out only the other reverbs; the Corvane.lv2 rows stay.
  if (peers) hosted.insert(hosted.end(), kPeers.begin(), kPeers.end());
  {
    for (const PeerSpec& spec : hosted) {
      if (!wanted(spec.label)) continue;
      auto peer = std::make_unique<Lv2Peer>();
      std::string error;
      // A plug-in that can't be loaded costs only its own row: the reason is printed and the run
      // goes on.
      if (!peer->load(*world, spec.uri, kRate, kBlock, spec.controls, error)) {
        std::printf("%s (%s) %s: skipped.\n", spec.label, spec.uri, error.c_str());
        continue;
      }
      // The lambdas hold a plain pointer because a unique_ptr can't be copied into a
      // std::function. Moving the owner into loaded leaves the object where it is, even when that
      // vector grows.
      Lv2Peer* raw = peer.get();
      Contender k;
      k.name = spec.label;
      // Corvane.lv2 rows go through the peers' host but must not become a column to compare
      // against.
      k.peer = std::strncmp(spec.label, "Corvane", 7) != 0;
      k.restart = [raw] { raw->restart(); };
      k.block = [raw](const float* inL, const float* inR, float* oL, float* oR, int n, int64_t) {
        raw->run(inL, inR, oL, oR, n);
      };
      all.push_back(std::move(k));
      loaded.push_back(std::move(peer));
    }
  }

  // Rounds over every contender in turn, so a slow spell of the machine hits all alike.
  for (int r = 0; r < rounds; ++r)
    for (Contender& k : all) {
      const double t = timeOnce(k, noise, outL, outR);
      // best starts at 0, so the first round has to set it outright; a minimum would stay at 0.
      k.best = (r == 0) ? t : std::min(k.best, t);
    }

  std::printf("\n%d s of stereo noise, %.0f Hz, host blocks of %d, least thread CPU time of %d "
              "rounds, Corvane's %s path\n\n",
              seconds, kRate, kBlock, rounds, simd::pathName(simd::preferredPath()));
  // These point into all, so nothing may be added to that vector from here on.
  std::vector<const Contender*> peerList;
  for (const Contender& k : all)
    if (k.peer) peerList.push_back(&k);

  // This runs after the last round, because it restarts each contender and would otherwise break
  // up the timing rounds.
  for (Contender& k : all) k.t30 = impulseT30(k, 4.0);

  std::printf("%-36s %10s %10s %8s", "", "ms CPU/s", "x realtime", "T30 1k");
  for (const Contender* p : peerList) std::printf(" %16s", ("vs " + p->name).c_str());
  std::printf("\n");
  for (const Contender& k : all) {
    // For example, 0.2 s of CPU for 20 s of audio gives 0.01, printed as 10.00 ms per second and
    // 100.0 times real time.
    const double perSecond = k.best / seconds;
    std::printf("%-36s %10.2f %10.1f %7.2fs", k.name.c_str(), perSecond * 1000.0,
                perSecond > 0.0 ? 1.0 / perSecond : 0.0, k.t30);
    // A peer that took 0.6 s against 0.2 s here prints 3.00x, and a peer's own row shows 1.00x
    // against itself. A time of zero prints 0 instead of dividing.
    for (const Contender* p : peerList) std::printf(" %15.2fx", k.best > 0.0 ? p->best / k.best : 0.0);
    std::printf("%s%s\n", k.finite ? "" : "  (non-finite output!)", k.silent ? "  (silent!)" : "");
  }
  if (!peerList.empty())
    std::printf("\nvs PEER: how many times faster than that peer (its CPU time / this one's).\n"
                "T30 1k: measured decay of the impulse response in the 1 kHz octave (Corvane\n"
                "at Decay 1.8 s); a mode-changing case has no single decay.\n");
  return 0;
}
