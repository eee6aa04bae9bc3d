#pragma once
// The scene's sun: a directional light shining along its object's +z, with the ambient light
// that fills the shadows.
#include "platform/core/Component.h"
#include "platform/core/Math.h"

class World;

class Light final : public Component {
 public:
  uint8_t FrameCallbacks() const override { return 0; }
  Color color = Color::White();
  float intensity = 1.0f;
  Color ambientColor{0.4f, 0.4f, 0.45f, 1.0f};
  bool castShadows = true;
  float shadowStrength = 0.6f;  // 0 no darkening, 1 black shadows

  // The direction the light travels, in world space.
  Vec3 direction() const;

  // The first enabled light on an active object; nullptr when there is none.
  static Light* FindSun(const World& world);
};
