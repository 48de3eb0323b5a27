// The plug-in framework on its own: byte chunks, parameter serialisation, edit gestures,
// host initialisation and the bypass crossfade.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fakes.h"
#include "framework/plug/IPlug.h"

namespace {

// Inverts its input so the bypass crossfade is visible; records the hooks it sees.
class Inverter : public IPlug {
 public:
  // Static because its result is passed to the base constructor, before an Inverter exists.
  // nParams must cover the indices 0 to 2 set up below.
  static IPlugConfig config() {
    IPlugConfig c;
    c.nParams = 3;
    c.pluginName = "Inverter";
    return c;
  }
  Inverter() : IPlug(config()) {
    GetParam(0)->InitDouble("Gain", 1.0, 0.0, 2.0, 0.01);
    GetParam(1)->InitEnum("Shape", 1, 3);
    GetParam(2)->InitBool("Hold", false);
  }
  void ProcessBlock(const double* const* in, double* const* out, int n) override { run(in, out, n); }
  void ProcessBlock(const float* const* in, float* const* out, int n) override { run(in, out, n); }
  void OnReset() override { ++resets; }
  // Both hooks append to one log, so a single string comparison checks the calls, their indices
  // and the order between the hooks.
  void OnParamChange(int idx) override {
    log += 'n';
    log += std::to_string(idx);
    log += ' ';
  }
  void OnParamChangeUI(int idx, EParamSource s) override {
    log += 'u';
    log += std::to_string(idx);
    log += ':';
    log += ParamSourceName(s);
    log += ' ';
  }
  int resets = 0;
  std::string log;

 private:
  // A missing input channel counts as zero, so with a mono input the second output is silent here
  // and a signal there must come from the bypass path. Each sample is read before the same index
  // is written, which allows in and out to share a buffer.
  template <typename T>
  void run(const T* const* in, T* const* out, int n) {
    for (int c = 0; c < NOutChansConnected(); ++c)
      for (int i = 0; i < n; ++i) {
        const T x = (in && c < NInChansConnected() && in[c]) ? in[c][i] : T(0);
        if (out && out[c]) out[c][i] = -x;
      }
  }
};

TEST(ByteChunk, stores_numbers_little_endian_and_refuses_reads_past_the_end) {
  IByteChunk c;
  c.PutDouble(1.0);
  c.PutInt32(-2);
  ASSERT_EQ(c.Size(), 12);
  // 1.0 is 0x3FF0000000000000 and -2 is 0xFFFFFFFE, each stored lowest byte first.
  const uint8_t expected[12] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0xFE, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(c.GetData()[i], expected[i]) << i;
  double d = 0;
  int32_t k = 0;
  // A read returns the position after the value: 0 + 8 = 8, then 8 + 4 = 12.
  EXPECT_EQ(c.GetDouble(d, 0), 8);
  EXPECT_EQ(c.GetInt32(k, 8), 12);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(k, -2);
  d = 5.0;
  // Eight bytes from position 8 would end at 16, past the 12 stored. Refused reads must leave d at
  // 5.0.
  EXPECT_EQ(c.GetDouble(d, 8), -1);
  EXPECT_EQ(c.GetDouble(d, -1), -1);
  EXPECT_EQ(d, 5.0);
}

TEST(ParamStringToValue, typed_text_is_one_number_and_at_most_a_unit_that_fits) {
  IParam ms, s, hz, db, pct, mode;
  ms.InitDouble("Time", 20.0, 10.0, 4000.0, 1.0, "ms");
  s.InitDouble("Decay", 1.8, 0.2, 30.0, 0.01, "s");
  hz.InitDouble("Freq", 250.0, 60.0, 1200.0, 1.0, "Hz");
  db.InitDouble("Out", 0.0, -24.0, 12.0, 0.1, "dB");
  pct.InitDouble("Mix", 30.0, 0.0, 100.0, 0.1, "%");
  mode.InitEnum("Mode", 1, 3);
  mode.SetDisplayText(2, "Eclipse");
  struct Case {
    const IParam* param;
    const char* typed;
    bool accepted;
    double plain;
  };
  // Plain values are in the parameter's own unit: 250 ms is 0.25 for Decay and 250 for Time. A
  // number outside the range is accepted and clamped, so -30 becomes -24 for Out.
  const Case cases[] = {
      {&s, "1.5", true, 1.5},          {&s, "1,5", true, 1.5},
      {&s, " 2.5 ", true, 2.5},        {&s, "2.5s", true, 2.5},
      {&s, "2.5 s", true, 2.5},        {&s, "2,5 S", true, 2.5},
      {&s, "250 ms", true, 0.25},      {&ms, "250 ms", true, 250.0},
      {&ms, "1.5 s", true, 1500.0},    {&hz, "1.2 kHz", true, 1200.0},
      {&hz, "999Hz", true, 999.0},     {&db, "-3 dB", true, -3.0},
      {&db, "+2.0 dB", true, 2.0},     {&db, "-30", true, -24.0},
      {&pct, "30 %", true, 30.0},      {&pct, "45%", true, 45.0},
      {&mode, "Eclipse", true, 2.0},   {&mode, "2", true, 2.0},
      // Not one whole value: nothing is taken from it.
      {&s, "1.5.2", false, 0},         {&s, "1,5,2", false, 0},
      {&s, "2.5 dB", false, 0},        {&s, "2.5 s s", false, 0},
      {&s, "s 2.5", false, 0},         {&s, "abc", false, 0},
      {&s, "", false, 0},              {&s, "  ", false, 0},
      {&s, "-", false, 0},             {&s, "+-1", false, 0},
      {&s, "1e3", false, 0},           {&s, "inf", false, 0},
      {&s, "nan", false, 0},           {&db, "3 dBs", false, 0},
      {&pct, "30 ms", false, 0},       {&hz, "1 ks", false, 0},
      {&mode, "Eclipse!", false, 0},   {&mode, "1 x", false, 0},
  };
  for (const Case& c : cases) {
    // -99 lies outside every range above, so even a clamped value written by a refused call would
    // show.
    double plain = -99.0;
    EXPECT_EQ(c.param->StringToValue(c.typed, plain), c.accepted) << "'" << c.typed << "'";
    if (c.accepted) {
      EXPECT_NEAR(plain, c.plain, 1e-12) << "'" << c.typed << "'";
    } else {
      EXPECT_EQ(plain, -99.0) << "'" << c.typed << "' wrote a value";
    }
  }
}

TEST(PluginBase, unserialize_reads_what_fits_then_notifies_every_parameter_as_preset) {
  Inverter p;
  IByteChunk c;
  c.PutDouble(0.5);
  c.PutDouble(2.4);  // the enum rounds to 2
  // The chunk now holds 8 + 8 + 3 = 19 bytes. The third parameter would need bytes 16 to 23, so
  // reading fails there and Hold keeps its default.
  c.PutBytes("\0\0\0", 3);
  EXPECT_EQ(p.UnserializeParams(c, 0), -1);
  EXPECT_EQ(p.GetParam(0)->Value(), 0.5);
  EXPECT_EQ(p.GetParam(1)->Value(), 2.0);
  EXPECT_EQ(p.GetParam(2)->Value(), 0.0);
  // The parameter that could not be read is notified too, and n comes before u for each index.
  EXPECT_EQ(p.log, "n0 u0:Preset n1 u1:Preset n2 u2:Preset ");

  IByteChunk full;
  p.SerializeParams(full);
  EXPECT_EQ(full.Size(), 24);
  EXPECT_EQ(p.UnserializeParams(full, 0), 24);
}

TEST(PluginBase, host_initialisation_notifies_every_parameter_as_reset) {
  Inverter p;
  p.OnHostInitialized();
  EXPECT_EQ(p.log, "n0 u0:Reset n1 u1:Reset n2 u2:Reset ");
}

TEST(PluginBase, an_editor_value_is_stored_reported_then_notified_as_ui) {
  Inverter p;
  FakeHost host;
  p.SetHostCallback(&host);
  p.BeginInformHostOfParamChange(1);
  // 0.3 of the span 0..2 is 0.6, which rounds to step 1. That step normalises to 1 / 2 = 0.5, so
  // the host hears 0.5 and not 0.3.
  p.SendParameterValueFromUI(1, 0.3);  // lands on step 1 of 0..2
  p.EndInformHostOfParamChange(1);
  EXPECT_EQ(p.GetParam(1)->Value(), 1.0);
  ASSERT_EQ(host.gestures(), "B1 P1 E1");
  EXPECT_EQ(host.events[1].value, 0.5);  // what the parameter now holds
  EXPECT_EQ(p.log, "n1 u1:UI ");

  // Unknown indices and NaN are ignored; out-of-range values are clamped.
  host.events.clear();
  p.log.clear();
  p.BeginInformHostOfParamChange(7);
  p.SendParameterValueFromUI(-1, 0.5);
  p.SendParameterValueFromUI(0, std::nan(""));
  // The normalised 3.0 is limited to 1, which is 2.0 for Gain. Of these four calls it is the one
  // that reaches the host.
  p.SendParameterValueFromUI(0, 3.0);
  EXPECT_EQ(host.gestures(), "P0");
  EXPECT_EQ(p.GetParam(0)->Value(), 2.0);
  p.SetHostCallback(nullptr);
  p.SendParameterValueFromUI(0, 0.0);  // without a host the value still lands
  EXPECT_EQ(p.GetParam(0)->Value(), 0.0);
}

TEST(PluginBase, size_limits_stay_ordered_and_constrain_sizes) {
  Inverter p;
  // Two widths, then two heights, each pair with the larger first. They become 750..2000 and
  // 412..1100, so 5000 is cut to 2000 and 10 raised to 412.
  p.SetSizeConstraints(2000, 750, 1100, 412);
  EXPECT_EQ(p.GetMinWidth(), 750);
  EXPECT_EQ(p.GetMaxHeight(), 1100);
  int w = 5000, h = 10;
  p.ConstrainEditorSize(w, h);
  EXPECT_EQ(w, 2000);
  EXPECT_EQ(h, 412);
}

struct Bypassed : ::testing::Test {
  Inverter p;
  std::vector<double> l, r;
  void SetUp() override {
    p.SetSampleRate(48000.0);
    p.ResetFromHost();
  }
  // In place, constant input 1.0.
  void run(int frames) {
    // Refilled on each call, since processing in place overwrites the input. An output of 1 is the
    // untouched input and -1 the inverted one.
    l.assign(frames, 1.0);
    r.assign(frames, 1.0);
    double* io[2] = {l.data(), r.data()};
    p.ProcessBuffers(io, 2, io, 2, frames);
  }
};

TEST_F(Bypassed, passes_the_input_through_even_in_place) {
  p.SetBypassed(true);
  p.ResetFromHost();  // a reset jumps straight to the bypassed state
  run(300);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(l[i], 1.0);
  p.SetBypassed(false);
  p.ResetFromHost();
  run(300);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(l[i], -1.0);
}

TEST_F(Bypassed, switching_crossfades_over_ten_milliseconds_without_a_jump) {
  run(64);
  p.SetBypassed(true);
  run(2000);  // more than one slice
  // Starts at the last output of the previous run, so the first frame is checked for a jump as
  // well.
  double prev = -1.0;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_GE(l[i], prev - 1e-12) << i;
    ASSERT_LE(l[i] - prev, 0.01) << i;  // 480 steps from -1 to 1
    ASSERT_EQ(l[i], r[i]);
    prev = l[i];
  }
  // A linear fade stands at -1 + 2 * 200 / 480, about -0.17, at frame 200.
  EXPECT_LT(l[200], 0.0);
  EXPECT_EQ(l[480], 1.0);
  EXPECT_EQ(l[1999], 1.0);
  p.SetBypassed(false);
  // Exactly one fade long at 48000 Hz. Frame 0 is still the full input, and the finished fade
  // carries over into the next call.
  run(480);
  EXPECT_EQ(l[0], 1.0);
  EXPECT_GT(l[240], -1.0);
  run(8);
  EXPECT_EQ(l[7], -1.0);
}

TEST_F(Bypassed, float_buffers_and_a_mono_input_feeding_two_outputs) {
  p.SetBypassed(true);
  p.ResetFromHost();
  std::vector<float> in(100, 0.25f), o0(100, 9.f), o1(100, 9.f);
  const float* ins[1] = {in.data()};
  float* outs[2] = {o0.data(), o1.data()};
  p.ProcessBuffers(ins, 1, outs, 2, 100);
  EXPECT_EQ(o0[50], 0.25f);
  EXPECT_EQ(o1[50], 0.25f);
  // o1 still holds 0.25 from the call before, so a 0 proves that silence was written.
  p.ProcessBuffers(nullptr, 0, outs, 2, 100);  // no input: bypass gives silence
  EXPECT_EQ(o1[99], 0.0f);
}

}  // namespace
