#pragma once
// The physics world as the game's components see it: gravity, the layer table, and the calls
// through which bodies and colliders join and leave the simulation. A backend (platform/physics/bullet)
// implements it; the app installs one with World::SetPhysics.
//
// One step (Step(dt), once per fixed step after every FixedUpdate):
//   the scene is read: new and changed colliders and bodies, transforms moved by the game,
//   layer changes, velocities, pushes and moves;
//   the simulation advances by dt;
//   moving bodies write their poses and velocities back (a body that touches nothing and flies on
//   its own may be written only when its object or body is read, or before something above it
//   moves; to the game it looks the same);
//   contacts that began in this step are reported to both objects, in a fixed order: first every
//   new pair sorted by the two colliders' join order, then for each pair the earlier collider's
//   side first.
// A trigger reports an overlap with a solid collider (OnTriggerEnter on both sides); two solid
// colliders report touching (OnCollisionEnter on both sides). At least one side needs a body; two
// triggers never report each other, nor do two colliders of the same body. Each side hears of it
// on the collider's object and, when the body sits on another object, on the body's object too.
// Inactive objects and disabled components take no part; when they come back they can enter again.
#include "platform/core/Math.h"
#include "platform/core/World.h"
#include "platform/physics/PhysicsLayers.h"

class Rigidbody;
class BoxCollider;

class Physics : public PhysicsWorld {
 public:
  static constexpr float DEFAULT_GRAVITY = -9.81f;

  // The installed physics of that world, or nullptr.
  static Physics* Of(const World& world) { return world.physics() ? world.physics()->AsPhysics() : nullptr; }
  Physics* AsPhysics() override { return this; }

  Vec3 gravity() const { return gravity_; }
  void SetGravity(const Vec3& g) { gravity_ = g; }

  PhysicsLayers& layers() { return layers_; }
  const PhysicsLayers& layers() const { return layers_; }

  // Called by the components as they are enabled and disabled.
  virtual void AddBody(Rigidbody& body) = 0;
  virtual void RemoveBody(Rigidbody& body) = 0;
  virtual void AddCollider(BoxCollider& collider) = 0;
  virtual void RemoveCollider(BoxCollider& collider) = 0;
  // A body's settings, velocity, pushes or moves, or a collider's box, changed since the last step.
  virtual void BodyChanged(Rigidbody&) {}
  virtual void ColliderChanged(BoxCollider&) {}

 protected:
  Vec3 gravity_{0.0f, DEFAULT_GRAVITY, 0.0f};
  PhysicsLayers layers_;
};
