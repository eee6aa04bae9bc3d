#pragma once
// What a trigger-enter or collision-enter callback is told about the other side.
#include <string>

#include "platform/core/Math.h"

class SceneObject;
class BoxCollider;

struct Contact {
  SceneObject* otherObject = nullptr;
  BoxCollider* otherCollider = nullptr;
  BoxCollider* ownCollider = nullptr;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};          // points from the other side towards this one
  Vec3 relativeVelocity{0.0f};
  const std::string& otherTag() const;
};
