#pragma once
// Measurements shared by the late and Dual Horizon network tests: renders through a
// network, 1 kHz octave band filtering, Schroeder decay curves and windowed energies.

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/DspCommon.h"

namespace netmeasure {

// RBJ band-pass (0 dB peak) of one octave; run twice for a steeper octave band.
struct BandPass {
  double b0 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  BandPass(double sr, double hz) {
    const double w = dsp::kTwoPi * hz / sr;
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * w / std::sin(w));
    const double a0 = 1.0 + alpha;
    b0 = alpha / a0;
    b2 = -alpha / a0;
    a1 = -2.0 * std::cos(w) / a0;
    a2 = (1.0 - alpha) / a0;
  }
  double run(double x) {
    const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// Reverberation time from the Schroeder curve of a power sequence, fitted between -5 and
// -35 dB (T30), in seconds; negative when the curve never reaches -35 dB.
inline double t30FromPower(const std::vector<double>& power, double sr) {
  std::vector<double> edc(power.size());
  double acc = 0.0;
  for (std::size_t i = power.size(); i-- > 0;) {
    acc += power[i];
    edc[i] = acc;
  }
  if (acc <= 0.0) return -1.0;
  const double total = edc[0];
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int count = 0;
  bool reached = false;
  for (std::size_t i = 0; i < power.size(); ++i) {
    const double db = 10.0 * std::log10(edc[i] / total + 1e-300);
    if (db > -5.0) continue;
    if (db < -35.0) {
      reached = true;
      break;
    }
    const double t = static_cast<double>(i) / sr;
    sx += t;
    sy += db;
    sxx += t * t;
    sxy += t * db;
    ++count;
  }
  if (!reached || count < 2) return -1.0;
  const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);  // dB per second
  return -60.0 / slope;
}

inline double db(double ratio) { return 10.0 * std::log10(ratio); }

// A fixed +1/-1 spread of a mono signal over the lines, and the matching pick-up.
template <int N>
inline float spreadSign(int j) {
  return ((j * 7 + 3) % 5) < 2 ? -1.0f : 1.0f;
}

// Feeds input(n) spread over every line and returns the picked-up sum, for n in [0, count).
template <class Net, class Input>
std::vector<double> render(Net& net, std::size_t count, Input input) {
  constexpr int N = Net::kLines;
  std::vector<double> y(count);
  float in[N], out[N];
  for (std::size_t n = 0; n < count; ++n) {
    const float x = input(n);
    for (int j = 0; j < N; ++j) in[j] = x * spreadSign<N>(j);
    net.process(in, out);
    double s = 0.0;
    for (int j = 0; j < N; ++j) s += out[j] * spreadSign<N>(j);
    y[n] = s;
  }
  return y;
}

// Like render, but returns the summed power of all line outputs: the energy held in the
// loop, free of the beating a single pick-up shows.
template <class Net, class Input>
std::vector<double> renderLinePower(Net& net, std::size_t count, Input input) {
  constexpr int N = Net::kLines;
  std::vector<double> p(count);
  float in[N], out[N];
  for (std::size_t n = 0; n < count; ++n) {
    const float x = input(n);
    for (int j = 0; j < N; ++j) in[j] = x * spreadSign<N>(j);
    net.process(in, out);
    double s = 0.0;
    for (int j = 0; j < N; ++j) s += static_cast<double>(out[j]) * out[j];
    p[n] = s;
  }
  return p;
}

// Mean of a power sequence over a window.
inline double meanPower(const std::vector<double>& p, std::size_t from, std::size_t count) {
  double e = 0.0;
  for (std::size_t i = from; i < from + count && i < p.size(); ++i) e += p[i];
  return e / static_cast<double>(count);
}

// The loop's 1 kHz octave-band power after an impulse spread over every line: each line
// output filtered on its own and the powers summed, which averages the modal beating that
// makes a single pick-up's decay curve wander by several per cent.
template <class Net>
std::vector<double> impulseBandPower(Net& net, std::size_t count) {
  constexpr int N = Net::kLines;
  const double sr = net.sampleRate;
  std::vector<BandPass> first(N, BandPass(sr, 1000.0)), second(N, BandPass(sr, 1000.0));
  std::vector<double> p(count);
  float in[N], out[N];
  for (std::size_t n = 0; n < count; ++n) {
    for (int j = 0; j < N; ++j) in[j] = n == 0 ? spreadSign<N>(j) : 0.0f;
    net.process(in, out);
    double s = 0.0;
    for (int j = 0; j < N; ++j) {
      const double v = second[j].run(first[j].run(out[j]));
      s += v * v;
    }
    p[n] = s;
  }
  return p;
}

// Deterministic white noise in -1..1.
struct Noise {
  uint32_t s = 22222u;
  float operator()() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<double>(s >> 8) / 8388608.0 - 1.0);
  }
};

}  // namespace netmeasure
