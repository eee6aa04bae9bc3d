#include "runners/WallContactView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "level/LevelController.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Services.h"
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

WallContactView::WallExtent WallContactView::ExtentOf(const SceneObject* wall) const {
  if (keepExtents_)
    for (const WallExtent& e : extents_)
      if (e.wall == wall) return e;
  WallExtent e{wall, -1.0f, 0.0f};
  for (const SceneObject* cell : wall->children()) {
    if (!cell->activeSelf() || cell->layer() == PlayerController::DEBRIS_LAYER) continue;
    const auto* cube = cell->GetComponent<MeshRenderer>();
    if (!cube || !cube->mesh()) continue;
    const Vec3 size = (cube->mesh()->boundsMax() - cube->mesh()->boundsMin()) * cell->localScale();
    e.depth = std::max(e.depth, std::abs(cell->localPosition().z) + 0.5f * std::abs(size.z));
    e.radius = std::max(e.radius, glm::length(cell->localPosition()) + 0.5f * glm::length(size));
  }
  // A wall with nothing standing is looked at in full, and again when it is near next time.
  if (e.depth < 0.0f) return {wall, WALL_PLANE_MARGIN, std::numeric_limits<float>::infinity()};
  if (!keepExtents_) return e;
  extents_[nextExtent_] = e;
  nextExtent_ = (nextExtent_ + 1) % extents_.size();
  return e;
}

float WallContactView::Overlap(int k, const Mat4& drawnBody) const {
  if (!levelController) return 0.0f;
  SceneObject* holder = levelController->GetObstacleContainer(k);
  if (!holder) return 0.0f;
  float deepest = 0.0f;
  // The body's middle and a ball around its box, in the world.
  const Vec3 bodyMiddle(drawnBody[3]);
  const float bodyRadius =
      0.5f * (glm::length(Vec3(drawnBody[0])) + glm::length(Vec3(drawnBody[1])) + glm::length(Vec3(drawnBody[2])));
  for (SceneObject* wall : holder->children()) {
    if (!wall->activeInHierarchy()) continue;
    const Mat4& wallToWorld = wall->localToWorld();
    const WallExtent extent = ExtentOf(wall);
    // A wall whose cells lie farther away than the two balls reach is skipped without more work
    // (the wall's matrix stretches no length by more than the root of its columns' squares).
    const float scale = std::sqrt(glm::dot(Vec3(wallToWorld[0]), Vec3(wallToWorld[0])) +
                                  glm::dot(Vec3(wallToWorld[1]), Vec3(wallToWorld[1])) +
                                  glm::dot(Vec3(wallToWorld[2]), Vec3(wallToWorld[2])));
    if (glm::length(bodyMiddle - Vec3(wallToWorld[3])) > extent.radius * scale + bodyRadius) continue;
    // The body's box in the wall's space: its middle and how far it reaches along each axis.
    const Mat4 toWall = glm::inverse(wallToWorld) * drawnBody;
    const Vec3 middle(toWall[3]);
    Vec3 reach(0.0f);
    for (int axis = 0; axis < 3; ++axis)
      for (int c = 0; c < 3; ++c) reach[axis] += 0.5f * std::abs(toWall[c][axis]);
    // Most frames the body is nowhere near the wall's plane: skip its cells without a look.
    const float outOfPlane = std::abs(middle.z) - reach.z;
    if (outOfPlane > WALL_PLANE_MARGIN || outOfPlane >= extent.depth) continue;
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
  // Nothing drawn: the offset is worked out only when something asks for the drawn pose.
  if (!services().nothingDrawn) Place();
}

void WallContactView::PlaceOnDemand() {
  if (!services().nothingDrawn || !isActiveAndEnabled()) return;
  // Now and then, not every frame: a wall may have lost cells since the body first came near it,
  // and keeping that smaller extent for the whole wall, given out again by its pool, would skip
  // cells of it. Worked out afresh, the extents bound exactly the cells that stand.
  keepExtents_ = false;
  Place();
  keepExtents_ = true;
}

void WallContactView::Place() {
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
