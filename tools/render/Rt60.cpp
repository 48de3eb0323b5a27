#include "tools/render/Rt60.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace rt60 {

namespace {
constexpr double kPi = 3.14159265358979323846;
using cplx = std::complex<double>;

// Bilinear map with constant c = 2 * sampleRate.
cplx toDigital(cplx s, double c) { return (c + s) / (c - s); }
}  // namespace

ButterworthBandPass::ButterworthBandPass(double sampleRate, double lowHz, double highHz, int order)
    : mSampleRate(sampleRate) {
  const double c = 2.0 * sampleRate;
  // Prewarped analog edges, so the digital -3 dB points land exactly on lowHz and highHz.
  const double wl = c * std::tan(kPi * lowHz / sampleRate);
  const double wh = c * std::tan(kPi * highHz / sampleRate);
  const double w0sq = wl * wh;
  const double bw = wh - wl;

  auto addSection = [&](cplx z1, cplx z2) {
    // Zeros at z = 1 and z = -1: numerator 1 - z^-2.
    mSections.push_back({1.0, 0.0, -1.0, -(z1 + z2).real(), (z1 * z2).real()});
  };

  for (int k = 0; k < order; ++k) {
    const cplx p = std::polar(1.0, kPi * (2.0 * k + order + 1) / (2.0 * order));
    if (p.imag() < -1e-12) continue;  // conjugates are covered by their partner
    // Low-pass to band-pass: each prototype pole p gives the roots of s^2 - p*bw*s + w0^2.
    const cplx disc = std::sqrt(p * p * bw * bw - 4.0 * w0sq);
    const cplx s1 = (p * bw + disc) * 0.5;
    const cplx s2 = (p * bw - disc) * 0.5;
    if (p.imag() > 1e-12) {
      addSection(toDigital(s1, c), std::conj(toDigital(s1, c)));
      addSection(toDigital(s2, c), std::conj(toDigital(s2, c)));
    } else {
      addSection(toDigital(s1, c), toDigital(s2, c));  // real prototype pole of an odd order
    }
  }

  // Unit gain at the centre of the band.
  const double centreHz = sampleRate / kPi * std::atan(std::sqrt(w0sq) / c);
  mGain = 1.0;
  const double m = magnitudeAt(centreHz);
  mGain = m > 0.0 ? 1.0 / m : 1.0;
}

void ButterworthBandPass::reset() {
  for (Biquad& b : mSections) b.z1 = b.z2 = 0.0;
}

double ButterworthBandPass::process(double x) {
  double y = x * mGain;
  for (Biquad& b : mSections) {
    const double out = b.b0 * y + b.z1;
    b.z1 = b.b1 * y - b.a1 * out + b.z2;
    b.z2 = b.b2 * y - b.a2 * out;
    y = out;
  }
  return y;
}

double ButterworthBandPass::magnitudeAt(double hz) const {
  const cplx zi = std::polar(1.0, -2.0 * kPi * hz / mSampleRate);  // z^-1
  cplx h = mGain;
  for (const Biquad& b : mSections)
    h *= (b.b0 + b.b1 * zi + b.b2 * zi * zi) / (1.0 + b.a1 * zi + b.a2 * zi * zi);
  return std::abs(h);
}

std::vector<double> energyDecayCurveDb(const std::vector<std::vector<double>>& signals) {
  size_t frames = 0;
  for (const auto& s : signals) frames = std::max(frames, s.size());
  std::vector<double> edc(frames, 0.0);
  // Backward integration adds the smallest terms first, which keeps the late curve exact.
  double sum = 0.0;
  for (size_t i = frames; i-- > 0;) {
    for (const auto& s : signals)
      if (i < s.size()) sum += s[i] * s[i];
    edc[i] = sum;
  }
  const double total = sum;
  const double minusInf = -std::numeric_limits<double>::infinity();
  for (double& e : edc) e = (total > 0.0 && e > 0.0) ? 10.0 * std::log10(e / total) : minusInf;
  return edc;
}

double t30FromDecayCurve(const std::vector<double>& edcDb, double sampleRate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const size_t n = edcDb.size();
  size_t i5 = 0;
  while (i5 < n && !(edcDb[i5] <= -5.0)) ++i5;
  size_t i35 = i5;
  while (i35 < n && !(edcDb[i35] <= -35.0)) ++i35;
  if (i35 >= n || i35 <= i5 || !std::isfinite(edcDb[i35])) return nan;

  // Least squares on (time, level) with the time measured from i5 for conditioning.
  const double count = static_cast<double>(i35 - i5 + 1);
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (size_t i = i5; i <= i35; ++i) {
    const double x = static_cast<double>(i - i5) / sampleRate;
    const double y = edcDb[i];
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double var = sxx - sx * sx / count;
  if (!(var > 0.0)) return nan;
  const double slope = (sxy - sx * sy / count) / var;  // dB per second
  if (!(slope < 0.0)) return nan;
  return -60.0 / slope;
}

namespace {

// T30 of the summed energy of `signals`, with the energy the response would still have held
// after its last frame added back (the truncation of a finite render otherwise steepens the
// end of the curve). That energy is estimated from the last window and the fitted decay,
// exactly as for an exponential, and the fit repeated until it settles.
double t30OfSignals(const std::vector<std::vector<double>>& signals, double sampleRate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  size_t frames = 0;
  for (const auto& s : signals) frames = std::max(frames, s.size());
  if (frames < 2) return nan;
  std::vector<double> remaining(frames, 0.0);
  double sum = 0.0;
  for (size_t i = frames; i-- > 0;) {
    for (const auto& s : signals)
      if (i < s.size()) sum += s[i] * s[i];
    remaining[i] = sum;
  }
  if (!(sum > 0.0)) return nan;

  const size_t window = std::max<size_t>(1, std::min(static_cast<size_t>(0.05 * sampleRate), frames / 10));
  const double lastWindow = remaining[frames - window];
  const double windowSeconds = static_cast<double>(window) / sampleRate;

  std::vector<double> edc(frames);
  double missing = 0.0;
  double t30 = nan;
  for (int iteration = 0; iteration < 12; ++iteration) {
    const double total = remaining[0] + missing;
    for (size_t i = 0; i < frames; ++i) {
      const double e = remaining[i] + missing;
      edc[i] = e > 0.0 ? 10.0 * std::log10(e / total) : -std::numeric_limits<double>::infinity();
    }
    const double next = t30FromDecayCurve(edc, sampleRate);
    if (!std::isfinite(next)) return nan;
    const bool settled = std::isfinite(t30) && std::fabs(next - t30) <= 1e-6 * next;
    t30 = next;
    if (settled) break;
    // Energy after the end of an exponential decay: the last window's energy / (e^(kW) - 1).
    const double k = 6.0 * std::log(10.0) / t30;
    missing = lastWindow / std::expm1(k * windowSeconds);
  }
  return t30;
}

}  // namespace

double measureBroadband(const std::vector<std::vector<float>>& channels, double sampleRate) {
  std::vector<std::vector<double>> signals;
  signals.reserve(channels.size());
  for (const auto& ch : channels) signals.emplace_back(ch.begin(), ch.end());
  return t30OfSignals(signals, sampleRate);
}

double measureOctave1k(const std::vector<std::vector<float>>& channels, double sampleRate) {
  std::vector<std::vector<double>> signals;
  signals.reserve(channels.size());
  for (const auto& ch : channels) {
    ButterworthBandPass band(sampleRate, kOctaveLowHz, kOctaveHighHz);
    std::vector<double> out(ch.size());
    for (size_t i = 0; i < ch.size(); ++i) out[i] = band.process(ch[i]);
    signals.push_back(std::move(out));
  }
  return t30OfSignals(signals, sampleRate);
}

Figures measure(const std::vector<std::vector<float>>& channels, double sampleRate) {
  return {measureBroadband(channels, sampleRate), measureOctave1k(channels, sampleRate)};
}

}  // namespace rt60
