#pragma once
// Reverberation time of an impulse response: Schroeder backward integration of the energy,
// then a T30 fit (least-squares line through the decay curve between -5 and -35 dB,
// extrapolated to 60 dB). Broadband and in the 1 kHz octave band.

#include <cstdint>
#include <vector>

namespace rt60 {

// Butterworth band-pass built from a low-pass prototype of order `order` (so 2 * order poles,
// `order` biquads), edges exact at `lowHz` and `highHz` (-3 dB) after prewarping, unit gain at
// the geometric centre. Double precision, run forward.
class ButterworthBandPass {
 public:
  ButterworthBandPass(double sampleRate, double lowHz, double highHz, int order = 2);

  void reset();
  double process(double x);
  // |H| at `hz`, from the coefficients (no signal needed).
  double magnitudeAt(double hz) const;
  int numSections() const { return static_cast<int>(mSections.size()); }

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;  // a0 = 1
    double z1 = 0.0, z2 = 0.0;  // transposed direct form II state
  };
  std::vector<Biquad> mSections;
  double mGain = 1.0;
  double mSampleRate;
};

// The 1 kHz octave band used for RT60 figures: 707..1414 Hz.
inline constexpr double kOctaveLowHz = 707.0;
inline constexpr double kOctaveHighHz = 1414.0;

// Energy decay curve in dB of the summed energy of all channels, 0 dB at frame 0. Frames
// after the last non-zero sample are -infinity.
std::vector<double> energyDecayCurveDb(const std::vector<std::vector<double>>& energyPerChannel);

// T30 from an energy decay curve; NaN when the curve never falls to -35 dB (the response is
// too short, held by Freeze, or silent).
double t30FromDecayCurve(const std::vector<double>& edcDb, double sampleRate);

struct Figures {
  double broadband = 0.0;  // seconds, NaN when not measurable
  double octave1k = 0.0;   // seconds, NaN when not measurable
};

// Both figures for a response of one or more equally long channels. The energy a finite
// render cut off is estimated from its last 50 ms and the fitted decay and added back before
// the fit, so a response need only be about as long as its RT60. NaN when even so the
// curve never falls by 35 dB (too short a render, a held Freeze, silence).
Figures measure(const std::vector<std::vector<float>>& channels, double sampleRate);
double measureBroadband(const std::vector<std::vector<float>>& channels, double sampleRate);
double measureOctave1k(const std::vector<std::vector<float>>& channels, double sampleRate);

}  // namespace rt60
