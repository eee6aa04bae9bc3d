#pragma once
// The player's runner. For now it runs the path graph point by point at a steady speed while the
// stage is GAME, reports its progress and finishes at the last point; steering, squeezing and
// contacts come with the runners.
#include "platform/Component.h"
#include "platform/Math.h"

class PlayerController : public Component {
 public:
  static constexpr float BASE_SPEED = 10.0f;

  int catchedGems = 0;
  int currentBlock = 0;
  float speed = BASE_SPEED;

  void Init();
  void Revive();
  void InitProjection() {}
  void FixedUpdate() override;

 private:
  Vec3 startPosition_{0.0f};
};
