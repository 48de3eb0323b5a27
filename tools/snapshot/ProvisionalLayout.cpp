/*
 * Builds the editor's control tree on a graphics context and keeps the drawer's open state, window
 * height and control visibility in step. LayoutSnapshotEditor attaches the main controls directly
 * and the drawer controls through a helper that also records them in plug.mDrawerControls.
 * showDrawer later hides or shows exactly that list, both at the end of the layout and on each
 * toggle. Mode-dependent visibility is applied after it each time, because showDrawer treats all
 * drawer controls alike.
 */
#include "tools/snapshot/ProvisionalLayout.h"

#include <memory>
#include <vector>

#include "core/ControlTags.h"
#include "core/Corvane.h"
#include "framework/graphics/IGraphics.h"
#include "ui/KnobSlotSpec.h"
#include "ui/OzariDisclosure.h"
#include "ui/OzariDrawerPanel.h"
#include "ui/OzariEclipseOnlyVeil.h"
#include "ui/OzariFrame.h"
#include "ui/OzariKnob.h"
#include "ui/OzariModeCaption.h"
#include "ui/OzariMotionSwitch.h"
#include "ui/OzariToggle.h"
#include "ui/OzariWordmark.h"
#include "ui/Theme.h"

using namespace ozariui;

namespace {

constexpr int kClosedHeight = 550;
constexpr int kOpenHeight = 760;

void showDrawer(Corvane& plug) {
  for (IEditorControl* c : plug.mDrawerControls) c->Hide(!plug.mDrawerOpen);
}

// Only the height changes, between 550 and 760; width and draw scale are passed back as they are.
// The controls are not rebuilt, just hidden or shown, and then marked for redrawing.
void toggleDrawer(IGraphics& g, Corvane& plug) {
  plug.mDrawerOpen = !plug.mDrawerOpen;
  showDrawer(plug);
  plug.UpdateModeVisibility(&g);
  g.Resize(static_cast<int>(g.WidthLayout()), plug.mDrawerOpen ? kOpenHeight : kClosedHeight,
           g.GetDrawScale());
  g.SetAllControlsDirty();
}

}  // namespace

void LayoutSnapshotEditor(IGraphics& g, Corvane& plug) {
  using Theme::kFontBold;
  using Theme::kFontRegular;
  g.LoadFont(kFontRegular, "Roboto-Regular.ttf");
  g.LoadFont(kFontBold, "Roboto-Bold.ttf");
  g.EnableMouseOver(true);
  g.SetScaleConstraints(IGraphics::kDefaultMinScale, IGraphics::kDefaultMaxScale);
  // The drawer state is derived from the height the context was created with: 760 means open, 550
  // means closed.
  plug.mDrawerOpen = g.HeightLayout() > kClosedHeight;
  // The list holds plain pointers to controls owned by the graphics context, so entries from an
  // earlier layout must go before new ones are added.
  plug.mDrawerControls.clear();

  // Sized for the open drawer, so the panel covers both heights and needs no change on a toggle.
  g.AttachControl(std::make_unique<IPanelControl>(IRECT(0, 0, 1000, 760), Theme::kParchment));
  g.AttachControl(std::make_unique<OzariFrame>());
  g.AttachControl(std::make_unique<OzariWordmark>());

  struct MainKnob {
    int param;
    const char* caption;
    KnobSlotSpec spec;
    bool bipolar;
    int tag;
  };
  // BLOOM, RADIANCE and ORBIT share slot A; DRIFT, DEFINITION and the FREEZE toggle below share
  // slot B. These carry tags so they can be told apart, and visibility has to keep them from
  // covering one another. The other knobs have a slot of their own and no tag.
  static const MainKnob kMainKnobs[] = {
      {kDecay, "DECAY", kSlotDecay, false, kNoTag},
      {kSize, "SIZE", kSlotSize, false, kNoTag},
      {kMix, "MIX", kSlotMix, false, kNoTag},
      {kTone, "TONE", kSlotTone, true, kNoTag},
      {kWidth, "WIDTH", kSlotWidth, true, kNoTag},
      {kPreDelay, "PRE-DELAY", kSlotPreDelay, false, kNoTag},
      {kOutput, "OUTPUT", kSlotOutput, true, kNoTag},
      {kBloom, "BLOOM", kSlotA, false, kCtrlTagBloom},
      {kDrift, "DRIFT", kSlotB, false, kCtrlTagDrift},
      {kRadiance, "RADIANCE", kSlotA, false, kCtrlTagRadiance},
      {kDefinition, "DEFINITION", kSlotB, false, kCtrlTagDefinition},
      {kOrbit, "ORBIT", kSlotA, false, kCtrlTagOrbit},
  };
  for (const MainKnob& k : kMainKnobs)
    g.AttachControl(std::make_unique<OzariKnob>(k.param, k.caption, k.spec, k.bipolar), k.tag);
  g.AttachControl(std::make_unique<OzariToggle>(kFreeze, "FREEZE", kSlotB), kCtrlTagFreeze);
  g.AttachControl(std::make_unique<OzariModeCaption>(kMode));
  // The callback holds references to g and plug, and the control a pointer to the drawer flag, so
  // both objects must outlive it.
  g.AttachControl(
      std::make_unique<OzariDisclosure>([&g, &plug] { toggleDrawer(g, plug); }, &plug.mDrawerOpen),
      kCtrlTagDisclosure);

  // Drawer controls have to be attached through this helper. One attached directly would be
  // missing from the list and stay visible with the drawer closed.
  auto drawer = [&](std::unique_ptr<IControl> c, int tag = kNoTag) {
    plug.mDrawerControls.push_back(g.AttachControl(std::move(c), tag));
  };
  drawer(std::make_unique<OzariDrawerPanel>());
  struct DrawerKnob {
    int param;
    const char* caption;
    float x;
    int tag;
  };
  static const DrawerKnob kDrawerKnobs[] = {
      {kOzariWind, "OZARI WIND", 72.f, kNoTag},      {kWindTime, "WIND TIME", 155.f, kNoTag},
      {kDualHorizon, "DUAL HORIZON", 238.f, kNoTag}, {kHorizonRatio, "HORIZON RATIO", 321.f, kNoTag},
      {kGravity, "GRAVITY", 428.f, kNoTag},          {kGravityFreq, "GRAVITY FREQ", 511.f, kNoTag},
      {kFlareRise, "FLARE RISE", 701.f, kNoTag},     {kFlareRelease, "FLARE RELEASE", 784.f, kNoTag},
      {kReplace, "REPLACE", 908.f, kCtrlTagReplace},
  };
  for (const DrawerKnob& k : kDrawerKnobs)
    drawer(std::make_unique<OzariKnob>(k.param, k.caption, DrawerKnobSlot(k.x)), k.tag);
  drawer(std::make_unique<OzariEclipseOnlyVeil>(), kCtrlTagEclipseVeil);
  // The sun control is looked up by tag at each change instead of being captured, and the null
  // check covers a layout without one, as here.
  drawer(std::make_unique<OzariMotionSwitch>(&plug.mSunMotion, [&g] {
    if (IControl* sun = g.GetControlWithTag(kCtrlTagSunMode)) sun->SetDirty(false);
  }));

  showDrawer(plug);
  plug.UpdateModeVisibility(&g);
}
