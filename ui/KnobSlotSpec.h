#pragma once
// Where a knob slot sits: shared by the knobs and the FREEZE toggle, which takes a knob's
// place. Layout units; rectangles are left, top, right, bottom.

#include "framework/graphics/IGraphicsTypes.h"

namespace ozariui {

struct KnobSlotSpec {
  float cx = 0.f, cy = 0.f;  // centre of the knob
  float knobRadius = 0.f;
  float ringRadius = 0.f;  // radius of the value track
  IRECT captionRect;
  IRECT valueRect;  // also where a click opens the value entry
  float captionSize = 12.f;
  float valueSize = 15.f;
  float captionSpacing = 0.f;  // extra letter spacing of the caption
  bool twoLineCaption = false;

  // The control rectangle: the scale's square (ring + 7 around the centre), the caption and
  // the value text; a two-line caption reaches one line higher.
  IRECT ControlRect() const {
    const float h = ringRadius + 7.f;
    IRECT caption = captionRect;
    if (twoLineCaption) caption.T -= captionSize + 2.f;
    return IRECT(cx - h, cy - h, cx + h, cy + h).Union(caption).Union(valueRect);
  }
};

// The main panel's slots. Slots A and B each hold one of three Mode-dependent controls.
inline constexpr KnobSlotSpec kSlotDecay{450.f, 320.f, 40.f, 47.f, IRECT(402, 379, 498, 400),
                                         IRECT(402, 403, 498, 426), 15.f, 18.f, 0.8f, false};
inline constexpr KnobSlotSpec kSlotSize{565.f, 320.f, 40.f, 47.f, IRECT(517, 379, 613, 400),
                                        IRECT(517, 403, 613, 426), 15.f, 18.f, 0.8f, false};
inline constexpr KnobSlotSpec kSlotMix{680.f, 320.f, 40.f, 47.f, IRECT(632, 379, 728, 400),
                                       IRECT(632, 403, 728, 426), 15.f, 18.f, 0.8f, false};
inline constexpr KnobSlotSpec kSlotTone{820.f, 320.f, 29.f, 36.f, IRECT(780, 379, 860, 400),
                                        IRECT(780, 403, 860, 426), 14.f, 18.f, 0.7f, false};
inline constexpr KnobSlotSpec kSlotWidth{925.f, 320.f, 29.f, 36.f, IRECT(885, 379, 965, 400),
                                         IRECT(885, 403, 965, 426), 14.f, 18.f, 0.7f, false};
inline constexpr KnobSlotSpec kSlotPreDelay{75.f, 449.f, 24.f, 31.f, IRECT(31, 489, 119, 505),
                                            IRECT(31, 510, 119, 530), 12.f, 15.f, 0.15f, false};
inline constexpr KnobSlotSpec kSlotA{165.f, 449.f, 24.f, 31.f, IRECT(121, 489, 209, 505),
                                     IRECT(121, 510, 209, 530), 12.f, 15.f, 0.15f, false};
inline constexpr KnobSlotSpec kSlotB{255.f, 449.f, 24.f, 31.f, IRECT(211, 489, 299, 505),
                                     IRECT(211, 510, 299, 530), 12.f, 15.f, 0.15f, false};
inline constexpr KnobSlotSpec kSlotOutput{345.f, 449.f, 24.f, 31.f, IRECT(301, 489, 389, 505),
                                          IRECT(301, 510, 389, 530), 12.f, 15.f, 0.15f, false};

// The slot of a drawer knob centred at x.
constexpr KnobSlotSpec DrawerKnobSlot(float x) {
  return {x,    652.f, 24.f, 31.f, IRECT(x - 41.f, 600.f, x + 41.f, 619.f),
          IRECT(x - 41.f, 692.f, x + 41.f, 712.f), 13.f, 16.f, 0.15f, true};
}

}  // namespace ozariui
