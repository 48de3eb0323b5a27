/*
 * Pins how a render command line becomes a RenderOptions, and which message comes back when it is
 * refused. Most tests go through parseOk or parseError, which run parseRenderArgs on a fresh
 * options object and hand back the result or the error text. Expected numbers are partly literals
 * and partly read from the parameter and preset tables, so a changed range, default or preset name
 * can fail tests here. Names such as in.wav are plain strings, and the tests create no files for
 * them.
 */
#include "tools/render/RenderOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presets/FactoryPresets.h"

namespace {

// A failed parse is recorded with EXPECT because gtest's ASSERT macros need a function that
// returns void. The test therefore goes on after a failure, with whatever the parser left in the
// options.
RenderOptions parseOk(const std::vector<std::string>& args) {
  RenderOptions o;
  std::string error;
  EXPECT_TRUE(parseRenderArgs(args, o, error)) << error;
  return o;
}

// Returns the message for the caller to search. The options are dropped, so nothing here pins what
// a refused command line leaves in them.
std::string parseError(const std::vector<std::string>& args) {
  RenderOptions o;
  std::string error;
  EXPECT_FALSE(parseRenderArgs(args, o, error));
  return error;
}

// Puts the two file names in front, so {"--block", "0"} is parsed as in.wav out.wav --block 0.
// Without them, a case about an option could fail on the missing names instead. Cases about the
// names themselves spell out the whole list.
std::vector<std::string> withFiles(std::vector<std::string> extra) {
  std::vector<std::string> args = {"in.wav", "out.wav"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace

TEST(RenderOptions, defaults_render_file_to_file_with_init_sound) {
  const RenderOptions o = parseOk({"in.wav", "out.wav"});
  EXPECT_EQ(o.source, RenderSource::kFile);
  EXPECT_EQ(o.inputPath, "in.wav");
  EXPECT_EQ(o.outputPath, "out.wav");
  EXPECT_EQ(o.presetName, "INIT");
  EXPECT_EQ(o.initial, defaultSnapshot());
  EXPECT_EQ(o.blockSize, 512);
  EXPECT_TRUE(o.tailAuto);
  EXPECT_TRUE(o.changes.empty());
  EXPECT_TRUE(o.notes.empty());
}

TEST(RenderOptions, parameter_names_are_accepted_in_every_spelling) {
  struct Case {
    const char* name;
    int param;
  };
  // Letter case, spaces, hyphens and underscores make no difference in these spellings: all of the
  // first four rows lead to kPreDelay.
  const Case cases[] = {
      {"Pre-Delay", kPreDelay},     {"predelay", kPreDelay},        {"pre_delay", kPreDelay},
      {"PREDELAY", kPreDelay},      {"Dual Horizon", kDualHorizon}, {"dualhorizon", kDualHorizon},
      {"dual_horizon", kDualHorizon}, {"ozari_wind", kOzariWind},   {"Ozari Wind", kOzariWind},
      {"gravity_freq", kGravityFreq}, {"flarerelease", kFlareRelease}, {"Mode", kMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at an index no parameter has, so a parser that reports success without setting it is
    // caught below.
    int param = -1;
    double value = 0.0;
    std::string error;
    // 1 is inside every range, so the value comes back unchanged.
    ASSERT_TRUE(parseParamAssignment(std::string(c.name) + "=1", param, value, error)) << error;
    EXPECT_EQ(param, c.param);
    EXPECT_DOUBLE_EQ(value, constrainParamValue(c.param, 1.0));
  }
}

TEST(RenderOptions, mode_takes_words_and_numbers) {
  struct Case {
    const char* text;
    double mode;
  };
  // Words are matched as loosely as parameter names. Numbers go to the nearest step, with the half
  // going up: 1.4 gives 1 and 1.5 gives 2.
  const Case cases[] = {{"cloudy", 0}, {"Cloudy", 0},   {"fullsun", 1}, {"full sun", 1},
                        {"Full Sun", 1}, {"full-sun", 1}, {"eclipse", 2}, {"ECLIPSE", 2},
                        {"0", 0},      {"2", 2},        {"1.4", 1},     {"1.5", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RenderOptions o = parseOk(withFiles({"--set", std::string("mode=") + c.text}));
    EXPECT_EQ(o.initial[kMode], c.mode);
  }
  EXPECT_NE(parseError(withFiles({"--set", "mode=sunny"})).find("cloudy, fullsun"),
            std::string::npos);
}

TEST(RenderOptions, switches_take_off_and_on) {
  EXPECT_EQ(parseOk(withFiles({"--set", "freeze=on"})).initial[kFreeze], 1.0);
  EXPECT_EQ(parseOk(withFiles({"--set", "Flare=off"})).initial[kFlare], 0.0);
  // A switch also takes a number, which is rounded to off or on: 0.6 becomes 1.
  EXPECT_EQ(parseOk(withFiles({"--set", "freeze=0.6"})).initial[kFreeze], 1.0);
}

TEST(RenderOptions, values_are_constrained_like_a_parameter_store) {
  struct Case {
    const char* set;
    int param;
    double stored;
    bool noted;  // out of range: the user is told
  };
  // A note depends on the range and not on whether the value changed. Mode 1.4 is stored as 1
  // without a note because it lies inside the range, while mode 7 is clamped to 2 and noted.
  const Case cases[] = {
      {"size=50.04", kSize, 50.04, false},        // continuous values keep full precision
      {"decay=0.1", kDecay, 0.2, true},           // clamped to the minimum
      {"predelay=300", kPreDelay, 250.0, true},   // clamped to the maximum
      {"output=-30", kOutput, -24.0, true},
      {"mode=1.4", kMode, 1.0, false},            // stepped: rounded to the step
      {"mode=7", kMode, 2.0, true},
      {"gravity_freq=+400", kGravityFreq, 400.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // Each row parses into new options, so the count of notes below belongs to this one value.
    const RenderOptions o = parseOk(withFiles({"--set", c.set}));
    EXPECT_DOUBLE_EQ(o.initial[c.param], c.stored);
    EXPECT_EQ(o.notes.size(), c.noted ? 1u : 0u);
  }
  // Checks the whole sentence once: display name, value with its unit, both limits and the value
  // used instead.
  const RenderOptions o = parseOk(withFiles({"--set", "decay=50"}));
  ASSERT_EQ(o.notes.size(), 1u);
  EXPECT_EQ(o.notes[0], "Decay 50 s is outside 0.2..30 s; using 30 s.");
}

TEST(RenderOptions, unknown_parameter_lists_every_valid_name) {
  const std::string error = parseError(withFiles({"--set", "shimmer=20"}));
  EXPECT_NE(error.find("unknown parameter 'shimmer'"), std::string::npos) << error;
  for (const ParamDef& d : kParamDefs) EXPECT_NE(error.find(d.name), std::string::npos) << d.name;
  // An assignment inside --at gives the same list as --set, and the list starts with Mode.
  EXPECT_NE(parseError(withFiles({"--at", "1:shimmer=20"})).find("Valid names: Mode,"),
            std::string::npos);
}

TEST(RenderOptions, bad_values_and_options_are_errors_naming_the_argument) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  // Each row needs just a part of the message. "nan" and "inf" are forms that C's number parsing
  // accepts, so they have to be refused on purpose, and "1.8s" shows that text after a number is
  // not dropped. 99999999999 does not fit a 32-bit int, so it must be refused rather than wrapped
  // into some block size.
  const std::vector<Case> cases = {
      {withFiles({"--set", "decay=long"}), "'long' is not a number for Decay (0.2..30 s)"},
      {withFiles({"--set", "decay=nan"}), "not a number for Decay"},
      {withFiles({"--set", "decay=inf"}), "not a number for Decay"},
      {withFiles({"--set", "decay=1.8s"}), "not a number"},
      {withFiles({"--set", "decay"}), "is not NAME=VALUE"},
      {withFiles({"--set", "decay="}), "not a number"},
      {withFiles({"--set", "freeze=maybe"}), "use off, on"},
      {withFiles({"--set"}), "--set needs a value"},
      {withFiles({"--at", "x:decay=2"}), "--at takes a number of seconds"},
      {withFiles({"--at", "-1:decay=2"}), "--at takes a number of seconds"},
      {withFiles({"--at", "decay=2"}), "--at takes SECONDS:NAME=VALUE"},
      {withFiles({"--block", "0"}), "--block takes a whole number"},
      {withFiles({"--block", "12.5"}), "--block takes a whole number"},
      {withFiles({"--block", "-5"}), "--block takes a whole number"},
      {withFiles({"--block", "99999999999"}), "--block takes a whole number"},
      {withFiles({"--tail", "-1"}), "--tail takes auto or a number"},
      {withFiles({"--tail", "soon"}), "--tail takes auto or a number"},
      {withFiles({"--block", "64", "--block", "128"}), "--block is given more than once"},
      {withFiles({"--preset", "Nope"}), "unknown preset 'Nope'. Valid presets: INIT, Small Room"},
      {withFiles({"--loud"}), "unknown option '--loud'"},
      {withFiles({"-x"}), "unknown option '-x'"},
      {withFiles({"--rate", "48000"}), "--rate applies only to --demo and --impulse"},
      {{"in.wav"}, "give INPUT.wav and OUTPUT.wav"},
      {{}, "give INPUT.wav and OUTPUT.wav"},
      {{"a.wav", "b.wav", "c.wav"}, "too many file names: 'c.wav'"},
      {{"same.wav", "same.wav"}, "OUTPUT must not be INPUT"},
      {{"--impulse", "2", "in.wav", "out.wav"}, "--impulse replaces INPUT"},
      {{"--impulse", "0", "out.wav"}, "--impulse takes a number of seconds above 0"},
      {{"--impulse", "2", "--tail", "1"}, "--tail does not apply to --impulse"},
      {{"--impulse", "2", "--rate", "44100.5"}, "--rate takes a whole sample rate"},
      {{"--impulse", "2", "--rate", "1000"}, "--rate takes a whole sample rate"},
      {{"--demo", "2"}, "--demo needs OUTPUT.wav"},
      {{"--demo", "2", "--impulse", "2", "out.wav"}, "give only one of INPUT, --impulse and --demo"},
  };
  for (const Case& c : cases) {
    // The joined text serves the failure trace; the parser gets the separate arguments.
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const std::string error = parseError(c.args);
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

TEST(RenderOptions, preset_is_found_by_name_in_any_case_and_set_overrides_it) {
  const FactoryPreset* hall = findFactoryPreset("Dark Hall");
  // The pointer is dereferenced below, so the test has to stop here if the preset is gone.
  ASSERT_NE(hall, nullptr);
  RenderOptions o = parseOk(withFiles({"--set", "mix=50", "--preset", "dark hall"}));
  EXPECT_EQ(o.presetName, "Dark Hall");
  // Mix is left out because --set replaces it; all other values must still be those of the preset.
  for (int i = 0; i < kNumParams; ++i)
    if (i != kMix) {
      EXPECT_DOUBLE_EQ(o.initial[i], hall->values[i]) << kParamDefs[i].name;
    }
  EXPECT_DOUBLE_EQ(o.initial[kMix], 50.0);  // --set applies after the preset wherever it stands

  o = parseOk(withFiles({"--preset", "init"}));
  EXPECT_EQ(o.initial, defaultSnapshot());
  // Later --set of the same parameter wins.
  o = parseOk(withFiles({"--set", "decay=2", "--set", "decay=3"}));
  EXPECT_DOUBLE_EQ(o.initial[kDecay], 3.0);
}

TEST(RenderOptions, every_factory_preset_name_is_accepted) {
  for (const FactoryPreset& p : kFactoryPresets) {
    SCOPED_TRACE(p.name);
    // Compares the whole snapshot at once. The last test in this file goes value by value, so that
    // a failure names the parameter.
    EXPECT_EQ(parseOk(withFiles({"--preset", p.name})).initial, p.values);
  }
}

TEST(RenderOptions, changes_are_ordered_by_time_keeping_command_line_order_for_ties) {
  // Given at 2, 0.5, 2 and 1 s, the changes must come out as 0.5, 1, 2 and 2. The two at 2 s have
  // to keep their order, decay 4 and then 5; an unstable sort could swap them and leave the decay
  // at 4.
  const RenderOptions o = parseOk(withFiles({"--at", "2:decay=4", "--at", "0.5:mode=eclipse",
                                             "--at", "2:decay=5", "--at", "1:width=0"}));
  ASSERT_EQ(o.changes.size(), 4u);
  EXPECT_DOUBLE_EQ(o.changes[0].seconds, 0.5);
  EXPECT_EQ(o.changes[0].param, kMode);
  EXPECT_DOUBLE_EQ(o.changes[0].value, 2.0);
  EXPECT_DOUBLE_EQ(o.changes[1].seconds, 1.0);
  EXPECT_EQ(o.changes[1].param, kWidth);
  EXPECT_EQ(o.changes[2].param, kDecay);
  EXPECT_DOUBLE_EQ(o.changes[2].value, 4.0);
  EXPECT_DOUBLE_EQ(o.changes[3].value, 5.0);  // the later of two equal times applies last
}

TEST(RenderOptions, at_values_are_constrained_and_names_with_spaces_work) {
  // The name with its space is one argument, as a shell passes it when quoted. The value 140 is
  // clamped to 100 and noted, just as with --set.
  const RenderOptions o = parseOk(withFiles({"--at", "1.5:Dual Horizon=140"}));
  ASSERT_EQ(o.changes.size(), 1u);
  EXPECT_EQ(o.changes[0].param, kDualHorizon);
  EXPECT_DOUBLE_EQ(o.changes[0].value, 100.0);
  EXPECT_EQ(o.notes.size(), 1u);
}

TEST(RenderOptions, option_forms_and_sources) {
  // The --name=value form must give the same result as two separate arguments. A tail of 0 is a
  // fixed length, so it turns tailAuto off.
  RenderOptions o = parseOk(withFiles({"--block=37", "--tail=0", "--preset=Nebula"}));
  EXPECT_EQ(o.blockSize, 37);
  EXPECT_FALSE(o.tailAuto);
  EXPECT_DOUBLE_EQ(o.tailSeconds, 0.0);
  EXPECT_EQ(o.presetName, "Nebula");

  o = parseOk({"--tail", "2.5", "in.wav", "--block", "1", "out.wav"});  // options anywhere
  EXPECT_EQ(o.inputPath, "in.wav");
  EXPECT_EQ(o.outputPath, "out.wav");
  EXPECT_DOUBLE_EQ(o.tailSeconds, 2.5);
  EXPECT_EQ(o.blockSize, 1);

  // After "--" a leading hyphen belongs to a file name. Without it, the name would be taken for an
  // option, like "-x" in the error table.
  o = parseOk({"--", "-odd name.wav", "out.wav"});
  EXPECT_EQ(o.inputPath, "-odd name.wav");

  // An impulse render may go without an output name, which leaves outputPath empty, whereas --demo
  // without one is an error. The rate is 48000 Hz unless --rate is given.
  o = parseOk({"--impulse", "3"});
  EXPECT_EQ(o.source, RenderSource::kImpulse);
  EXPECT_DOUBLE_EQ(o.sourceSeconds, 3.0);
  EXPECT_DOUBLE_EQ(o.sampleRate, 48000.0);
  EXPECT_TRUE(o.outputPath.empty());

  o = parseOk({"--impulse", "3", "ir.wav", "--rate", "96000"});
  EXPECT_EQ(o.outputPath, "ir.wav");
  EXPECT_DOUBLE_EQ(o.sampleRate, 96000.0);

  o = parseOk({"--demo", "4", "demo.wav", "--rate", "44100", "--tail", "auto"});
  EXPECT_EQ(o.source, RenderSource::kDemo);
  EXPECT_DOUBLE_EQ(o.sourceSeconds, 4.0);
  EXPECT_TRUE(o.tailAuto);

  // Help wins over the check for file names: in.wav alone is an error elsewhere in these tests.
  EXPECT_TRUE(parseOk({"in.wav", "--help"}).showHelp);
  EXPECT_TRUE(parseOk({"-h"}).showHelp);
}

TEST(RenderOptions, usage_lists_every_parameter_and_preset) {
  const std::string usage = renderUsage();
  // The names are looked up in the tables, so a new parameter or preset that the usage text leaves
  // out fails here.
  for (const ParamDef& d : kParamDefs) EXPECT_NE(usage.find(d.name), std::string::npos) << d.name;
  for (const FactoryPreset& p : kFactoryPresets)
    EXPECT_NE(usage.find(p.name), std::string::npos) << p.name;
}

TEST(RenderOptions, every_factory_sound_recalls_its_own_values_by_name) {
  for (const FactoryPreset& preset : kFactoryPresets) {
    const RenderOptions o = parseOk(withFiles({"--preset", preset.name}));
    EXPECT_EQ(o.presetName, preset.name);
    for (int i = 0; i < kNumParams; ++i)
      EXPECT_EQ(o.initial[i], preset.values[i]) << preset.name << ": " << kParamDefs[i].name;
  }
}
