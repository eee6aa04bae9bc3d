#pragma once
// Streaks that rush out towards the screen's edges while full turbo runs: thin, faint, and only in
// the outer band of the screen, so the track, its openings and the bait in the middle stay clear.
// They fade in as turbo starts and out as it ends. Drawn only; each streak's place comes from a
// hash of its number and its round, not from the game's generator, and they are made once.
// Under reduced motion there are none.
#include <array>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

class Image;
class SceneObject;
class World;

class SpeedLines : public Component {
 public:
  static constexpr int COUNT = 14;
  // How far out (a share of the way from the middle to the edge) a streak starts and ends.
  static constexpr float INNER = 0.72f;
  static constexpr float OUTER = 1.12f;
  static constexpr float MAX_ALPHA = 0.3f;
  static constexpr float FADE_SECONDS = 0.25f;

  static SpeedLines* Build(World& world, SceneObject* canvasRoot);

  // How strongly they show, 0 to 1.
  float strength() const { return strength_; }

  void Awake() override;
  void LateUpdate() override;
  uint8_t FrameCallbacks() const override { return LATE_UPDATE; }

 private:
  std::array<Image*, COUNT> streaks_{};
  SceneObject* holder_ = nullptr;
  float strength_ = 0.0f;
  float clock_ = 0.0f;
};
