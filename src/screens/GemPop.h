#pragma once
// A caught gem flies to the gem counter: a small gem picture leaves the gem's place on the screen,
// swells, arcs up to the counter's icon and shrinks into it, and the icon gives a little bump as
// it lands. Drawn only: the count itself changes at the catch, as before.
//
// The pictures are made once (POOL of them) and reused; a catch while all are in flight takes the
// one nearest its end. Under reduced motion the picture fades in place instead of flying.
#include <array>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

class Camera;
class Canvas;
class Image;
class RectTransform;
class SceneObject;
class World;

class GemPop : public Component {
 public:
  static constexpr int POOL = 8;
  static constexpr float FLIGHT_SECONDS = 0.55f;
  static constexpr float BUMP_SECONDS = 0.2f;
  static constexpr float SIZE = 72.0f;  // canvas units

  // Wired by the scene (see Build).
  Camera* camera = nullptr;
  RectTransform* counterIcon = nullptr;

  // Makes the pictures under the canvas root, after its drag surface and before its counters.
  static GemPop* Build(World& world, SceneObject* canvasRoot, RectTransform* counterIcon);

  // A gem caught at that point of the world.
  void Pop(const Vec3& worldPoint);
  int flying() const;
  // Where a flight that started at from is after the share u (0..1) of it, in canvas units: on an
  // arc bowed away from the straight line, ending on to exactly.
  static Vec2 FlightPoint(const Vec2& from, const Vec2& to, float u);

  void Awake() override;
  void LateUpdate() override;
  uint8_t FrameCallbacks() const override { return LATE_UPDATE; }

 private:
  struct Flight {
    Image* image = nullptr;
    bool active = false;
    bool still = false;  // reduced motion: fades where it was caught
    float t = 0.0f;
    Vec2 from{0.0f};
  };
  Vec2 CounterPoint() const;
  std::array<Flight, POOL> flights_{};
  Vec3 counterRest_{1.0f};
  float bumpLeft_ = 0.0f;
};
