#pragma once
// A short dry test phrase for demos: four plucked tones spread across the stereo field and a
// click, then silence. Deterministic: the same rate and length give the same samples.

#include <cstdint>
#include <vector>

// Stereo, `frames` long at `sampleRate`; the phrase takes its first 2.5 s. Peak about -6 dBFS.
// When cut short, the last 10 ms fade out so the phrase never ends on a step.
std::vector<std::vector<float>> makeDemoPhrase(double sampleRate, int64_t frames);
