#pragma once
// A box-shaped collider: a centre and a size in the object's own axes, scaled with the object's
// world scale. A trigger reports overlaps and never pushes; a solid collider collides. Its body is
// the nearest Rigidbody on its object or a parent; without one it is static.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/physics/PhysicsLink.h"

class Rigidbody;

class BoxCollider final : public Component {
 public:
  uint8_t FrameCallbacks() const override { return 0; }
  const Vec3& center() const { return center_; }
  void SetCenter(const Vec3& center);
  // Each side zero or more; a negative side is taken by its size, a value that is not finite is
  // refused with an error in the log.
  const Vec3& size() const { return size_; }
  void SetSize(const Vec3& size);
  bool isTrigger() const { return isTrigger_; }
  void SetTrigger(bool trigger);

  // The body that carries this collider as of the last physics step; nullptr when static.
  Rigidbody* attachedRigidbody() const { return attachedRigidbody_; }

  // Set by the physics backend as it places the collider.
  void SetAttachedRigidbody(Rigidbody* body) { attachedRigidbody_ = body; }

  // Set by the physics backend while this takes part.
  PhysicsLink& backendLink() { return link_; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  Vec3 center_{0.0f};
  Vec3 size_{1.0f};
  bool isTrigger_ = false;
  Rigidbody* attachedRigidbody_ = nullptr;
  PhysicsLink link_;

  void Changed();
};
