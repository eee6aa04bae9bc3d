#pragma once
// The physics backend on Bullet. Static colliders and triggers are plain collision objects, each
// body one rigid body (a box, or a compound of its boxes); before each step it reads what the game
// changed (the scene hands every change over as it is made, so a resting scene costs nothing), and
// moving bodies write their poses back after it. A body that can touch nothing stays out of
// Bullet's world: a standing cube held in every axis keeps only its triggers there, and a body
// whose layer collides with no layer flies on its own as Bullet would move it, in one pass over
// plain arrays with every such body, its pose written to its object only when read. See
// platform/physics/Physics.h for what a step does and which contacts are reported.
#include <memory>

#include "platform/physics/Physics.h"

class World;

class BulletPhysics : public Physics {
 public:
  explicit BulletPhysics(World& world);
  ~BulletPhysics() override;
  BulletPhysics(const BulletPhysics&) = delete;
  BulletPhysics& operator=(const BulletPhysics&) = delete;

  void Step(float dt) override;

  void AddBody(Rigidbody& body) override;
  void RemoveBody(Rigidbody& body) override;
  void AddCollider(BoxCollider& collider) override;
  void RemoveCollider(BoxCollider& collider) override;
  void BodyChanged(Rigidbody& body) override;
  void ColliderChanged(BoxCollider& collider) override;
  void ObjectChanged(SceneObject& object) override;
  void ObjectGone(SceneObject& object) override;
  void SettlePose(SceneObject& object) override;
  void SettlePoses() override;
  void SettleBelow(SceneObject& object) override;

  // What takes part as of the last step, for tests and tools.
  int bodyCount() const;
  int colliderCount() const;
  int collisionObjectCount() const;  // in the Bullet world
  int touchingPairCount() const;     // contacts and overlaps found by the last step

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Makes the backend for that world; install it with world.SetPhysics(CreateBulletPhysics(world)).
// Colliders and bodies already in the scene join at the first step.
std::unique_ptr<PhysicsWorld> CreateBulletPhysics(World& world);
