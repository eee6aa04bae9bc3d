/*
 * Holds the box's settings and tells the physics world when they change. A setter drops a value
 * equal to the current one, and Changed queues the collider at most once per step.
 */
#include "platform/physics/BoxCollider.h"

#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/physics/Physics.h"

static bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void BoxCollider::SetCenter(const Vec3& center) {
  if (!Finite(center)) {
    if (object()) log().Error("BoxCollider on '" + object()->name + "': centre is not finite; the old value stays");
    return;
  }
  if (center == center_) return;
  center_ = center;
  Changed();
}

void BoxCollider::SetSize(const Vec3& size) {
  if (!Finite(size)) {
    if (object()) log().Error("BoxCollider on '" + object()->name + "': size is not finite; the old value stays");
    return;
  }
  Vec3 s = glm::abs(size);
  // Compared after the signs are dropped, so (-1, 2, 1) over (1, 2, 1) is no change.
  if (s == size_) return;
  size_ = s;
  Changed();
}

void BoxCollider::SetTrigger(bool trigger) {
  if (trigger == isTrigger_) return;
  isTrigger_ = trigger;
  Changed();
}

void BoxCollider::Changed() {
  // Without a link the new value is simply kept in the fields.
  if (link_.TakeChange()) link_.physics->ColliderChanged(*this);
}

void BoxCollider::OnEnable() {
  if (Physics* physics = Physics::Of(world())) physics->AddCollider(*this);
}

void BoxCollider::OnDisable() {
  if (Physics* physics = Physics::Of(world())) physics->RemoveCollider(*this);
  // The body may be deleted while this collider is off, so its pointer is not kept.
  attachedRigidbody_ = nullptr;
}
