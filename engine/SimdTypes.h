#pragma once
// Vector lanes for the block paths. GCC's generic vector types compile to plain SSE2 on
// x86-64 with no target flags; the eight-wide types are only used inside functions built
// for a wide path (SimdTypes.h's Path) and chosen at run time.

#include <cstdint>
#include <cstring>

// Eight-wide paths exist where AVX2 code can be built safely. mingw does not keep the stack
// 32-byte aligned for AVX spills, so on Windows only when the build has the assembler turn
// every aligned vector move into an unaligned one (CORVANE_UNALIGNED_VECTOR_MOVES).
#if (defined(__x86_64__) || defined(__i386__)) && \
    (!defined(_WIN32) || defined(CORVANE_UNALIGNED_VECTOR_MOVES))
#define CORVANE_WIDE_LANES 1
#else
#define CORVANE_WIDE_LANES 0
#endif

namespace simd {

// The instruction-set paths, each built from the same source: the four-wide SSE2 baseline,
// eight-wide AVX2, the same with fused multiply-adds, and AVX-512 (with its 32 vector
// registers). Each path is deterministic; the fused paths round products into sums once,
// so they differ from the others in the last bits.
enum class Path : uint8_t { Sse2, Avx2, Avx2Fma, Avx512 };

inline constexpr bool isWide(Path p) { return p != Path::Sse2; }
// The same width without fused operations: for loops that have a sample-by-sample twin
// elsewhere (chosen by state that depends on where blocks start), so both round alike.
inline constexpr Path unfused(Path p) { return isWide(p) ? Path::Avx2 : Path::Sse2; }
const char* pathName(Path p);
// "sse2", "avx2", "avx2fma" or "avx512"; false for anything else.
bool parsePath(const char* text, Path& out);

// Whether this CPU runs the path (and it is built).
bool cpuRuns(Path p);
// The path prepare() takes by itself: the widest this CPU runs, AVX-512 only when asked for
// (it has not yet run on a CPU that has it).
Path cpuPath();
// The path prepare() takes: forcePath()'s, else CORVANE_SIMD's, else cpuPath(); never one
// the CPU lacks (such a request falls back to cpuPath()). Call before prepare(), not while
// audio runs.
Path preferredPath();
// Forces a path for tests and measurements (clamped as above); clearForcedPath() undoes it.
void forcePath(Path p);
void clearForcedPath();

// Whether prepare() picks an eight-wide path.
inline bool wideLanesAvailable() { return isWide(preferredPath()); }

// The attributes of the functions built for each wide path. The fused paths contract a
// multiply feeding an add into one instruction; the rest of the engine is built without.
// (clang has no per-function contraction: its builds fuse only what the fused kits write.)
#if CORVANE_WIDE_LANES
#if defined(__clang__)
#define CORVANE_CONTRACT
#else
#define CORVANE_CONTRACT , optimize("fp-contract=fast")
#endif
#define CORVANE_TARGET_AVX2 __attribute__((target("avx2")))
#define CORVANE_TARGET_AVX2FMA __attribute__((target("avx2,fma") CORVANE_CONTRACT))
#define CORVANE_TARGET_AVX512 \
  __attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq,avx512bw") CORVANE_CONTRACT))
#endif

// Runs `loops` built for the path: the baseline inline, a wide path in a function built for
// it. `loops` must be an always-inlined lambda and call only always-inlined code, so the
// vectoriser sees it inside that function. Without contraction, plain IEEE arithmetic gives
// the same bits at either width (no reassociation).
#if CORVANE_WIDE_LANES
template <class F>
CORVANE_TARGET_AVX2 __attribute__((noinline)) void runAvx2(F loops) {
  loops();  // a copy: stores through the loop's pointers cannot touch it
}
template <class F>
CORVANE_TARGET_AVX2FMA __attribute__((noinline)) void runAvx2Fma(F loops) {
  loops();
}
template <class F>
CORVANE_TARGET_AVX512 __attribute__((noinline)) void runAvx512(F loops) {
  loops();
}
#endif
// `loops` at one of the fused paths (Avx2Fma or Avx512).
template <class F>
[[gnu::always_inline]] inline void runFused(Path p, F&& loops) {
#if CORVANE_WIDE_LANES
  if (p == Path::Avx512)
    runAvx512(loops);
  else
    runAvx2Fma(loops);
#else
  (void)p;
  (void)loops;
#endif
}
// `loops` at one of the wide paths (p must not be Sse2).
template <class F>
[[gnu::always_inline]] inline void runWide(Path p, F&& loops) {
#if CORVANE_WIDE_LANES
  if (p == Path::Avx2) {
    runAvx2(loops);
    return;
  }
#endif
  runFused(p, loops);
}
template <class F>
[[gnu::always_inline]] inline void runLoops(Path p, F&& loops) {
#if CORVANE_WIDE_LANES
  if (isWide(p)) {
    runWide(p, loops);
    return;
  }
#endif
  loops();
}

typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef uint32_t U4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef uint32_t U8 __attribute__((vector_size(32)));

// Ring slots and caller buffers need not be aligned.
inline F4 load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

// Same bits, other lane type.
template <class To, class From>
inline To reinterpret(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}

// Rows a..d become columns.
inline void transpose(F4& a, F4& b, F4& c, F4& d) {
  const F4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const F4 t1 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const F4 t2 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const F4 t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
  b = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
  c = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
  d = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

// dsp::lagrange4 lane by lane, every lane equal to it bit for bit unless the caller's path
// fuses multiply-adds: s0 oldest .. s3 newest,
// fraction t. The negations move into the constants and (t + 1) t is shared, which rounds
// identically (IEEE rounding is symmetric in sign). Vectors go by reference so an
// eight-wide form never crosses a non-AVX call boundary.
template <class V>
[[gnu::always_inline]] inline void lagrange4(V& y, const V& s0, const V& s1, const V& s2,
                                             const V& s3, const V& t) {
  const V tm1 = t - 1.0f, tm2 = t - 2.0f, tp1 = t + 1.0f;
  const V tp1t = tp1 * t;
  const V w3 = t * tm1 * tm2 * -(1.0f / 6.0f);
  const V w2 = tp1 * tm1 * tm2 * 0.5f;
  const V w1 = tp1t * tm2 * -0.5f;
  const V w0 = tp1t * tm1 * (1.0f / 6.0f);
  y = s3 * w3 + s2 * w2 + s1 * w1 + s0 * w0;
}

// The same interpolation in Horner form, for the fused paths: y = ((c3 t + c2) t + c1) t +
// c0 through the samples at -1 (s3), 0 (s2), 1 (s1) and 2 (s0), where the fractional read
// sits. Fewer operations, each a multiply-add; it rounds differently from the form above.
template <class V>
[[gnu::always_inline]] inline void lagrange4Horner(V& y, const V& s0, const V& s1, const V& s2,
                                                   const V& s3, const V& t) {
  const V c3 = (s0 - s3) * (1.0f / 6.0f) + (s2 - s1) * 0.5f;
  const V c2 = (s3 + s1) * 0.5f - s2;
  const V c1 = s0 * -(1.0f / 6.0f) + (s2 * -0.5f + (s3 * -(1.0f / 3.0f) + s1));
  y = ((c3 * t + c2) * t + c1) * t + s2;
}

}  // namespace simd
