#pragma once
// Member definitions of FeedbackNetwork. Included only by the units that instantiate it
// (LateNetwork.cpp, HorizonNetwork.cpp), so the per-sample code is compiled once, with
// the engine's optimisation flags.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/DspCommon.h"
#include "engine/FeedbackNetwork.h"

namespace fdn_detail {

inline double frac(double x) { return x - std::floor(x); }

// One draw of the walk generator in -1..1.
inline double walkDraw(uint32_t& state) {
  state = dsp::lcgNext(state);
  return static_cast<double>(state >> 8) * (1.0 / 8388608.0) - 1.0;
}

// |H(f)| of y = (1 - p) x + p y at the frequency whose cosine (of the normalised angle) is c.
inline double onePoleResponse(double p, double c) {
  return (1.0 - p) / std::sqrt(p * p + 1.0 - 2.0 * p * c);
}

using simd::I4;
using simd::U4;
using simd::reinterpret;

inline F4 splatF(float x) { return F4{x, x, x, x}; }
inline I4 splatI(int32_t x) { return I4{x, x, x, x}; }
inline U4 splatU(uint32_t x) { return U4{x, x, x, x}; }

// Member arrays are 16-byte aligned; ring slots and caller buffers need not be (simd::load4).
template <class V, class T>
inline V loadAligned(const T* p) {
  V v;
  std::memcpy(&v, __builtin_assume_aligned(p, 16), sizeof v);
  return v;
}
template <class T, class V>
inline void storeAligned(T* p, V v) { std::memcpy(__builtin_assume_aligned(p, 16), &v, sizeof v); }
inline F4 loadF(const float* p) { return loadAligned<F4>(p); }
inline void storeF(float* p, F4 v) { storeAligned(p, v); }
inline U4 loadU(const uint32_t* p) { return loadAligned<U4>(p); }
inline void storeU(uint32_t* p, U4 v) { storeAligned(p, v); }
using simd::load4;
using simd::store4;

typedef double D4 __attribute__((vector_size(32)));
typedef int64_t L4 __attribute__((vector_size(32)));
typedef double D2 __attribute__((vector_size(16)));
typedef int64_t L2 __attribute__((vector_size(16)));
typedef int32_t I2 __attribute__((vector_size(8)));
typedef uint32_t U2 __attribute__((vector_size(8)));

// Lines of control values in doubles: two at a time where SSE2 is the limit (wider double
// vectors would be split into scalar compares there), four with AVX2. Lane arithmetic is
// the same, so both widths give the same bits.
template <int N>
struct ControlLanes;
template <>
struct ControlLanes<2> {
  static constexpr int kWidth = 2;
  typedef D2 D;
  typedef L2 L;
  typedef I2 I;
  typedef U2 U;
};
template <>
struct ControlLanes<4> {
  static constexpr int kWidth = 4;
  typedef D4 D;
  typedef L4 L;
  typedef I4 I;
  typedef U4 U;
};

// Only ever used inside always-inlined code.
template <class T, class E>
[[gnu::always_inline]] inline void loadLanes(T& v, const E* p) { std::memcpy(&v, p, sizeof v); }
template <class T, class E>
[[gnu::always_inline]] inline void storeLanes(E* p, const T& v) { std::memcpy(p, &v, sizeof v); }

// Phasors (c, s) rotated by (rc, rs) and pulled back onto the unit circle.
template <class D>
[[gnu::always_inline]] inline void rotatePhasors(double* c, double* s, const double* rc,
                                                 const double* rs) {
  D c0, s0, r0, r1;
  loadLanes(c0, c);
  loadLanes(s0, s);
  loadLanes(r0, rc);
  loadLanes(r1, rs);
  const D c1 = c0 * r0 - s0 * r1;
  const D s1 = s0 * r0 + c0 * r1;
  const D g = 1.5 - 0.5 * (c1 * c1 + s1 * s1);
  storeLanes(c, c1 * g);
  storeLanes(s, s1 * g);
}
template <class L>
[[gnu::always_inline]] inline bool anyLane(const L& m) {
  auto x = m[0];
  for (unsigned l = 1; l < sizeof m / sizeof x; ++l) x |= m[l];
  return x != 0;
}

using simd::transpose;

// Reads are at D + 1 + t from s0 oldest .. s3 newest.
using simd::lagrange4;

// True when any lane of the four is infinite or NaN.
[[gnu::always_inline]] inline bool anyNonFinite(const F4& v) {
  const F4 d = v - v;  // NaN exactly where v is not finite
#if defined(__SSE__)
  return __builtin_ia32_movmskps(reinterpret<F4>(d != d)) != 0;
#else
  return !(d[0] == d[0] && d[1] == d[1] && d[2] == d[2] && d[3] == d[3]);
#endif
}

// Lane kits: the vector width the per-sample code runs at. Everything that depends on the
// width lives here; the arithmetic on lanes is the same for both, so their results agree
// bit for bit where neither fuses multiply-adds.
// What both kits do alike, on their own lane types.
template <class VType, class IType, class UType>
struct LaneOps {
  typedef VType V;
  typedef IType I;
  typedef UType U;
  // Whether the arithmetic is arranged for multiply-adds (the fused paths' kit).
  static constexpr bool kFused = false;
  [[gnu::always_inline]] static void load(V& v, const float* p) { std::memcpy(&v, p, sizeof v); }
  [[gnu::always_inline]] static void load(U& v, const uint32_t* p) { std::memcpy(&v, p, sizeof v); }
  [[gnu::always_inline]] static void store(float* p, const V& v) { std::memcpy(p, &v, sizeof v); }
  [[gnu::always_inline]] static void store(uint32_t* p, const U& v) { std::memcpy(p, &v, sizeof v); }
  [[gnu::always_inline]] static void fraction(V& t, const U& pos) {
    const U low = pos & 0xFFFFu;
    I lowSigned;
    std::memcpy(&lowSigned, &low, sizeof low);
    t = __builtin_convertvector(lowSigned, V) * (1.0f / 65536.0f);
  }
};

struct Lanes4 : LaneOps<F4, I4, U4> {
  static constexpr int kWidth = 4;
  // Frames that read the rings (the few that cannot use read-ahead columns) run as calls:
  // with every xmm register taken, the loop left behind gets the better allocation.
  static constexpr bool kRingFramesAsCalls = true;
  [[gnu::always_inline]] static void splat(V& v, float x) { v = V{x, x, x, x}; }
  [[gnu::always_inline]] static void splat(U& v, uint32_t x) { v = U{x, x, x, x}; }
  // Four neighbours of each lane's line from ring + first[lane], as oldest .. newest.
  [[gnu::always_inline]] static void windows(const float* ring, const U& first, V& s0, V& s1,
                                             V& s2, V& s3) {
    s0 = load4(ring + first[0]);
    s1 = load4(ring + first[1]);
    s2 = load4(ring + first[2]);
    s3 = load4(ring + first[3]);
    transpose(s0, s1, s2, s3);
  }
  // Seven neighbours from ring + first[lane] on, as columns c[0] oldest .. c[6]: the windows
  // of four samples in a row at the same whole delay are c[k] .. c[k + 3].
  [[gnu::always_inline]] static void columns(const float* ring, const U& first, V c[7]) {
    uint32_t at[4];
    std::memcpy(at, &first, sizeof at);
    c[0] = load4(ring + at[0]);
    c[1] = load4(ring + at[1]);
    c[2] = load4(ring + at[2]);
    c[3] = load4(ring + at[3]);
    transpose(c[0], c[1], c[2], c[3]);
    V d0 = load4(ring + at[0] + 3), d1 = load4(ring + at[1] + 3);
    c[5] = load4(ring + at[2] + 3);
    c[6] = load4(ring + at[3] + 3);
    transpose(d0, d1, c[5], c[6]);
    c[4] = d1;
  }
  [[gnu::always_inline]] static bool anyNonZero(const U& m) {
    const auto nz = m != 0u;
#if defined(__SSE__)
    return __builtin_ia32_movmskps(reinterpret<F4>(nz)) != 0;
#else
    return (nz[0] | nz[1] | nz[2] | nz[3]) != 0;
#endif
  }
  [[gnu::always_inline]] static void gather(V& v, const float* p, const U& at) {
    v = V{p[at[0]], p[at[1]], p[at[2]], p[at[3]]};
  }
  // Hadamard butterflies inside the vector: (a0 + a1, a0 - a1, a2 + a3, a2 - a3), then the
  // same across pairs. Swapped operands and factors of +-1 keep every sum exact.
  [[gnu::always_inline]] static void hadamard(V& z, const V& x) {
    const V pairs = __builtin_shufflevector(x, x, 1, 0, 3, 2) + x * V{1.0f, -1.0f, 1.0f, -1.0f};
    z = __builtin_shufflevector(pairs, pairs, 2, 3, 0, 1) + pairs * V{1.0f, 1.0f, -1.0f, -1.0f};
  }
  // acc (lines k, k + 4, ...) += the lanes of v, in line order.
  // Both channels' partial sums (lines k, k + 4, ... for lane k): left and right apart.
  struct Sums {
    F4 l, r;
  };
  [[gnu::always_inline]] static void clear(Sums& acc) {
    acc.l = F4{0.0f, 0.0f, 0.0f, 0.0f};
    acc.r = acc.l;
  }
  // acc += the lanes of pl / pr, in line order.
  [[gnu::always_inline]] static void addPartials(Sums& acc, const V& pl, const V& pr) {
    acc.l += pl;
    acc.r += pr;
  }
  // ((s0 + s1) + (s2 + s3)) for both channels at once.
  [[gnu::always_inline]] static void finish(const Sums& acc, float& outL, float& outR) {
    const F4 pairs = __builtin_shufflevector(acc.l, acc.r, 0, 2, 4, 6) +
                     __builtin_shufflevector(acc.l, acc.r, 1, 3, 5, 7);
    outL = pairs[0] + pairs[1];
    outR = pairs[2] + pairs[3];
  }
  [[gnu::always_inline]] static void fold(F4& out, const V& v) { out = v; }
  // Four staged samples (rows st, st + stride, ...) of the lanes' lines into their rings at
  // dst + off[lane], and at dst + size + off[lane] too for the mirror slots.
  [[gnu::always_inline]] static void flush(const float* st, int stride, float* dst,
                                           const uint32_t* off, bool mirror, int size) {
    V a, b, c, d;
    load(a, st);
    load(b, st + stride);
    load(c, st + 2 * stride);
    load(d, st + 3 * stride);
    transpose(a, b, c, d);
    store4(dst + off[0], a);
    store4(dst + off[1], b);
    store4(dst + off[2], c);
    store4(dst + off[3], d);
    if (mirror) {
      store4(dst + size + off[0], a);
      store4(dst + size + off[1], b);
      store4(dst + size + off[2], c);
      store4(dst + size + off[3], d);
    }
  }
};

#if CORVANE_WIDE_LANES
using simd::F8;
using simd::I8;
using simd::U8;

// Rows a..d transposed inside each 128-bit half.
[[gnu::always_inline]] inline void transposeHalves(F8& a, F8& b, F8& c, F8& d) {
  const F8 t0 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
  const F8 t1 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
  const F8 t2 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
  const F8 t3 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
  a = __builtin_shufflevector(t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
  b = __builtin_shufflevector(t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
  c = __builtin_shufflevector(t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
  d = __builtin_shufflevector(t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

// Eight rows of eight floats become columns: r[k][m] goes to r[m][k].
[[gnu::always_inline]] inline void transpose8(F8 r[8]) {
  F8 t[8], u[8];
#pragma GCC unroll 4
  for (int k = 0; k < 8; k += 2) {
    t[k] = __builtin_shufflevector(r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[k + 1] = __builtin_shufflevector(r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
#pragma GCC unroll 2
  for (int k = 0; k < 8; k += 4) {
    u[k] = __builtin_shufflevector(t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[k + 1] = __builtin_shufflevector(t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[k + 2] = __builtin_shufflevector(t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[k + 3] = __builtin_shufflevector(t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  // u[m] holds slot m of rows 0..3 then slot m + 4 of the same rows; u[m + 4] rows 4..7.
#pragma GCC unroll 4
  for (int m = 0; m < 4; ++m) {
    r[m] = __builtin_shufflevector(u[m], u[m + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    r[m + 4] = __builtin_shufflevector(u[m], u[m + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// Only ever inlined into functions built for AVX2.
struct Lanes8 : LaneOps<F8, I8, U8> {
  static constexpr int kWidth = 8;
  // Everything inlined: a call would leave AVX2 code.
  static constexpr bool kRingFramesAsCalls = false;
  [[gnu::always_inline]] static void splat(V& v, float x) { v = V{x, x, x, x, x, x, x, x}; }
  // An integer plus a scalar is a broadcast; the lane-by-lane initialiser can compile to
  // inserts.
  [[gnu::always_inline]] static void splat(U& v, uint32_t x) { v = U{} + x; }
  [[gnu::always_inline]] static void join(V& v, const F4& lo, const F4& hi) {
    v = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
  }
  [[gnu::always_inline]] static void windows(const float* ring, const U& first, V& s0, V& s1,
                                             V& s2, V& s3) {
    join(s0, load4(ring + first[0]), load4(ring + first[4]));
    join(s1, load4(ring + first[1]), load4(ring + first[5]));
    join(s2, load4(ring + first[2]), load4(ring + first[6]));
    join(s3, load4(ring + first[3]), load4(ring + first[7]));
    transposeHalves(s0, s1, s2, s3);
  }
  // One eight-float row per lane, transposed: fewer loads, inserts and index moves than two
  // four-float halves per lane. The eighth slot may lie in the next line or in the spare
  // floats past the last; it is never used.
  [[gnu::always_inline]] static void columns(const float* ring, const U& first, V c[7]) {
    uint32_t at[8];
    std::memcpy(at, &first, sizeof at);
    V r[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) std::memcpy(&r[k], ring + at[k], sizeof r[k]);
    transpose8(r);
#pragma GCC unroll 7
    for (int m = 0; m < 7; ++m) c[m] = r[m];
  }
  [[gnu::always_inline]] static bool anyNonZero(const U& m) {
    return Lanes4::anyNonZero(__builtin_shufflevector(m, m, 0, 1, 2, 3) |
                              __builtin_shufflevector(m, m, 4, 5, 6, 7));
  }
  [[gnu::always_inline]] static void gather(V& v, const float* p, const U& at) {
    v = V{p[at[0]], p[at[1]], p[at[2]], p[at[3]], p[at[4]], p[at[5]], p[at[6]], p[at[7]]};
  }
  [[gnu::always_inline]] static void hadamard(V& z, const V& x) {
    const V pairs = __builtin_shufflevector(x, x, 1, 0, 3, 2, 5, 4, 7, 6) +
                    x * V{1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
    const V quads = __builtin_shufflevector(pairs, pairs, 2, 3, 0, 1, 6, 7, 4, 5) +
                    pairs * V{1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f};
    z = __builtin_shufflevector(quads, quads, 4, 5, 6, 7, 0, 1, 2, 3) +
        quads * V{1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  }
  // Left sums in the low half, right in the high: one add serves both channels.
  typedef V Sums;
  [[gnu::always_inline]] static void clear(Sums& acc) { splat(acc, 0.0f); }
  [[gnu::always_inline]] static void addPartials(Sums& acc, const V& pl, const V& pr) {
    acc += __builtin_shufflevector(pl, pr, 0, 1, 2, 3, 8, 9, 10, 11);
    acc += __builtin_shufflevector(pl, pr, 4, 5, 6, 7, 12, 13, 14, 15);
  }
  // (s0 + s1) + (s2 + s3) in lane 0 of each half (s1 + s0 is the same sum).
  [[gnu::always_inline]] static void finish(const Sums& acc, float& outL, float& outR) {
    const V pairs = acc + __builtin_shufflevector(acc, acc, 1, 0, 3, 2, 5, 4, 7, 6);
    const V total = pairs + __builtin_shufflevector(pairs, pairs, 2, 3, 0, 1, 6, 7, 4, 5);
    outL = total[0];
    outR = total[4];
  }
  [[gnu::always_inline]] static void fold(F4& out, const V& v) {
    out = __builtin_shufflevector(v, v, 0, 1, 2, 3) + __builtin_shufflevector(v, v, 4, 5, 6, 7);
  }
  [[gnu::always_inline]] static void flush(const float* st, int stride, float* dst,
                                           const uint32_t* off, bool mirror, int size) {
    V a, b, c, d;
    load(a, st);
    load(b, st + stride);
    load(c, st + 2 * stride);
    load(d, st + 3 * stride);
    transposeHalves(a, b, c, d);
    const V* rows[4] = {&a, &b, &c, &d};
    for (int k = 0; k < 4; ++k) {
      const F4 lo = __builtin_shufflevector(*rows[k], *rows[k], 0, 1, 2, 3);
      const F4 hi = __builtin_shufflevector(*rows[k], *rows[k], 4, 5, 6, 7);
      store4(dst + off[k], lo);
      store4(dst + off[k + 4], hi);
      if (mirror) {
        store4(dst + size + off[k], lo);
        store4(dst + size + off[k + 4], hi);
      }
    }
  }
};

// The fused paths' kit: Lanes8 with the arithmetic arranged for multiply-adds (Horner
// interpolation, pick-up sums that take the products straight in, the input spread folded
// into the feedback sum). The allpass reads stay scalar loads: a gather instruction is
// fewer instructions but measured slower on AMD's cores.
struct Lanes8Fused : Lanes8 {
  static constexpr bool kFused = true;
  struct Sums {
    V l, r;
  };
  // The first products as they are: a multiply-add onto zero would cost a clear as well.
  [[gnu::always_inline]] static void start(Sums& acc, const V& y, const V& wl, const V& wr) {
    acc.l = y * wl;
    acc.r = y * wr;
  }
  [[gnu::always_inline]] static void accumulate(Sums& acc, const V& y, const V& wl, const V& wr) {
    acc.l = y * wl + acc.l;
    acc.r = y * wr + acc.r;
  }
  [[gnu::always_inline]] static void finish(const Sums& acc, float& outL, float& outR) {
    // Left halves added in the low half, right in the high, then as Lanes8 does.
    const V halves = __builtin_shufflevector(acc.l, acc.r, 0, 1, 2, 3, 8, 9, 10, 11) +
                     __builtin_shufflevector(acc.l, acc.r, 4, 5, 6, 7, 12, 13, 14, 15);
    Lanes8::finish(halves, outL, outR);
  }
};
#endif

}  // namespace fdn_detail

template <class Traits>
void FeedbackNetwork<Traits>::prepare(double sr) {
  // A host that reports no usable rate still gets a working, finite network.
  sampleRate = (sr > 0.0 && std::isfinite(sr)) ? sr : 48000.0;
  path = simd::preferredPath();
  Traits::baseDelaysSeconds(baseDelaySeconds);

  // Room for the longest line at the largest scale plus 10 ms of modulation.
  const int n = static_cast<int>(0.01 * sampleRate) +
                static_cast<int>(2.6 * baseDelaySeconds[kLines - 1] * sampleRate);
  const int need = n + 64 < 8 ? 16 : n + 72;
  lines.size = dsp::nextPowerOfTwo(need);
  lines.mask = lines.size - 1;
  lines.stride = lines.size + 4;
  // Four spare floats past the last line: the eight-wide column reads may touch them.
  lines.data.assign(static_cast<std::size_t>(lines.stride) * kLines + 4, 0.0f);
  lines.writeIndex = 0;
  for (int j = 0; j < kLines; ++j) lines.offset[j] = static_cast<uint32_t>(j * lines.stride);

  int allpassFrames = 1;
  for (int i = 0; i < kLines; ++i) {
    if constexpr (Traits::kHasAllpasses) {
      allpassLen[i] = std::max(2, static_cast<int>(baseDelaySeconds[i] * 0.09 * sampleRate));
      allpassFrames = std::max(allpassFrames,
                               dsp::nextPowerOfTwo(std::max(allpassLen[i] + 4, 4) + 8));
    } else {
      allpassLen[i] = 0;
    }
    allpassLength[i] = allpassLen[i];
    allpasses.maxLength[i] = allpassLen[i] + 2;
    allpasses.length[i] = allpassLen[i];
  }
  if constexpr (Traits::kHasAllpasses) {
    allpasses.size = allpassFrames;
    allpasses.mask = allpassFrames - 1;
    // The fused kit runs eight frames of a line at once: a ring per line.
    const bool byLine = fusedKit(path);
    allpasses.stride = byLine ? allpassFrames + 8 : 0;
    const int perLine = byLine ? allpasses.stride : allpassFrames;
    allpasses.data.assign(static_cast<std::size_t>(perLine) * kLines, 0.0f);
    for (int j = 0; j < kLines; ++j)
      allpasses.lineStart[j] = static_cast<uint32_t>(j * allpasses.stride);
  } else {
    allpasses.size = 0;
    allpasses.mask = 0;
    allpasses.stride = 0;
    allpasses.data.clear();
  }
  allpasses.gain = 0.5f;
  allpasses.writeIndex = 0;
  eightFrames = true;
  for (int i = 0; i < kLines; ++i)
    if (Traits::kHasAllpasses && allpasses.length[i] < 7) eightFrames = false;
  ringsClear = true;  // assigned zeros above

  for (int i = 0; i < kLines; ++i) signs[i] = Traits::kSigns[i];
  glideCoef = 1.0 - std::exp(-16.0 / (0.1 * sampleRate));
  depthCoef = 1.0 - std::exp(-16.0 / (0.25 * sampleRate));
  gainCoef = static_cast<float>(1.0 - std::exp(-16.0 / (0.08 * sampleRate)));
  recomputeInterval = std::max(1, static_cast<int>(std::ceil(sampleRate * 0.005 / 16.0)));
  freezeCoef = 1.0 - std::exp(-1.0 / (0.12 * sampleRate));
  delaysInitialised = false;
  rateSet = false;
  cacheValid = false;

  setDelayScale(delayScale);
  depthMs = dsp::clamp(depthMs, 0.0, 8.0);
  depthTarget = depthMs * 0.001 * sampleRate;
  rateHz = std::max(rateHz, 0.0);
  retuneAll();

  checkDesignCache();
  reset();
}

template <class Traits>
std::size_t FeedbackNetwork<Traits>::allocatedBytes() const {
  return (lines.data.capacity() + allpasses.data.capacity()) * sizeof(float);
}

template <class Traits>
void FeedbackNetwork<Traits>::reset() {
  // A voice started on a network nothing has run through since its last reset (the usual
  // first mode change) skips clearing a megabyte that is already clear.
  if (!ringsClear) {
    std::fill(lines.data.begin(), lines.data.end(), 0.0f);
    std::fill(allpasses.data.begin(), allpasses.data.end(), 0.0f);
    ringsClear = true;
  }
  std::memset(lines.stage, 0, sizeof lines.stage);
  lines.writeIndex = 0;
  allpasses.writeIndex = 0;
  for (int j = 0; j < kLines; ++j) {
    // The read trails the write (index 0) by length + 1 frames.
    const int frame = (-allpasses.length[j] - 1) & allpasses.mask;
    allpasses.readOffset[j] =
        static_cast<uint32_t>(allpasses.stride > 0 ? frame : frame * kLines + j);
    dampState[j] = 0.0f;
  }

  for (int j = 0; j < kLines; ++j) {
    const double p1 = dsp::kTwoPi * fdn_detail::frac(0.381966 * j + 0.07);
    const double p2 = dsp::kTwoPi * fdn_detail::frac(0.618034 * j + 0.41);
    osc.cos1[j] = std::cos(p1);
    osc.sin1[j] = std::sin(p1);
    osc.cos2[j] = std::cos(p2);
    osc.sin2[j] = std::sin(p2);
    uint32_t state = static_cast<uint32_t>(j + 1) * 2654435769u + 12345u;
    osc.walkPrevious[j] = fdn_detail::walkDraw(state);
    osc.walkNext[j] = fdn_detail::walkDraw(state);
    osc.walkState[j] = state;
    osc.walkPhase[j] = fdn_detail::frac(0.7548776 * j + 0.2);
    retuneOscillator(j);
  }
  depth = depthTarget;
  freezeAmount = 0.0;
  snap();
}

template <class Traits>
void FeedbackNetwork<Traits>::snap() {
  depth = depthTarget;
  for (int j = 0; j < kLines; ++j) currentDelay[j] = targetDelay[j];
  design();
  recomputeCountdown = recomputeInterval;
  freezeInputGain = freezeInputGainTarget;
  gliding = false;
  double m[kLines];
  modulationValues(m);
  const double mod = depth * (1.0 - freezeAmount);
  for (int j = 0; j < kLines; ++j) {
    double d = std::max(4.0, m[j] * mod + currentDelay[j] - allpassLen[j]);
    d = std::min(d, maxReadDistance());
    readPos[j] = static_cast<uint32_t>(d * 65536.0 + 0.5);
    readStep[j] = 0;
    lineGain[j] = lineGainTarget[j];
    dampA[j] = dampATarget[j];
    dampB[j] = 1.0f - dampA[j];
  }
  blockCounter = 0;
}

template <class Traits>
void FeedbackNetwork<Traits>::retuneOscillator(int j) {
  const double r = rateHz;
  const double sr = sampleRate;
  const double f1 = (fdn_detail::frac(0.6180339 * j + 0.13) * 0.56 + 0.72) * r / sr;
  const double f2 = (fdn_detail::frac(0.7548776 * j + 0.31) * 0.4 + 0.8) * 1.9 * r / sr;
  osc.walkIncrement[j] =
      std::max(1e-7, (fdn_detail::frac(0.5698403 * j + 0.7) * 0.5 + 0.6) * r / 1.8 / sr);
  osc.rotCos1[j] = std::cos(dsp::kTwoPi * f1 * 16.0);
  osc.rotSin1[j] = std::sin(dsp::kTwoPi * f1 * 16.0);
  osc.rotCos2[j] = std::cos(dsp::kTwoPi * f2 * 16.0);
  osc.rotSin2[j] = std::sin(dsp::kTwoPi * f2 * 16.0);
}

template <class Traits>
void FeedbackNetwork<Traits>::retuneAll() {
  for (int j = 0; j < kLines; ++j) retuneOscillator(j);
}

template <class Traits>
void FeedbackNetwork<Traits>::modulationValues(double m[kLines]) const {
  for (int j = 0; j < kLines; ++j) {
    const double walk =
        dsp::smoothstep(osc.walkPhase[j]) * (osc.walkNext[j] - osc.walkPrevious[j]) +
        osc.walkPrevious[j];
    m[j] = walk * 0.15 + osc.sin2[j] * 0.25 + osc.sin1[j] * 0.6;
  }
}

template <class Traits>
void FeedbackNetwork<Traits>::checkDesignCache() {
  if (cacheValid && cachedDelayScale == delayScale && cachedDecaySeconds == decaySeconds &&
      cachedDampRefSeconds == dampRefSeconds && cachedDampFloor == dampFloor &&
      cachedBassMultiplier == bassMultiplier)
    return;
  cachedDelayScale = delayScale;
  cachedDecaySeconds = decaySeconds;
  cachedDampRefSeconds = dampRefSeconds;
  cachedDampFloor = dampFloor;
  cachedBassMultiplier = bassMultiplier;
  cacheValid = true;
  designDirty = true;
}

template <class Traits>
void FeedbackNetwork<Traits>::setDelayScale(double x) {
  const double s = dsp::clamp(x, 0.1, 2.5);
  delayScale = s;
  for (int i = 0; i < kLines; ++i) targetDelay[i] = s * baseDelaySeconds[i] * sampleRate;
  delaysSettled = false;
  if (!delaysInitialised) {
    for (int i = 0; i < kLines; ++i) currentDelay[i] = targetDelay[i];
    delaysInitialised = true;
  }
  checkDesignCache();
}

template <class Traits>
void FeedbackNetwork<Traits>::setDecay(double seconds) {
  decaySeconds = seconds;
  checkDesignCache();
}

template <class Traits>
void FeedbackNetwork<Traits>::setDamping(double refSeconds, double floor, double bass) {
  dampRefSeconds = refSeconds;
  dampFloor = floor;
  bassMultiplier = bass;
  checkDesignCache();
}

template <class Traits>
void FeedbackNetwork<Traits>::setModulation(double depthMsValue, double rate) {
  depthMs = dsp::clamp(depthMsValue, 0.0, 8.0);
  depthTarget = depthMs * 0.001 * sampleRate;
  rate = std::max(rate, 0.0);
  if (!rateSet || rate != rateHz) {
    rateHz = rate;
    rateSet = true;
    retuneAll();
  }
}

template <class Traits>
void FeedbackNetwork<Traits>::setFreeze(bool on) {
  freezeTarget = on ? 1.0 : 0.0;
}

template <class Traits>
void FeedbackNetwork<Traits>::setReplace(double amount) {
  if (amount != replace) {
    replace = amount;
    designDirty = true;
  }
}

template <class Traits>
double FeedbackNetwork<Traits>::onePoleForRatio(double a, double cos1k, double cos8k) {
  if (a >= 0.9999) return 0.0;
  auto ratio = [&](double p) {
    return std::sqrt(p * p + 1.0 - 2.0 * p * cos1k) / std::sqrt(p * p + 1.0 - 2.0 * p * cos8k);
  };
  if (ratio(0.98) > a) return 0.98;
  double lo = 0.0, hi = 0.98;
  for (int it = 0; it < 24; ++it) {
    const double mid = (lo + hi) * 0.5;
    if (ratio(mid) > a)
      lo = mid;
    else
      hi = mid;
  }
  return (lo + hi) * 0.5;
}

template <class Traits>
void FeedbackNetwork<Traits>::design() {
  using fdn_detail::onePoleResponse;
  const double cos1k = std::cos(dsp::kTwoPi * 1000.0 / sampleRate);
  const double cos8k = std::cos(dsp::kTwoPi * 8000.0 / sampleRate);
  const double d = dampRefSeconds / (dampRefSeconds + decaySeconds);
  const double k = std::pow(std::pow(dampFloor, 4.0) + std::pow(d, 4.0), 0.25);
  const double hfExp = 1.0 / std::min(1.0, k) - 1.0;
  const double lossDbPerSecond = -(14.995 * replace * replace + 0.005);
  double sumLoss = 0.0, sumDecay = 0.0;
  for (int i = 0; i < kLines; ++i) {
    const double t = currentDelay[i] / sampleRate;
    const double v = std::pow(10.0, -3.0 * t / decaySeconds);  // 60 dB per decay time
    const double w = std::pow(v, hfExp);
    double p = onePoleForRatio(w, cos1k, cos8k);
    // Lows may ring longer than 1 kHz, but by no more than the bass multiplier.
    const double floorGain = std::pow(v, 1.0 - 1.0 / bassMultiplier);
    if (onePoleResponse(p, cos1k) < floorGain) {
      double lo = 0.0, hi = p;
      for (int it = 0; it < 24; ++it) {
        const double mid = (lo + hi) * 0.5;
        if (onePoleResponse(mid, cos1k) >= floorGain)
          lo = mid;
        else
          hi = mid;
      }
      p = lo;
    }
    freezeLoss[i] = static_cast<float>(std::pow(10.0, lossDbPerSecond * t / 20.0));
    lineGainTarget[i] = static_cast<float>(std::min(0.99998, v / onePoleResponse(p, cos1k)));
    dampATarget[i] = static_cast<float>(dsp::clamp(p, 0.0, 0.999));
    const double loss = freezeLoss[i];
    sumLoss += 1.0 - loss * loss;
    sumDecay += 1.0 - v * v;
  }
  // While frozen, new input replaces the energy the Replace loss takes out.
  gainsSettled = false;
  freezeInputGainTarget = (replace > 0.0 && sumDecay > 0.0)
                              ? static_cast<float>(std::min(1.0, std::sqrt(sumLoss / sumDecay)))
                              : 0.0f;
  designDirty = false;
}

template <class Traits>
void FeedbackNetwork<Traits>::controlUpdate() {
#if CORVANE_WIDE_LANES
  if (fusedKit(path)) {
    controlUpdateFused();
    return;
  }
  if (simd::isWide(path)) {
    controlUpdateAvx2();
    return;
  }
#endif
  controlUpdateSse2();
}

template <class Traits>
void FeedbackNetwork<Traits>::controlUpdateSse2() {
  controlUpdateBody<2>();
}

#if CORVANE_WIDE_LANES
template <class Traits>
CORVANE_TARGET_AVX2 void FeedbackNetwork<Traits>::controlUpdateAvx2() {
  controlUpdateBody<4>();
}
template <class Traits>
CORVANE_TARGET_AVX2FMA void FeedbackNetwork<Traits>::controlUpdateFused() {
  controlUpdateBody<4>();
}
#endif

template <class Traits>
template <int kDoubleLanes>
[[gnu::always_inline]] inline void FeedbackNetwork<Traits>::controlUpdateBody() {
  using namespace fdn_detail;
  typedef ControlLanes<kDoubleLanes> C;
  typedef typename C::D D;
  typedef typename C::L L;
  constexpr int N = C::kWidth;
  depth += (depthTarget - depth) * depthCoef;
  const double mod = depth * windMultiplier * (1.0 - freezeAmount);
  freezeInputGain += (freezeInputGainTarget - freezeInputGain) * gainCoef;

  bool designed = false;
  if (designDirty) {
    design();
    designed = true;
  } else if (gliding && --recomputeCountdown <= 0) {
    design();
    designed = true;
  }
  if (designed) recomputeCountdown = recomputeInterval;

  // Four lines at a time; the lane arithmetic is that of the scalar formulas. Once every
  // gain and pole sits on its target a step leaves it there, so it is skipped until the
  // next design.
  const F4 gc = splatF(gainCoef);
  const I4 absMask = splatI(0x7FFFFFFF);
  bool gainsMoving = false;
  for (int j = 0; j < kLines && !gainsSettled; j += 4) {
    const F4 gt = loadF(lineGainTarget + j), g = loadF(lineGain + j);
    const F4 dg = gt - g;
    const F4 gainStep = g + dg * gc;
    const F4 ng = (reinterpret<F4>(reinterpret<I4>(dg) & absMask) < 1e-9f) ? gt : gainStep;
    storeF(lineGain + j, ng);
    const F4 at = loadF(dampATarget + j), da0 = loadF(dampA + j);
    const F4 da = at - da0;
    const F4 dampStep = da0 + da * gc;
    const F4 na = (reinterpret<F4>(reinterpret<I4>(da) & absMask) < 1e-9f) ? at : dampStep;
    storeF(dampA + j, na);
    storeF(dampB + j, 1.0f - na);
    gainsMoving |= anyLane(reinterpret<I4>(ng != gt) | reinterpret<I4>(na != at));
  }
  gainsSettled = !gainsMoving;

  const D glide = D{} + glideCoef;
  const D lowStep = D{} - 0.32, highStep = D{} + 0.32, minRead = D{} + 4.0;
  const D maxRead = D{} + maxReadDistance();
  const double fa = freezeAmount;
  // Lane masks gathered over the lines and tested once: a test per group costs lane
  // extractions.
  L gliding4 = L{}, wrap4 = L{};
  const bool delaysMoving = !delaysSettled;
  for (int j = 0; j < kLines; j += N) {
    // At most 0.32 samples per 16 (2 % pitch), snapping the last 1e-4 samples. A delay on
    // its target stays there, so settled delays skip the step.
    if (delaysMoving) {
      D tgt, cur;
      loadLanes(tgt, targetDelay + j);
      loadLanes(cur, currentDelay + j);
      D step = (tgt - cur) * glide;
      step = (-0.32 < step) ? step : lowStep;
      step = (step < 0.32) ? step : highStep;
      const D c = cur + step;
      const D gap = tgt - c;
      const D snapped = ((gap < 0.0 ? -gap : gap) < 1e-4) ? tgt : c;
      storeLanes(currentDelay + j, snapped);
      gliding4 |= snapped != tgt;
    }

    // Rotate both phasors by one block and pull them back onto the unit circle.
    rotatePhasors<D>(osc.cos1 + j, osc.sin1 + j, osc.rotCos1 + j, osc.rotSin1 + j);
    rotatePhasors<D>(osc.cos2 + j, osc.sin2 + j, osc.rotCos2 + j, osc.rotSin2 + j);
    D phase, inc;
    loadLanes(phase, osc.walkPhase + j);
    loadLanes(inc, osc.walkIncrement + j);
    phase += 16.0 * inc;
    storeLanes(osc.walkPhase + j, phase);
    wrap4 |= phase >= 1.0;
  }
  const bool anyGliding = anyLane(gliding4);
  if (anyLane(wrap4)) [[unlikely]] {
    for (int j = 0; j < kLines; ++j) {
      while (osc.walkPhase[j] >= 1.0) {
        osc.walkPhase[j] -= 1.0;
        osc.walkPrevious[j] = osc.walkNext[j];
        osc.walkNext[j] = walkDraw(osc.walkState[j]);
      }
    }
  }

  // Read targets; freeze pulls each onto a whole sample.
  typedef typename C::I I;
  typedef typename C::U U;
  for (int j = 0; j < kLines; j += N) {
    D ph, prev, next, sin1, sin2, cur;
    loadLanes(ph, osc.walkPhase + j);
    loadLanes(prev, osc.walkPrevious + j);
    loadLanes(next, osc.walkNext + j);
    loadLanes(sin1, osc.sin1 + j);
    loadLanes(sin2, osc.sin2 + j);
    loadLanes(cur, currentDelay + j);
    const D walk = (3.0 - 2.0 * ph) * ph * ph * (next - prev) + prev;
    const D m = walk * 0.15 + sin2 * 0.25 + sin1 * 0.6;
    D apLen;
    loadLanes(apLen, allpassLength + j);
    D d = m * mod + cur - apLen;
    d = (4.0 < d) ? d : minRead;
    d = (d < maxRead) ? d : maxRead;
    // d >= 4, so truncation is the floor.
    const D r = __builtin_convertvector(__builtin_convertvector(d + 0.5, I), D);
    const D target = ((r - d) * fa + d) * 65536.0 + 0.5;
    // The whole part of a target below 2^32, taken as two halves that int32 can hold.
    const L high = target >= 2147483648.0;
    const D low = high ? target - 2147483648.0 : target;
    U pos;
    loadLanes(pos, readPos + j);
    const U whole = reinterpret<U>(__builtin_convertvector(low, I)) +
                    (reinterpret<U>(__builtin_convertvector(high, I)) & 0x80000000u);
    storeLanes(readStep + j, reinterpret<I>(whole - pos) / 16);
  }

  const bool wasGliding = gliding;
  gliding = anyGliding;
  delaysSettled = !anyGliding;
  if (wasGliding && !gliding) designDirty = true;
}

namespace fdn_detail {

// Arithmetic the frame-by-frame and the eight-frame code share, written once so a fused
// path forms its multiply-adds alike in both and they round alike.
// Damping and loop gain of one frame; frozen lines bypass both and keep only the Replace
// loss.
// (Vectors go by reference: an eight-wide one never crosses a non-AVX call boundary.)
template <bool kFrozen, class V>
[[gnu::always_inline]] inline void loopFilter(V& zg, V& state, const V& y, const V& a,
                                              const V& b, const V& gain, const V& loss,
                                              float fz) {
  state = state * a + y * b;
  zg = state * gain;
  if constexpr (kFrozen) zg = (y * loss - zg) * fz + zg;
}
// The stereo spread into the lines.
template <class V>
[[gnu::always_inline]] inline void spread(V& x, const V& xL, const V& wL, const V& xR,
                                          const V& wR) {
  x = xR * wR + xL * wL;
}
// Frozen input is scaled by 1 - fz + fz x freezeInputGain; open input by exactly 1.
[[gnu::always_inline]] inline float frozenInputGain(float fz, float freezeInputGain) {
  return 1.0f - fz + fz * freezeInputGain;
}
// z += x scaled by the frozen input gain (and the anti-denormal offset).
template <class V>
[[gnu::always_inline]] inline void addFrozenInput(V& z, V x, const V& inGain) {
  x = x * inGain;
  z = x + z + 1e-20f;
}
// z += the spread (and the anti-denormal offset): two multiply-adds.
template <class V>
[[gnu::always_inline]] inline void addSpread(V& z, const V& xL, const V& wL, const V& xR,
                                             const V& wR) {
  z = xR * wR + (xL * wL + z) + 1e-20f;
}

// The stereo spread in and the two-channel pick-up out, one frame at a time.
template <class K, int kLines>
struct BlockIo {
  static constexpr bool kBlock = true;
  typedef typename K::V V;
  static constexpr int kGroups = kLines / K::kWidth;
  const float *inL, *inR, *gain;
  float *outL, *outR;
  V wInL[kGroups], wInR[kGroups], wOutL[kGroups], wOutR[kGroups];
  // Each line's weights in every lane, for the fused kit's eight frames at once.
  V lineInL[K::kFused ? kLines : 1], lineInR[K::kFused ? kLines : 1];
  V lineOutL[K::kFused ? kLines : 1], lineOutR[K::kFused ? kLines : 1];
  V xL, xR, k;
  typename K::Sums sums;

  [[gnu::always_inline]] BlockIo(const float* l, const float* r, const float* g,
                                 const float* inWeightsL, const float* inWeightsR,
                                 const float* outWeightsL, const float* outWeightsR, float* oL,
                                 float* oR)
      : inL(l), inR(r), gain(g), outL(oL), outR(oR), xL(), xR(), k(), sums() {
    for (int g2 = 0; g2 < kGroups; ++g2) {
      K::load(wInL[g2], inWeightsL + g2 * K::kWidth);
      K::load(wInR[g2], inWeightsR + g2 * K::kWidth);
      K::load(wOutL[g2], outWeightsL + g2 * K::kWidth);
      K::load(wOutR[g2], outWeightsR + g2 * K::kWidth);
    }
    if constexpr (K::kFused) {
      for (int j = 0; j < kLines; ++j) {
        K::splat(lineInL[j], inWeightsL[j]);
        K::splat(lineInR[j], inWeightsR[j]);
        K::splat(lineOutL[j], outWeightsL[j]);
        K::splat(lineOutR[j], outWeightsR[j]);
      }
    }
  }
  [[gnu::always_inline]] void begin(int i) {
    if constexpr (K::kFused) {
      // The gain goes onto the two inputs, not onto every line.
      K::splat(xL, inL[i] * gain[i]);
      K::splat(xR, inR[i] * gain[i]);
    } else {
      K::splat(xL, inL[i]);
      K::splat(xR, inR[i]);
      K::splat(k, gain[i]);
    }
    if constexpr (!K::kFused) K::clear(sums);  // the fused sums start at group 0's products
  }
  [[gnu::always_inline]] void input(V& x, int g) {
    if constexpr (K::kFused)
      spread(x, xL, wInL[g], xR, wInR[g]);
    else
      x = (xR * wInR[g] + xL * wInL[g]) * k;
  }
  // z += the input of group g (and the anti-denormal offset).
  [[gnu::always_inline]] void addInput(V& z, int g) { addSpread(z, xL, wInL[g], xR, wInR[g]); }
  [[gnu::always_inline]] void output(int g, const V& y) {
    if constexpr (K::kFused) {
      if (g == 0)
        K::start(sums, y, wOutL[0], wOutR[0]);
      else
        K::accumulate(sums, y, wOutL[g], wOutR[g]);
    } else
      K::addPartials(sums, y * wOutL[g], y * wOutR[g]);
  }
  [[gnu::always_inline]] void end(int i) { K::finish(sums, outL[i], outR[i]); }
};

// kLines inputs and outputs of one sample.
template <class K>
struct LineIo {
  static constexpr bool kBlock = false;  // one frame a call
  typedef typename K::V V;
  const float* in;
  float* out;
  [[gnu::always_inline]] void begin(int) {}
  [[gnu::always_inline]] void input(V& x, int g) { K::load(x, in + g * K::kWidth); }
  [[gnu::always_inline]] void addInput(V& z, int g) {
    V x;
    input(x, g);
    z = x + z + 1e-20f;
  }
  [[gnu::always_inline]] void output(int g, const V& y) { K::store(out + g * K::kWidth, y); }
  [[gnu::always_inline]] void end(int) {}
};

}  // namespace fdn_detail

template <class Traits>
void FeedbackNetwork<Traits>::processBlock(const float* inL, const float* inR, const float* gain,
                                           const float inWeightsL[kLines],
                                           const float inWeightsR[kLines],
                                           const float outWeightsL[kLines],
                                           const float outWeightsR[kLines], float* outL,
                                           float* outR, int numFrames) {
  if (numFrames <= 0) return;
#if CORVANE_WIDE_LANES
  auto block = [&](auto kit) __attribute__((always_inline)) {
    typedef decltype(kit) K;
    fdn_detail::BlockIo<K, kLines> io(inL, inR, gain, inWeightsL, inWeightsR, outWeightsL,
                                      outWeightsR, outL, outR);
    run<K>(io, numFrames);
  };
  if (path == simd::Path::Avx2) {
    simd::runAvx2([&]() __attribute__((always_inline)) { block(fdn_detail::Lanes8{}); });
    return;
  }
  if (simd::isWide(path)) {
    simd::runFused(path, [&]() __attribute__((always_inline)) { block(fdn_detail::Lanes8Fused{}); });
    return;
  }
#endif
  processBlockSse2(inL, inR, gain, inWeightsL, inWeightsR, outWeightsL, outWeightsR, outL, outR,
                   numFrames);
}

template <class Traits>
void FeedbackNetwork<Traits>::process(const float in[kLines], float out[kLines]) {
#if CORVANE_WIDE_LANES
  auto sample = [&](auto kit) __attribute__((always_inline)) {
    typedef decltype(kit) K;
    fdn_detail::LineIo<K> io{in, out};
    run<K>(io, 1);
  };
  if (path == simd::Path::Avx2) {
    simd::runAvx2([&]() __attribute__((always_inline)) { sample(fdn_detail::Lanes8{}); });
    return;
  }
  if (simd::isWide(path)) {
    simd::runFused(path, [&]() __attribute__((always_inline)) { sample(fdn_detail::Lanes8Fused{}); });
    return;
  }
#endif
  processSse2(in, out);
}

template <class Traits>
void FeedbackNetwork<Traits>::processBlockSse2(const float* inL, const float* inR,
                                               const float* gain, const float* inWeightsL,
                                               const float* inWeightsR, const float* outWeightsL,
                                               const float* outWeightsR, float* outL, float* outR,
                                               int numFrames) {
  fdn_detail::BlockIo<fdn_detail::Lanes4, kLines> io(inL, inR, gain, inWeightsL, inWeightsR,
                                                     outWeightsL, outWeightsR, outL, outR);
  run<fdn_detail::Lanes4>(io, numFrames);
}

template <class Traits>
void FeedbackNetwork<Traits>::processSse2(const float* in, float* out) {
  fdn_detail::LineIo<fdn_detail::Lanes4> io{in, out};
  run<fdn_detail::Lanes4>(io, 1);
}

template <class Traits>
void FeedbackNetwork<Traits>::advanceFreeze() {
  freezeAmount += (freezeTarget - freezeAmount) * freezeCoef;
  if (freezeTarget <= 0.0 && freezeAmount < 1e-9) freezeAmount = 0.0;
}

template <class Traits>
template <class K>
[[gnu::always_inline]] inline void FeedbackNetwork<Traits>::controlUpdateFor() {
#if CORVANE_WIDE_LANES
  if constexpr (K::kFused) {
    controlUpdateFused();
    return;
  }
  if constexpr (K::kWidth == 8) {
    controlUpdateAvx2();
    return;
  }
#endif
  controlUpdateSse2();
}

// Splits the frames at the control updates (every 16 samples) and runs each stretch with
// the freeze handling it needs: open, held at a constant amount, or moving sample by sample.
template <class Traits>
template <class K, class Io>
[[gnu::always_inline]] inline void FeedbackNetwork<Traits>::run(Io& io, int numFrames) {
  ringsClear = false;
  int i = 0;
  while (i < numFrames) {
    const bool moving = freezeAmount != freezeTarget;
    if (moving) advanceFreeze();
    if (blockCounter <= 0) {
      controlUpdateFor<K>();
      blockCounter = 16;
    }
    const int n = std::min(blockCounter, numFrames - i);
    blockCounter -= n;
    if (moving)
      runSegment<K, 2>(io, i, n);
    else if (freezeAmount == 0.0)
      runSegment<K, 0>(io, i, n);
    else
      runSegment<K, 1>(io, i, n);
    i += n;
  }
}

// kFreeze: 0 open (fz = 0), 1 held (fz constant and above 0), 2 moving (the first frame's
// freeze step is already done). The per-line state lives in locals for the stretch.
template <class Traits>
template <class K, int kFreeze, class Io>
[[gnu::always_inline]] inline void FeedbackNetwork<Traits>::runSegment(Io& io, int from,
                                                                      int count) {
  using namespace fdn_detail;
  typedef typename K::V V;
  typedef typename K::U U;
  constexpr int W = K::kWidth;
  constexpr int G = kLines / W;

  U pos[G], step[G], offs[G], apAt[G];
  V state[G], a[G], b[G], gain[G], loss[G];
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) {
    K::load(pos[g], readPos + g * W);
    U s;
    K::load(s, reinterpret_cast<const uint32_t*>(readStep) + g * W);
    step[g] = s;
    K::load(offs[g], lines.offset + g * W);
    K::load(state[g], dampState + g * W);
    K::load(a[g], dampA + g * W);
    K::load(b[g], dampB + g * W);
    // The line signs go onto the gain and the loss: a factor of +-1 is exact, so
    // state (gain s) rounds as (state gain) s does.
    V sgn;
    K::load(sgn, signs + g * W);
    K::load(gain[g], lineGain + g * W);
    K::load(loss[g], freezeLoss + g * W);
    gain[g] *= sgn;
    loss[g] *= sgn;
    if constexpr (Traits::kHasAllpasses) K::load(apAt[g], allpasses.readOffset + g * W);
  }
  U mask, apWrap, apMaskLanes, apLine[G];
  K::splat(mask, static_cast<uint32_t>(lines.mask));
  K::splat(apWrap, static_cast<uint32_t>(allpasses.size * kLines - 1));
  K::splat(apMaskLanes, static_cast<uint32_t>(allpasses.mask));
  for (int g = 0; g < G; ++g) K::load(apLine[g], allpasses.lineStart + g * W);
  const uint32_t* apStart = allpasses.lineStart;
  const int apSize = allpasses.size;
  V apGain;
  K::splat(apGain, allpasses.gain);
  float* ring = lines.data.data();
  float* ap = allpasses.data.data();
  const int lineMask = lines.mask;
  const int apMask = allpasses.mask;
  const int size = lines.size;
  int wi = lines.writeIndex;
  int apw = allpasses.writeIndex;
  const float fig = freezeInputGain;

  // A frame's four-sample windows come from cols[g][colAt ..] (columns read ahead for four
  // frames) or straight from the rings.
  V cols[G][7];
  int colAt = 0;
  U lastStart;
  K::splat(lastStart, static_cast<uint32_t>(size - 3));
  auto fromColumns = [&](int g, V& s0, V& s1, V& s2, V& s3) __attribute__((always_inline)) {
    const V* c = cols[g] + colAt;
    s0 = c[0];
    s1 = c[1];
    s2 = c[2];
    s3 = c[3];
  };
  auto fromRings = [&](int g, V& s0, V& s1, V& s2, V& s3) __attribute__((always_inline)) {
    U back;
    K::splat(back, static_cast<uint32_t>(wi - 3));
    K::windows(ring, ((back - (pos[g] >> 16)) & mask) + offs[g], s0, s1, s2, s3);
  };

  auto frameHere = [&](int i, float fz, auto frozenTag, auto& windows) __attribute__((always_inline)) {
    constexpr bool kFrozen = decltype(frozenTag)::value;
    io.begin(i);
    V z[G];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
      // Read distance D + 1 + t: whole samples and 16-bit fraction.
      pos[g] += step[g];
      V t, s0, s1, s2, s3, y;
      K::fraction(t, pos[g]);
      windows(g, s0, s1, s2, s3);
      if constexpr (K::kFused)
        simd::lagrange4Horner(y, s0, s1, s2, s3, t);
      else
        lagrange4(y, s0, s1, s2, s3, t);
      if constexpr (Traits::kHasAllpasses && K::kFused) {
        // Line by line: each lane's ring of its own, its first slots mirrored.
        V v;
        K::gather(v, ap, apAt[g] + apLine[g]);
        const V u = apGain * v + y;
        float* at = ap + apw;
#pragma GCC unroll 8
        for (int l = 0; l < W; ++l) at[apStart[g * W + l]] = u[l];
        if (apw < 8) [[unlikely]] {
          for (int l = 0; l < W; ++l) at[apStart[g * W + l] + apSize] = u[l];
        }
        y = v - apGain * u;
        apAt[g] = (apAt[g] + 1u) & apMaskLanes;
      } else if constexpr (Traits::kHasAllpasses) {
        // u = g v + x into the ring, y = v - g u out.
        V v;
        K::gather(v, ap, apAt[g]);
        const V u = apGain * v + y;
        K::store(ap + apw * kLines + g * W, u);
        y = v - apGain * u;
        apAt[g] = (apAt[g] + static_cast<uint32_t>(kLines)) & apWrap;
      }
      io.output(g, y);
      V zg;
      loopFilter<kFrozen>(zg, state[g], y, a[g], b[g], gain[g], loss[g], fz);
      K::hadamard(z[g], zg);
    }
    // Hadamard across the vectors, one butterfly stage per span.
    auto stage = [&](auto spanTag) __attribute__((always_inline)) {
      constexpr int span = decltype(spanTag)::value;
#pragma GCC unroll 4
      for (int g = 0; g < G; g += 2 * span)
#pragma GCC unroll 4
        for (int k = g; k < g + span; ++k) {
          const V p = z[k], q = z[k + span];
          z[k] = p + q;
          z[k + span] = p - q;
        }
    };
    if constexpr (G > 1) stage(std::integral_constant<int, 1>{});
    if constexpr (G > 2) stage(std::integral_constant<int, 2>{});
    if constexpr (G > 4) stage(std::integral_constant<int, 4>{});
    static_assert(G <= 8, "one more butterfly stage");
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
      if constexpr (K::kFused && !kFrozen) {
        io.addInput(z[g], g);
        continue;
      }
      V x;
      io.input(x, g);
      if constexpr (kFrozen) {
        V inGain;
        K::splat(inGain, frozenInputGain(fz, fig));
        addFrozenInput(z[g], x, inGain);
      } else {
        z[g] = x + z[g] + 1e-20f;
      }
    }
    float* st = lines.stage + (wi & 3) * kLines;
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) K::store(st + g * W, z[g]);
    // Every fourth sample the staged inputs go into the rings, four samples per line at
    // once. Reads are at least 4 samples old, so they never see a staged slot.
    if ((wi & 3) == 3) {
      // A NaN or infinity must never start circulating: checked over the four staged
      // samples at once (nothing reads them before this), the sum of all of them being
      // finite when each is.
      V total;
      K::load(total, lines.stage);
#pragma GCC unroll 16
      for (int at = W; at < 4 * kLines; at += W) {
        V row;
        K::load(row, lines.stage + at);
        total += row;
      }
      F4 folded;
      K::fold(folded, total);
      if (anyNonFinite(folded)) [[unlikely]] {
        for (float& x : lines.stage)
          if (!std::isfinite(x)) x = 0.0f;
      }
      const int base = wi - 3;
#pragma GCC unroll 8
      for (int g = 0; g < G; ++g)
        K::flush(lines.stage + g * W, kLines, ring + base, lines.offset + g * W, base == 0, size);
    }
    wi = (wi + 1) & lineMask;
    if constexpr (Traits::kHasAllpasses) apw = (apw + 1) & apMask;
    io.end(i);
  };

  // Built only where the kit asks for it: a lambda is not compiled for AVX2.
  auto frameCall = [&](int i, float fz, auto frozenTag, auto& windows) __attribute__((noinline)) {
    frameHere(i, fz, frozenTag, windows);
  };
  auto frame = [&](int i, float fz, auto frozenTag, auto& windows) __attribute__((always_inline)) {
    constexpr bool kRings = std::is_same_v<decltype(windows), decltype(fromRings)&>;
    if constexpr (K::kRingFramesAsCalls && kRings)
      frameCall(i, fz, frozenTag, windows);
    else
      frameHere(i, fz, frozenTag, windows);
  };

  // Four frames from a write index that is a multiple of 4 read only slots flushed before
  // them (reads are at least 4 samples old). Where every line keeps its whole delay over
  // the four and its seven slots do not run past the mirror, their windows are read at
  // once as contiguous columns; otherwise each frame reads its own. Within a stretch the
  // read positions move in a straight line between two targets, so the whole delay is the
  // same for all four frames when it is the same for the first and the last.
  // (Within a stretch a position moves by the same step each frame, from one in-range
  // target towards the next, so it never wraps.)
  U step3[G];
  for (int g = 0; g < G; ++g) step3[g] = step[g] + step[g] + step[g];
  U columnStart[G];  // where the columns start in each line, from columnsFit()
  auto columnsFit = [&]() __attribute__((always_inline)) {
    U back, bad;
    K::splat(back, static_cast<uint32_t>(wi - 3));
    K::splat(bad, 0u);
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
      const U p1 = pos[g] + step[g];
      bad |= (p1 ^ (p1 + step3[g])) >> 16;
      columnStart[g] = (back - (p1 >> 16)) & mask;
      // Vector casts keep the bits.
      bad |= (U)((typename K::I)columnStart[g] > (typename K::I)lastStart);
    }
    return !K::anyNonZero(bad);
  };
  auto readColumns = [&]() __attribute__((always_inline)) {
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) K::columns(ring, columnStart[g] + offs[g], cols[g]);
  };
  auto one = [&](int s, auto& windows) __attribute__((always_inline)) {
    const int i = from + s;
    if constexpr (kFreeze == 0) {
      frame(i, 0.0f, std::false_type{}, windows);
    } else if constexpr (kFreeze == 1) {
      frame(i, static_cast<float>(freezeAmount), std::true_type{}, windows);
    } else {
      if (s > 0 && freezeAmount != freezeTarget) advanceFreeze();
      const float fz = static_cast<float>(freezeAmount);
      if (fz > 0.0f)
        frame(i, fz, std::true_type{}, windows);
      else
        frame(i, fz, std::false_type{}, windows);
    }
  };

  // Eight frames at once on the fused paths, a line at a time: each line's windows,
  // interpolation and allpass across the eight frames, the damping frame by frame after a
  // transpose, then the Hadamard, the input and the ring writes across the lines again.
  // Every value comes from the same operations as frame by frame, so the bits are the same.
  // It needs an empty stage (a write index that is a multiple of 4), reads at least 8
  // samples back (they never see the eight frames' own writes) that move by at most one
  // whole sample over the eight, and windows inside the ring and its mirror.
  constexpr bool kChunks = K::kFused && Io::kBlock && kFreeze != 2 && W == 8;
  [[maybe_unused]] auto storeEight = [](float* line, int size, int at, bool plain, int mirrored,
                                        const V& x) __attribute__((always_inline)) {
    if (plain) {
      K::store(line + at, x);
      return;
    }
    // at is a multiple of 4: two halves, each contiguous, each mirrored if it is.
    const F4 lo = __builtin_shufflevector(x, x, 0, 1, 2, 3);
    const F4 hi = __builtin_shufflevector(x, x, 4, 5, 6, 7);
    const int at2 = (at + 4) & (size - 1);
    store4(line + at, lo);
    if (at < mirrored) store4(line + size + at, lo);
    store4(line + at2, hi);
    if (at2 < mirrored) store4(line + size + at2, hi);
  };

  int s = 0;
  while (s < count) {
    if constexpr (kChunks) {
      if ((wi & 3) == 0 && count - s >= 8 && eightFrames) {
        typedef typename K::I I;
        U back, bad, start[G], crossing[G];
        K::splat(back, static_cast<uint32_t>(wi - 3));
        K::splat(bad, 0u);
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) {
          const I d1 = (I)((pos[g] + step[g]) >> 16), d8 = (I)((pos[g] + (step[g] << 3)) >> 16);
          const I hi = d1 > d8 ? d1 : d8, lo = d1 > d8 ? d8 : d1;
          const U first = (back - (U)hi) & mask;
          bad |= (U)((hi - lo) > 1) | (U)(lo < 8) | (U)((I)first > size - 8);
          start[g] = first + offs[g];
          crossing[g] = (U)(hi != lo);
        }
        if (!K::anyNonZero(bad)) {
          const int i0 = from + s;
          const float fz = kFreeze == 1 ? static_cast<float>(freezeAmount) : 0.0f;
          alignas(32) uint32_t at[kLines], apAtLine[kLines], crossAt[kLines];
          // Each line's read positions over the eight frames: stepped frame by frame for the
          // lines of a group, then transposed.
          V moves[G][8];
          for (int g = 0; g < G; ++g) {
            K::store(at + g * W, start[g]);
            K::store(crossAt + g * W, crossing[g]);
            if constexpr (Traits::kHasAllpasses) K::store(apAtLine + g * W, apAt[g] + apLine[g]);
            U p = pos[g];
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
              p += step[g];
              moves[g][k] = (V)p;
            }
            transpose8(moves[g]);
          }
          const bool apPlain = apw + 8 <= apSize && apw >= 8;
          V y[G][8];  // line 8 g + l over the eight frames
#pragma GCC unroll 16
          for (int j = 0; j < kLines; ++j) {
            const U posK = (U)moves[j / 8][j % 8];
            V t;
            K::fraction(t, posK);
            const float* r = ring + at[j];
            V s0, s1, s2, s3;
            K::load(s0, r);
            K::load(s1, r + 1);
            K::load(s2, r + 2);
            K::load(s3, r + 3);
            if (crossAt[j]) {
              // Frames one whole sample nearer than the farthest read (the first frame's or
              // the last's: the reads move in a straight line) take one slot later.
              const I whole = (I)(posK >> 16);
              const I farthest0 = __builtin_shufflevector(whole, whole, 0, 0, 0, 0, 0, 0, 0, 0);
              const I farthest7 = __builtin_shufflevector(whole, whole, 7, 7, 7, 7, 7, 7, 7, 7);
              const I farthest = farthest0 > farthest7 ? farthest0 : farthest7;
              const auto nearer = whole < farthest;
              V s4;
              K::load(s4, r + 4);
              s0 = nearer ? s1 : s0;
              s1 = nearer ? s2 : s1;
              s2 = nearer ? s3 : s2;
              s3 = nearer ? s4 : s3;
            }
            V out;
            simd::lagrange4Horner(out, s0, s1, s2, s3, t);
            if constexpr (Traits::kHasAllpasses) {
              V v;
              K::load(v, ap + apAtLine[j]);
              const V u = apGain * v + out;
              storeEight(ap + apStart[j], apSize, apw, apPlain, 8, u);
              out = v - apGain * u;
            }
            y[j / 8][j % 8] = out;
          }

          // Damping and loop gain frame by frame: z[g][k] is frame k of group g.
          // A group at a time, so its eight vectors stay in registers.
          V z[G][8];
#pragma GCC unroll 2
          for (int g = 0; g < G; ++g) {
            V f[8];
#pragma GCC unroll 8
            for (int l = 0; l < 8; ++l) f[l] = y[g][l];
            transpose8(f);
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
              const V yk = f[k];
              loopFilter<kFreeze == 1>(f[k], state[g], yk, a[g], b[g], gain[g], loss[g], fz);
            }
            transpose8(f);
#pragma GCC unroll 8
            for (int l = 0; l < 8; ++l) z[g][l] = f[l];
          }

          // The pick-up, summed as the frame-by-frame kit sums it.
          V pl[8], pr[8];
#pragma GCC unroll 8
          for (int l = 0; l < 8; ++l) {
            pl[l] = y[0][l] * io.lineOutL[l];
            pr[l] = y[0][l] * io.lineOutR[l];
            for (int g = 1; g < G; ++g) {
              pl[l] = y[g][l] * io.lineOutL[8 * g + l] + pl[l];
              pr[l] = y[g][l] * io.lineOutR[8 * g + l] + pr[l];
            }
          }
          K::store(io.outL + i0, ((pl[0] + pl[4]) + (pl[1] + pl[5])) + ((pl[2] + pl[6]) + (pl[3] + pl[7])));
          K::store(io.outR + i0, ((pr[0] + pr[4]) + (pr[1] + pr[5])) + ((pr[2] + pr[6]) + (pr[3] + pr[7])));

          // The Hadamard in the frame-by-frame stage order: spans 1, 2, 4, then across groups.
          V* lane = &z[0][0];
#pragma GCC unroll 4
          for (int span = 1; span < kLines; span *= 2)
#pragma GCC unroll 16
            for (int j = 0; j < kLines; ++j)
              if ((j & span) == 0) {
                const V p0 = lane[j], q0 = lane[j + span];
                lane[j] = p0 + q0;
                lane[j + span] = p0 - q0;
              }

          V xl, xr, gn;
          K::load(xl, io.inL + i0);
          K::load(xr, io.inR + i0);
          K::load(gn, io.gain + i0);
          xl = xl * gn;
          xr = xr * gn;
          V inGain;
          K::splat(inGain, frozenInputGain(fz, fig));
          V total;
          K::splat(total, 0.0f);
#pragma GCC unroll 16
          for (int j = 0; j < kLines; ++j) {
            const V& wl = io.lineInL[j];
            const V& wr = io.lineInR[j];
            if constexpr (kFreeze == 0) {
              addSpread(lane[j], xl, wl, xr, wr);
            } else {
              V x;
              spread(x, xl, wl, xr, wr);
              addFrozenInput(lane[j], x, inGain);
            }
            total += lane[j];
          }
          F4 folded;
          K::fold(folded, total);
          if (anyNonFinite(folded)) [[unlikely]] {
            for (int j = 0; j < kLines; ++j)
              for (int k = 0; k < 8; ++k)
                if (!std::isfinite(lane[j][k])) lane[j][k] = 0.0f;
          }
          const bool linesPlain = wi + 8 <= size && wi >= 4;
#pragma GCC unroll 16
          for (int j = 0; j < kLines; ++j)
            storeEight(ring + lines.offset[j], size, wi, linesPlain, 4, lane[j]);

          for (int g = 0; g < G; ++g) {
            pos[g] += step[g] << 3;
            if constexpr (Traits::kHasAllpasses) apAt[g] = (apAt[g] + 8u) & apMaskLanes;
          }
          wi = (wi + 8) & lineMask;
          if constexpr (Traits::kHasAllpasses) apw = (apw + 8) & apMask;
          s += 8;
          continue;
        }
      }
    }
    if (Io::kBlock && (wi & 3) == 0 && count - s >= 4 && columnsFit()) {
      readColumns();
#pragma GCC unroll 4
      for (colAt = 0; colAt < 4; ++colAt) one(s++, fromColumns);
    } else {
      one(s++, fromRings);
    }
  }

  for (int g = 0; g < G; ++g) {
    K::store(readPos + g * W, pos[g]);
    K::store(dampState + g * W, state[g]);
    if constexpr (Traits::kHasAllpasses) K::store(allpasses.readOffset + g * W, apAt[g]);
  }
  lines.writeIndex = wi;
  allpasses.writeIndex = apw;
}
