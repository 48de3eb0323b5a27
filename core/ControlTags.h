#pragma once
// Tags under which the plug-in finds editor controls, and its message tags.

enum ControlTag : int {
  kCtrlTagSunMode = 0,
  kCtrlTagBloom = 1,
  kCtrlTagDrift = 2,
  kCtrlTagRadiance = 3,
  kCtrlTagDefinition = 4,
  kCtrlTagOrbit = 5,
  kCtrlTagFreeze = 6,
  // 7 is not assigned.
  kCtrlTagDisplay = 8,
  kCtrlTagDisclosure = 9,
  kCtrlTagEclipseVeil = 10,
  kCtrlTagReplace = 11,
  kCtrlTagPresets = 12,
  kCtrlTagFlareKey = 13,
};

// Flare-state message to the Flare key: one byte, 1 while the Flare envelope is active.
inline constexpr int kMsgTagFlareActive = 0x4F464C;
