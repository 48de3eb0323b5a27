#pragma once
// The red "ADVANCED" button with a chevron that opens and closes the drawer. It changes
// nothing itself: a click runs its action, and it reads the drawer flag when drawn.

#include <functional>

#include "ui/PointingControl.h"

namespace ozariui {

class OzariDisclosure : public PointingControl {
 public:
  static constexpr IRECT kBounds{827.f, 513.f, 968.f, 538.f};

  // drawerOpen: the plug-in's drawer flag (not owned; null reads as closed).
  OzariDisclosure(std::function<void()> action, const bool* drawerOpen,
                  const IRECT& bounds = kBounds);

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float, float, const IMouseMod&) override {}

  bool DrawerOpen() const { return mDrawerOpen && *mDrawerOpen; }

 private:
  std::function<void()> mToggle;
  const bool* mDrawerOpen;
};

}  // namespace ozariui
