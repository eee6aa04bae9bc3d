#pragma once
// Keeps the drawn character out of the wall it runs into. A wall's cells are triggers until they
// are knocked loose, and a touch is handled a physics step after it, so the simulated body goes a
// little way into the wall before it bounces. The drawn body is held back by that much (less a
// hair), so it is seen to hit the wall rather than to sink into it; the simulation is untouched.
#include <array>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

class LevelController;
class PlayerController;

class WallContactView : public Component {
 public:
  // How far the drawn character may overlap a standing cell.
  static constexpr float ALLOWED_OVERLAP = 0.05f;

  PlayerController* player = nullptr;
  LevelController* levelController = nullptr;

  void LateUpdate() override;
  void OnDisable() override;

  // When nothing is drawn the frame pass leaves the offset alone; this places it as that pass
  // would have, for a reader of the drawn pose (a snapshot). Otherwise it does nothing.
  void PlaceOnDemand();

  // How far the drawn body, given by its drawn middle and half sizes along the wall's axes,
  // reaches into the standing cells of the walls of block k, along each wall's facing.
  float Overlap(int k, const Mat4& drawnBody) const;

 private:
  // How far a wall's standing cells reach out of its plane, and from its origin, in its space:
  // worked out when the body first comes near it, as cells stand in their wall's plane and a wall
  // given out again by its pool stands as it did. The walls of the blocks around the body are few.
  struct WallExtent {
    const SceneObject* wall = nullptr;
    float depth = 0.0f;
    float radius = 0.0f;
  };
  void Place();
  WallExtent ExtentOf(const SceneObject* wall) const;
  mutable std::array<WallExtent, 16> extents_{};
  mutable size_t nextExtent_ = 0;
  bool keepExtents_ = true;
};
