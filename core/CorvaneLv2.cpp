// Corvane as an LV2 plug-in: its URIs, names and class, and what the editor shows from the
// engine as control outputs.
#include "core/BlockDriver.h"
#include "core/Corvane.h"
#include "core/FactoryInfo.h"
#include "framework/lv2/Lv2Plugin.h"

namespace {

std::unique_ptr<IPlug> createCorvane() { return std::make_unique<Corvane>(); }

const Corvane& corvane(const IPlug& plug) { return static_cast<const Corvane&>(plug); }

float flareActive(const IPlug& plug) { return corvane(plug).IsFlareActive() ? 1.f : 0.f; }

void showFlareActive(IPlug& plug, float v) {
  static_cast<Corvane&>(plug).mFlareActive.store(v >= 0.5f, std::memory_order_relaxed);
}

// A frozen Eclipse holds its tail for as long as Freeze stays on.
float freezeHeld(const IPlug& plug) {
  return tailIsInfinite(corvane(plug).GetSnapshot()) ? 1.f : 0.f;
}

}  // namespace

namespace lv2 {

const PluginDescription& pluginDescription() {
  using namespace corvane;
  static const PluginDescription d = {
      kLv2Uri, kLv2UiUri, kPluginName, kMfrName, kFactoryUrl, kLv2Class,
      0, 0,  // 1.0.0: an even minor version is a release
      createCorvane,
      {{"flare_active", "Flare Active", true, flareActive, showFlareActive},
       {"freeze_held", "Freeze Held", true, freezeHeld, nullptr}},
  };
  return d;
}

}  // namespace lv2
