#pragma once
// The 20 built-in sounds, compiled in. Never written to disk; the browser lists them in
// table order and recalls one by handing its values and display name to the plug-in.

#include <cstddef>

#include "core/ParamTable.h"

struct FactoryPreset {
  const char* key;          // stable lower-case identifier with hyphens; never shown
  const char* name;         // display name, and the sound name given on recall
  const char* category;     // "Practical", "Ozari" or "Cosmic"
  const char* description;  // one sentence about the sound
  const char* note;         // playing hint; "" for most sounds
  ParamSnapshot values;     // plain values in ParamId order
};

inline constexpr std::size_t kNumFactoryPresets = 20;

// Values per row, in ParamId order:
//   Mode, Pre-Delay ms, Size %, Decay s, Tone %, Width %, Mix %, Output dB,
//   Bloom %, Drift %, Radiance %, Definition %, Orbit %, Freeze,
//   Ozari Wind %, Wind Time s, Replace %, Gravity %, Gravity Freq Hz, Flare,
//   Flare Rise ms, Flare Release ms, Dual Horizon %, Horizon Ratio x
// Output, Freeze and Flare are 0 in every sound, so a recall always leaves Freeze and
// Flare off.
inline constexpr FactoryPreset kFactoryPresets[kNumFactoryPresets] = {
    {"small-room", "Small Room", "Practical",
     "A compact, defined room for close instruments.",
     "",
     {1.0, 6.0, 18.0, 0.45, 58.0, 90.0, 18.0, 0.0, 40.0, 30.0, 8.0, 85.0, 40.0, 0.0, 0.0, 3.0, 0.0, 0.0, 250.0, 0.0, 300.0, 1500.0, 0.0, 3.0}},
    {"big-room", "Big Room", "Practical",
     "A spacious room with a clear initial reflection pattern.",
     "",
     {1.0, 18.0, 72.0, 2.4, 50.0, 108.0, 24.0, 0.0, 40.0, 30.0, 12.0, 65.0, 40.0, 0.0, 0.0, 3.0, 0.0, 0.0, 250.0, 0.0, 300.0, 1500.0, 0.0, 3.0}},
    {"drum-room", "Drum Room", "Practical",
     "Short, lively reflections that preserve rhythmic definition.",
     "",
     {1.0, 5.0, 32.0, 0.7, 60.0, 100.0, 15.0, 0.0, 40.0, 30.0, 5.0, 95.0, 40.0, 0.0, 0.0, 3.0, 0.0, 0.0, 250.0, 0.0, 300.0, 1500.0, 0.0, 3.0}},
    {"vocal-room", "Vocal Room", "Practical",
     "A defined vocal space with separation ahead of the tail.",
     "",
     {1.0, 32.0, 48.0, 1.6, 48.0, 112.0, 22.0, 0.0, 40.0, 30.0, 18.0, 70.0, 40.0, 0.0, 0.0, 3.0, 0.0, 0.0, 250.0, 0.0, 300.0, 1500.0, 0.0, 3.0}},
    {"soft-chamber", "Soft Chamber", "Practical",
     "A gentle, restrained Cloudy space around acoustic sources.",
     "",
     {0.0, 12.0, 44.0, 1.35, 44.0, 105.0, 22.0, 0.0, 20.0, 12.0, 0.0, 50.0, 40.0, 0.0, 0.0, 3.0, 0.0, 0.0, 250.0, 0.0, 300.0, 1500.0, 0.0, 3.0}},
    {"dark-hall", "Dark Hall", "Practical",
     "An expansive dark tail with restrained stereo breathing.",
     "",
     {2.0, 27.0, 82.0, 4.2, 38.0, 118.0, 24.0, 0.0, 40.0, 30.0, 0.0, 50.0, 22.0, 0.0, 0.0, 3.0, 0.0, 0.0, 250.0, 0.0, 300.0, 1500.0, 0.0, 3.0}},
    {"dawn-bloom", "Dawn Bloom", "Ozari",
     "Soft emergence into a slowly opening atmosphere.",
     "",
     {0.0, 28.0, 70.0, 3.4, 54.0, 125.0, 30.0, 0.0, 65.0, 32.0, 0.0, 50.0, 40.0, 0.0, 22.0, 4.0, 0.0, 30.0, 250.0, 0.0, 300.0, 1500.0, 15.0, 2.0}},
    {"ozari-corona", "Ozari Corona", "Ozari",
     "A broad radiant field with a longer second horizon.",
     "",
     {1.0, 26.0, 90.0, 5.6, 64.0, 135.0, 28.0, 0.0, 40.0, 30.0, 38.0, 38.0, 40.0, 0.0, 28.0, 5.5, 0.0, 45.0, 260.0, 0.0, 300.0, 1500.0, 25.0, 2.5}},
    {"golden-hour", "Golden Hour", "Ozari",
     "Warm, rounded ambience with a clear opening.",
     "",
     {1.0, 20.0, 65.0, 2.8, 46.0, 115.0, 26.0, 0.0, 40.0, 30.0, 55.0, 60.0, 40.0, 0.0, 8.0, 3.0, 0.0, 20.0, 250.0, 0.0, 300.0, 1500.0, 0.0, 3.0}},
    {"sunshower", "Sunshower", "Ozari",
     "A bright diffuse bloom with gentle evolving movement.",
     "",
     {0.0, 14.0, 57.0, 2.2, 58.0, 132.0, 29.0, 0.0, 48.0, 38.0, 0.0, 50.0, 40.0, 0.0, 38.0, 2.5, 0.0, 0.0, 250.0, 0.0, 300.0, 1500.0, 15.0, 2.0}},
    {"ozari-wind", "Ozari Wind", "Ozari",
     "An animated upper field above a focused low foundation.",
     "",
     {0.0, 36.0, 88.0, 6.4, 54.0, 145.0, 32.0, 0.0, 40.0, 58.0, 0.0, 50.0, 40.0, 0.0, 75.0, 4.0, 0.0, 65.0, 300.0, 0.0, 300.0, 1500.0, 25.0, 2.4}},
    {"flare-arc", "Flare Arc", "Ozari",
     "A spacious field prepared for a slow playable swell.",
     "Tap Flare after playing a phrase; Rise 1.4 s, Release 4.2 s.",
     {1.0, 30.0, 76.0, 4.0, 62.0, 130.0, 28.0, 0.0, 40.0, 30.0, 24.0, 50.0, 40.0, 0.0, 35.0, 3.0, 0.0, 45.0, 250.0, 0.0, 1400.0, 4200.0, 22.0, 2.5}},
    {"lunar-dust", "Lunar Dust", "Cosmic",
     "A dark, gently moving late atmosphere.",
     "",
     {2.0, 22.0, 80.0, 3.8, 35.0, 125.0, 27.0, 0.0, 40.0, 30.0, 0.0, 50.0, 25.0, 0.0, 15.0, 3.0, 0.0, 45.0, 220.0, 0.0, 300.0, 1500.0, 0.0, 3.0}},
    {"nebula", "Nebula", "Cosmic",
     "A long soft bloom with a deep, evolving background.",
     "",
     {0.0, 48.0, 95.0, 8.5, 43.0, 145.0, 32.0, 0.0, 75.0, 50.0, 0.0, 50.0, 40.0, 0.0, 60.0, 6.0, 0.0, 70.0, 320.0, 0.0, 300.0, 1500.0, 38.0, 3.0}},
    {"orbit", "Orbit", "Cosmic",
     "Deep modulation and pronounced slow stereo breathing.",
     "",
     {2.0, 34.0, 90.0, 5.6, 42.0, 145.0, 30.0, 0.0, 40.0, 30.0, 0.0, 50.0, 70.0, 0.0, 40.0, 5.0, 0.0, 60.0, 260.0, 0.0, 300.0, 1500.0, 25.0, 2.5}},
    {"event-horizon", "Event Horizon", "Cosmic",
     "A very long, dark field with a focused low centre.",
     "",
     {2.0, 60.0, 100.0, 12.0, 28.0, 150.0, 30.0, 0.0, 40.0, 30.0, 0.0, 50.0, 38.0, 0.0, 48.0, 8.0, 0.0, 85.0, 400.0, 0.0, 300.0, 1500.0, 55.0, 4.0}},
    {"starlight", "Starlight", "Cosmic",
     "A bright extended field with restrained warmth.",
     "A bright reverb voicing; no pitch-shifting shimmer stage.",
     {1.0, 35.0, 92.0, 7.2, 76.0, 150.0, 30.0, 0.0, 40.0, 30.0, 12.0, 25.0, 40.0, 0.0, 46.0, 5.0, 0.0, 55.0, 280.0, 0.0, 300.0, 1500.0, 35.0, 3.0}},
    {"deep-space", "Deep Space", "Cosmic",
     "An expansive dark background with a very long horizon.",
     "",
     {2.0, 80.0, 100.0, 18.0, 25.0, 145.0, 28.0, 0.0, 40.0, 30.0, 0.0, 50.0, 30.0, 0.0, 45.0, 10.0, 0.0, 90.0, 480.0, 0.0, 300.0, 1500.0, 62.0, 4.0}},
    {"eclipse-capture", "Eclipse Capture", "Cosmic",
     "A renewable held atmosphere, ready for fresh material.",
     "Play a chord, wait for the tail, then engage Freeze. Replace starts at 18%.",
     {2.0, 40.0, 95.0, 7.0, 32.0, 135.0, 35.0, 0.0, 40.0, 30.0, 0.0, 50.0, 48.0, 0.0, 35.0, 7.0, 18.0, 80.0, 360.0, 0.0, 300.0, 1500.0, 20.0, 2.5}},
    {"comet-trail", "Comet Trail", "Cosmic",
     "A defined arrival that falls into a long moving trail.",
     "",
     {0.0, 65.0, 76.0, 4.8, 65.0, 150.0, 29.0, 0.0, 32.0, 50.0, 0.0, 50.0, 40.0, 0.0, 65.0, 2.0, 0.0, 55.0, 250.0, 0.0, 300.0, 1500.0, 70.0, 3.0}},
};

// The sound whose display name equals `name` ignoring ASCII letter case ("dark hall"
// finds "Dark Hall"); nullptr for no match or a null name. "INIT" is not a record: the
// caller maps it to defaultSnapshot().
const FactoryPreset* findFactoryPreset(const char* name);

// The sound that holds exactly these values, or nullptr: a state that comes back unchanged
// from one of the sounds keeps its name.
const FactoryPreset* findFactoryPresetWithValues(const ParamSnapshot& values);
