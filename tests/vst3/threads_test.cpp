// Several threads at once, as hosts really run plug-ins: automation on the audio thread while
// the UI thread sets values and the host thread saves and restores state; and many instances
// created, run and destroyed side by side. Run under the address and undefined-behaviour
// sanitizers to catch what the checks here cannot see.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "host_fakes.h"

namespace {

using namespace vst3test;

// Values the host threads write: every one of them is a valid normalised value, so anything
// else read back is a torn or corrupted value.
double sweep(int step) { return (step % 101) / 100.0; }

bool isNormalised(double v) { return v >= 0.0 && v <= 1.0; }

TEST(Vst3Threads, parameter_changes_from_three_threads_while_processing) {
  Instance inst;
  inst.start(48000.0, kSample32, 256);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};

  std::thread audio([&] {
    Bus<float> in(2, 128), out(2, 128);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 128; ++i) in.channels[c][i] = static_cast<float>(testSample(c, i));
    for (int block = 0; !stop; ++block) {
      ParamChanges changes;
      changes.add(6, sweep(block)).add(3, sweep(block * 7), 64).add(kBypassParamId, block % 50 == 0);
      ProcessData d = processData(&in, &out, 128, &changes);
      if (inst.processor->process(d) != kResultOk) ++bad;
      for (auto& c : out.channels)
        for (float s : c)
          if (!std::isfinite(s)) ++bad;
    }
  });
  std::thread ui([&] {
    for (int step = 0; !stop; ++step) {
      const ParamID id = static_cast<ParamID>((step % 3) * 5 + 2);  // Size, Output, Orbit
      inst.controller->setParamNormalized(id, sweep(step));
      for (ParamID read : {2u, 3u, 6u, 12u, 18u, kBypassParamId})
        if (!isNormalised(inst.controller->getParamNormalized(read))) ++bad;
    }
  });
  std::thread host([&] {
    const uint32 longest = static_cast<uint32>((120.0 + 0.25) * 48000.0);
    while (!stop) {
      MemoryStream s;
      if (inst.component->getState(&s) != kResultOk || s.bytes.size() != 196) {
        ++bad;
        continue;
      }
      for (int i = 0; i < 24; ++i) {
        double v;
        std::memcpy(&v, s.bytes.data() + 8 * i, 8);  // the machines here are little-endian
        const ParamID id = static_cast<ParamID>(i);
        const double lo = inst.controller->normalizedParamToPlain(id, 0.0);
        const double hi = inst.controller->normalizedParamToPlain(id, 1.0);
        if (!(v >= lo && v <= hi)) ++bad;
      }
      const uint32 tail = inst.processor->getTailSamples();
      if (tail == 0 || tail > longest) ++bad;
    }
  });

  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  stop = true;
  audio.join();
  ui.join();
  host.join();
  EXPECT_EQ(bad, 0);
}

TEST(Vst3Threads, state_restored_on_the_host_thread_while_the_audio_thread_runs) {
  // What Ardour does when it opens a project: the state arrives after activation.
  Instance source;
  source.setPlain(0, 2);
  source.setPlain(3, 9.5);
  source.setPlain(6, 55);
  const auto saved = source.state();

  Instance inst;
  inst.start(48000.0, kSample64, 512);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread audio([&] {
    Bus<double> in(2, 512), out(2, 512);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 512; ++i) in.channels[c][i] = testSample(c, i);
    while (!stop) {
      ProcessData d = processData(&in, &out, 512);
      if (inst.processor->process(d) != kResultOk) ++bad;
      for (auto& c : out.channels)
        for (double s : c)
          if (!std::isfinite(s)) ++bad;
    }
  });
  for (int round = 0; round < 200; ++round) {
    MemoryStream a(saved), b(saved);
    if (inst.component->setState(&a) != kResultOk) ++bad;
    if (inst.controller->setComponentState(&b) != kResultOk) ++bad;
  }
  stop = true;
  audio.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(inst.state(), saved);
}

TEST(Vst3Threads, thirty_two_instances_at_once_sound_alike_and_alone) {
  constexpr int kInstances = 32, kFrames = 4096;
  std::vector<std::vector<std::vector<float>>> results(kInstances);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < kInstances; ++k) {
    threads.emplace_back([&, k] {
      // Everyone creates at the same moment, through the one factory.
      ++ready;
      while (ready < kInstances) std::this_thread::yield();
      Instance inst;
      inst.start(48000.0, kSample32, 512);
      // Half of them are set differently: a shared engine or parameter would show.
      if (k % 2) inst.setPlain(6, 100);
      results[k] = inst.render<float>(kFrames, {512});
    });
  }
  for (auto& t : threads) t.join();

  Instance plainRef, wetRef;
  plainRef.start(48000.0, kSample32, 512);
  wetRef.start(48000.0, kSample32, 512);
  wetRef.setPlain(6, 100);
  const auto plain = plainRef.render<float>(kFrames, {512});
  const auto wet = wetRef.render<float>(kFrames, {512});
  ASSERT_NE(plain, wet);
  for (int k = 0; k < kInstances; ++k) EXPECT_EQ(results[k], k % 2 ? wet : plain) << "instance " << k;
}

}  // namespace
