// The editor side of the plug-in: the drawing context, the control tree, the drawer and the
// corner resizer. Everything here runs on the UI thread and draws through the framework's
// graphics interface only.

#include <memory>

#include "core/ControlTags.h"
#include "core/Corvane.h"
#include "core/EditorSize.h"
#include "framework/graphics/IGraphics.h"
#include "ui/KnobSlotSpec.h"
#include "ui/OzariCornerResizer.h"
#include "ui/OzariDisclosure.h"
#include "ui/OzariDisplay.h"
#include "ui/OzariDrawerPanel.h"
#include "ui/OzariEclipseOnlyVeil.h"
#include "ui/OzariFlareKey.h"
#include "ui/OzariFrame.h"
#include "ui/OzariKnob.h"
#include "ui/OzariModeCaption.h"
#include "ui/OzariMotionSwitch.h"
#include "ui/OzariPresets.h"
#include "ui/OzariToggle.h"
#include "ui/OzariWordmark.h"
#include "ui/SunModeControl.h"
#include "ui/Theme.h"

using namespace ozariui;

namespace {

constexpr int kEditorFPS = 60;
constexpr float kCornerResizerSize = 18.f;
constexpr IColor kCornerResizerColour{120, 163, 169, 178};

// One knob of the tree: caption, parameter, slot, whether its arc starts at the centre, tag.
struct KnobPlacement {
  const char* caption;
  int param;
  KnobSlotSpec slot;
  bool bipolar;
  int tag;
};

// The shared knobs, then the Mode knobs of slots A and B (only one per slot is visible).
constexpr KnobPlacement kMainKnobs[] = {
    {"DECAY", kDecay, kSlotDecay, false, kNoTag},
    {"SIZE", kSize, kSlotSize, false, kNoTag},
    {"MIX", kMix, kSlotMix, false, kNoTag},
    {"TONE", kTone, kSlotTone, true, kNoTag},
    {"WIDTH", kWidth, kSlotWidth, true, kNoTag},
    {"PRE-DELAY", kPreDelay, kSlotPreDelay, false, kNoTag},
    {"OUTPUT", kOutput, kSlotOutput, true, kNoTag},
    {"BLOOM", kBloom, kSlotA, false, kCtrlTagBloom},
    {"DRIFT", kDrift, kSlotB, false, kCtrlTagDrift},
    {"RADIANCE", kRadiance, kSlotA, false, kCtrlTagRadiance},
    {"DEFINITION", kDefinition, kSlotB, false, kCtrlTagDefinition},
    {"ORBIT", kOrbit, kSlotA, false, kCtrlTagOrbit},
};

// Drawer knobs left of the Flare key, and right of it.
constexpr KnobPlacement kDrawerKnobsLeft[] = {
    {"OZARI WIND", kOzariWind, DrawerKnobSlot(72.f), false, kNoTag},
    {"WIND TIME", kWindTime, DrawerKnobSlot(155.f), false, kNoTag},
    {"DUAL HORIZON", kDualHorizon, DrawerKnobSlot(238.f), false, kNoTag},
    {"HORIZON RATIO", kHorizonRatio, DrawerKnobSlot(321.f), false, kNoTag},
    {"GRAVITY", kGravity, DrawerKnobSlot(428.f), false, kNoTag},
    {"GRAVITY FREQ", kGravityFreq, DrawerKnobSlot(511.f), false, kNoTag},
};
constexpr KnobPlacement kDrawerKnobsRight[] = {
    {"FLARE RISE", kFlareRise, DrawerKnobSlot(701.f), false, kNoTag},
    {"FLARE RELEASE", kFlareRelease, DrawerKnobSlot(784.f), false, kNoTag},
    {"REPLACE", kReplace, DrawerKnobSlot(908.f), false, kCtrlTagReplace},
};

IControl* makeKnob(const KnobPlacement& k) {
  return new OzariKnob(k.param, k.caption, k.slot, k.bipolar);
}

}  // namespace

std::unique_ptr<IEditorGraphics> Corvane::MakeEditorGraphics() {
  return MakeGraphics(*this, kEditorWidth, kEditorHeightClosed, kEditorFPS, 1.f);
}

IControl* Corvane::AttachDrawerControl(IGraphics& g, IControl* control, int tag) {
  g.AttachControl(control, tag);
  mDrawerControls.push_back(control);
  return control;
}

void Corvane::LayoutEditor(IEditorGraphics* ui) {
  IGraphics* g = IGraphics::AsGraphics(ui);
  if (!g) return;

  g->LoadFont(Theme::kFontRegular, "Roboto-Regular.ttf");
  g->LoadFont(Theme::kFontBold, "Roboto-Bold.ttf");
  g->EnableMouseOver(true);
  g->EnableTooltips(true);
  g->SetScaleConstraints(kEditorMinScale, kEditorMaxScale);

  // The framework restored the last size before this runs: a tall editor had the drawer
  // open. Layout units, so the draw scale cannot be mistaken for an open drawer.
  mDrawerOpen = g->HeightLayout() > static_cast<float>(kEditorHeightClosed);
  WriteEditorSizeLimits();
  mDrawerControls.clear();

  // Beneath everything and as tall as the open editor whatever the height now.
  const IRECT whole(0.f, 0.f, kEditorWidth, kEditorHeightOpen);
  g->AttachControl(new IPanelControl(whole, Theme::kParchment))->SetRECT(whole);

  g->AttachControl(new OzariFrame());
  g->AttachControl(new OzariWordmark());

  // The display and the Flare key bring their own tooltips; the dial and the key take a
  // double click as two clicks.
  g->AttachControl(new OzariDisplay(), kCtrlTagDisplay);
  g->AttachControl(new SunModeControl(kMode, &mSunMotion), kCtrlTagSunMode);

  for (const KnobPlacement& k : kMainKnobs) g->AttachControl(makeKnob(k), k.tag);
  g->AttachControl(new OzariToggle(kFreeze, "FREEZE", kSlotB), kCtrlTagFreeze);
  g->AttachControl(new OzariModeCaption(kMode));
  g->AttachControl(new OzariDisclosure([this] { ToggleDrawer(); }, &mDrawerOpen),
                   kCtrlTagDisclosure);

  AttachDrawerControl(*g, new OzariDrawerPanel());
  for (const KnobPlacement& k : kDrawerKnobsLeft) AttachDrawerControl(*g, makeKnob(k), k.tag);
  AttachDrawerControl(*g, new OzariFlareKey(kFlare), kCtrlTagFlareKey);
  for (const KnobPlacement& k : kDrawerKnobsRight) AttachDrawerControl(*g, makeKnob(k), k.tag);
  AttachDrawerControl(*g, new OzariEclipseOnlyVeil(908.f), kCtrlTagEclipseVeil);
  AttachDrawerControl(*g, new OzariMotionSwitch(&mSunMotion, [g] { MarkSunArtDirty(g); }));

  for (IEditorControl* c : mDrawerControls) c->Hide(!mDrawerOpen);

  g->AttachCornerResizer(std::make_unique<OzariCornerResizer>(
      g->GetBounds(), kCornerResizerSize, kCornerResizerColour, Theme::kEmber, Theme::kEmber));

  g->AttachControl(new OzariPresets([this] { return GetSnapshot(); },
                                    [this](const ParamSnapshot& s, const std::string& name) {
                                      ApplySnapshot(s, name);
                                    },
                                    &mSoundName),
                   kCtrlTagPresets);

  UpdateModeVisibility(g);
}

void Corvane::ToggleDrawer() {
  IGraphics* g = IGraphics::AsGraphics(GetUI());
  if (!g) return;
  mDrawerOpen = !mDrawerOpen;
  WriteEditorSizeLimits();
  for (IEditorControl* c : mDrawerControls) c->Hide(!mDrawerOpen);
  UpdateModeVisibility(g);
  g->Resize(kEditorWidth, mDrawerOpen ? kEditorHeightOpen : kEditorHeightClosed,
            g->GetDrawScale(), true);
  g->SetAllControlsDirty();
}
