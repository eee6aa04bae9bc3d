#include "runners/WallContactView.h"

#include <algorithm>
#include <cmath>

#include "level/LevelController.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "runners/PlayerController.h"

namespace {

// Far more than a cell's depth in its wall's space, however a wall is scaled.
constexpr float WALL_PLANE_MARGIN = 1.0f;

// A cell still standing in its wall: frozen in place and not yet debris.
bool Standing(const SceneObject* cell) {
  const auto* body = cell->GetComponent<Rigidbody>();
  return body && body->constraints() == RigidbodyConstraints::FREEZE_ALL;
}

}  // namespace

float WallContactView::DepthOf(const SceneObject* wall) const {
  for (const WallDepth& d : depths_)
    if (d.wall == wall) return d.reach;
  float reach = -1.0f;
  for (const SceneObject* cell : wall->children()) {
    if (!cell->activeSelf() || cell->layer() == PlayerController::DEBRIS_LAYER) continue;
    const auto* cube = cell->GetComponent<MeshRenderer>();
    if (!cube || !cube->mesh()) continue;
    const float depth = (cube->mesh()->boundsMax().z - cube->mesh()->boundsMin().z) * cell->localScale().z;
    reach = std::max(reach, std::abs(cell->localPosition().z) + 0.5f * depth);
  }
  // A wall with nothing standing is looked at again when it is near next time.
  if (reach < 0.0f) return WALL_PLANE_MARGIN;
  depths_[nextDepth_] = {wall, reach};
  nextDepth_ = (nextDepth_ + 1) % depths_.size();
  return reach;
}

float WallContactView::Overlap(int k, const Mat4& drawnBody) const {
  if (!levelController) return 0.0f;
  SceneObject* holder = levelController->GetObstacleContainer(k);
  if (!holder) return 0.0f;
  float deepest = 0.0f;
  for (SceneObject* wall : holder->children()) {
    if (!wall->activeInHierarchy()) continue;
    // The body's box in the wall's space: its middle and how far it reaches along each axis.
    const Mat4 toWall = glm::inverse(wall->localToWorld()) * drawnBody;
    const Vec3 middle(toWall[3]);
    Vec3 reach(0.0f);
    for (int axis = 0; axis < 3; ++axis)
      for (int c = 0; c < 3; ++c) reach[axis] += 0.5f * std::abs(toWall[c][axis]);
    // Most frames the body is nowhere near the wall's plane: skip its cells without a look.
    const float outOfPlane = std::abs(middle.z) - reach.z;
    if (outOfPlane > WALL_PLANE_MARGIN || outOfPlane >= DepthOf(wall)) continue;
    for (SceneObject* cell : wall->children()) {
      if (!cell->activeSelf() || cell->layer() == PlayerController::DEBRIS_LAYER) continue;
      // The cell as drawn: its cube's bounds.
      const auto* cube = cell->GetComponent<MeshRenderer>();
      if (!cube || !cube->mesh()) continue;
      const Vec3 size = (cube->mesh()->boundsMax() - cube->mesh()->boundsMin()) * cell->localScale();
      const Vec3 d = glm::abs(cell->localPosition() - middle);
      const Vec3 half = reach + 0.5f * size;
      const Vec3 overlap = half - d;
      // Only a cell it presses into face on counts: one it merely grazes at the side of an
      // opening is left to the physics.
      if (overlap.x <= ALLOWED_OVERLAP || overlap.y <= ALLOWED_OVERLAP || overlap.z <= 0.0f) continue;
      if (overlap.z <= deepest || !Standing(cell)) continue;
      deepest = std::max(deepest, overlap.z);
    }
  }
  return deepest;
}

void WallContactView::LateUpdate() {
  SceneObject* body = object();
  if (!player || !levelController) return;
  body->SetDrawnOffset(Vec3(0.0f));
  // The drawn box: the character's unit box on its pivot, as drawn this frame.
  const Mat4 drawn = body->DrawnLocalToWorld() * glm::translate(Mat4(1.0f), Vec3(0.0f, 0.5f, 0.0f));
  float back = 0.0f;
  for (int k = std::max(player->currentBlock - 1, 0); k <= player->currentBlock + 1; ++k)
    back = std::max(back, Overlap(k, drawn) - ALLOWED_OVERLAP);
  if (back <= 0.0f) return;
  // Back along its own heading, the way it came.
  body->SetDrawnOffset(body->rotation() * Vec3(0.0f, 0.0f, -back));
}

void WallContactView::OnDisable() { object()->SetDrawnOffset(Vec3(0.0f)); }
