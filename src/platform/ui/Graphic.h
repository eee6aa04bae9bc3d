#pragma once
// What images, raw images and text labels share: a tint colour and whether the pointer hits them.
// A graphic is laid out by the RectTransform on its object; without one it is neither drawn
// nor hit.
#include "platform/core/Component.h"
#include "platform/core/Math.h"

class RectTransform;

class Graphic : public Component {
 public:
  uint8_t FrameCallbacks() const override { return 0; }
  Color color = Color::White();
  bool raycastTarget = true;

  ~Graphic() override;

  RectTransform* rectTransform() const;
  // The colour's alpha times the alphas of the opacity groups on the object and above it:
  // what the renderer draws with.
  float EffectiveAlpha() const;
  Color EffectiveColor() const { return color.WithAlpha(EffectiveAlpha()); }
};
