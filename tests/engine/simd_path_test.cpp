// Which instruction-set path prepare() takes: the CPU's, CORVANE_SIMD's or a forced one,
// never one the CPU cannot run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/LateNetwork.h"
#include "engine/PathsHere.h"
#include "engine/ReverbEngine.h"

namespace {

void setVariable(const char* value) {
#ifdef _WIN32
  _putenv_s("CORVANE_SIMD", value ? value : "");  // an empty value removes it
#else
  if (value)
    setenv("CORVANE_SIMD", value, 1);
  else
    unsetenv("CORVANE_SIMD");
#endif
}

// CORVANE_SIMD set (or unset, for nullptr) while it lives, then as it was.
class SimdVariable {
 public:
  explicit SimdVariable(const char* value) {
    if (const char* old = std::getenv("CORVANE_SIMD")) {
      had = true;
      saved = old;
    }
    setVariable(value);
  }
  ~SimdVariable() { setVariable(had ? saved.c_str() : nullptr); }

 private:
  bool had = false;
  std::string saved;
};

}  // namespace

TEST(SimdPath, the_variable_chooses_a_path_the_cpu_runs_and_nothing_else) {
  using simd::Path;
  struct Case {
    const char* value;
    Path asked;  // what the value names; the CPU's own path where it names none
    bool names;
  };
  const Case cases[] = {
      {"sse2", Path::Sse2, true},       {"avx2", Path::Avx2, true},
      {"avx2fma", Path::Avx2Fma, true}, {"avx512", Path::Avx512, true},
      {nullptr, Path::Sse2, false},     {"", Path::Sse2, false},
      {"AVX2", Path::Sse2, false},      {"avx2 ", Path::Sse2, false},
      {"neon", Path::Sse2, false},
  };
  for (const Case& c : cases) {
    const SimdVariable variable(c.value);
    const Path expected = c.names && simd::cpuRuns(c.asked) ? c.asked : simd::cpuPath();
    EXPECT_EQ(simd::preferredPath(), expected) << (c.value ? c.value : "(unset)");
  }
}

TEST(SimdPath, a_forced_path_wins_over_the_variable_until_cleared) {
  const SimdVariable variable("avx2");
  {
    const ForcedPath forced(simd::Path::Sse2);
    EXPECT_EQ(simd::preferredPath(), simd::Path::Sse2);
  }
  const simd::Path expected = simd::cpuRuns(simd::Path::Avx2) ? simd::Path::Avx2 : simd::cpuPath();
  EXPECT_EQ(simd::preferredPath(), expected);
}

TEST(SimdPath, the_cpu_path_is_one_it_runs_and_never_the_untried_avx512) {
  EXPECT_TRUE(simd::cpuRuns(simd::cpuPath()));
  EXPECT_NE(simd::cpuPath(), simd::Path::Avx512);
  EXPECT_TRUE(simd::cpuRuns(simd::Path::Sse2));
  // Each wider path needs what the narrower ones do.
  for (simd::Path p : pathsHere())
    for (int q = 0; q < static_cast<int>(p); ++q) EXPECT_TRUE(simd::cpuRuns(static_cast<simd::Path>(q)));
}

TEST(SimdPath, prepare_takes_the_path_and_the_engine_stages_stay_unfused) {
  for (simd::Path p : pathsHere()) {
    const ForcedPath forced(p);
    LateNetwork net;
    net.prepare(48000.0);
    EXPECT_EQ(net.path, p) << simd::pathName(p);
    auto engine = std::make_unique<ReverbEngine>();
    engine->prepare(48000.0);
    EXPECT_EQ(engine->simdPath(), simd::unfused(p)) << simd::pathName(p);
  }
}
