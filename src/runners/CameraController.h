#pragma once
// The follow camera. For now it takes its start view at every level set-up.
#include "platform/Component.h"
#include "platform/Math.h"

class CameraController : public Component {
 public:
  Vec3 startPosition{0.0f, 6.0f, -8.0f};
  Vec3 startEuler{15.0f, 0.0f, 0.0f};

  void Init();
};
