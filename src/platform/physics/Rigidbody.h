#pragma once
// A simulated body on a scene object. It carries the box colliders on its own object and on
// children that have no body of their own; after every physics step a moving body writes its
// pose back to the object's transform (one that flies on its own, touching nothing, when the
// object or the body is next read). Without a body, colliders are static.
//
// Settings and pushes made between steps take effect at the next step. Forces accumulate until
// that step: FORCE is applied over the step and scaled by mass (dv = F / m * dt), ACCELERATION
// over the step ignoring mass (dv = a * dt), IMPULSE at once and scaled by mass (dv = J / m),
// VELOCITY_CHANGE at once ignoring mass (dv = v). Torques work the same through the inertia.
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/physics/PhysicsLink.h"

enum class ForceMode { FORCE, ACCELERATION, IMPULSE, VELOCITY_CHANGE };

// Degrees of freedom a body keeps still, per world axis.
enum class RigidbodyConstraints : uint32_t {
  NONE = 0,
  FREEZE_POSITION_X = 1u << 1,
  FREEZE_POSITION_Y = 1u << 2,
  FREEZE_POSITION_Z = 1u << 3,
  FREEZE_ROTATION_X = 1u << 4,
  FREEZE_ROTATION_Y = 1u << 5,
  FREEZE_ROTATION_Z = 1u << 6,
  FREEZE_POSITION = (1u << 1) | (1u << 2) | (1u << 3),
  FREEZE_ROTATION = (1u << 4) | (1u << 5) | (1u << 6),
  FREEZE_ALL = FREEZE_POSITION | FREEZE_ROTATION,
};

constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return RigidbodyConstraints(uint32_t(a) | uint32_t(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
  return RigidbodyConstraints(uint32_t(a) & uint32_t(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) {
  return RigidbodyConstraints(~uint32_t(a) & uint32_t(RigidbodyConstraints::FREEZE_ALL));
}
constexpr bool HasAny(RigidbodyConstraints set, RigidbodyConstraints flags) { return (set & flags) != RigidbodyConstraints::NONE; }

// What a body hands to the physics backend at each step and gets back from it.
struct RigidbodyState {
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  RigidbodyConstraints constraints = RigidbodyConstraints::NONE;
  bool useGravity = true;
  bool isKinematic = false;
  uint32_t settingsVersion = 0;  // bumped by every change of the settings above

  Vec3 velocity{0.0f};
  Vec3 angularVelocity{0.0f};  // radians per second, world axes
  bool velocitySet = false;    // the game wrote velocity since the last step
  bool angularVelocitySet = false;

  // Pushes waiting for the next step.
  Vec3 force{0.0f}, acceleration{0.0f}, impulse{0.0f}, velocityChange{0.0f};
  Vec3 torque{0.0f}, angularAcceleration{0.0f}, torqueImpulse{0.0f}, angularVelocityChange{0.0f};
  bool hasPushes = false;

  bool hasMovePosition = false;
  bool hasMoveRotation = false;
  Vec3 movePosition{0.0f};
  Quat moveRotation{1.0f, 0.0f, 0.0f, 0.0f};

  bool sleeping = false;
  bool wakeRequested = false;
  bool sleepRequested = false;

  void ClearPushes();
};

class Rigidbody final : public Component {
 public:
  uint8_t FrameCallbacks() const override { return 0; }
  float mass() const { return state_.mass; }
  // Positive and finite; anything else is refused with an error in the log.
  void SetMass(float mass);
  // Linear drag: every step the velocity is divided by (1 + drag * dt). Zero or more.
  float drag() const { return state_.drag; }
  void SetDrag(float drag);
  float angularDrag() const { return state_.angularDrag; }
  void SetAngularDrag(float angularDrag);

  RigidbodyConstraints constraints() const { return state_.constraints; }
  // Freezing an axis also stops the motion along it.
  void SetConstraints(RigidbodyConstraints constraints);
  bool useGravity() const { return state_.useGravity; }
  void SetUseGravity(bool on);
  // A kinematic body is moved only by the game (transform, MovePosition); it pushes dynamic bodies
  // and ignores forces.
  bool isKinematic() const { return state_.isKinematic; }
  void SetKinematic(bool on);

  // As of the last step, or as last set.
  Vec3 velocity() const {
    SettleMotion();
    return state_.velocity;
  }
  void SetVelocity(const Vec3& v);
  Vec3 angularVelocity() const {
    SettleMotion();
    return state_.angularVelocity;
  }
  void SetAngularVelocity(const Vec3& w);

  // The body's pose is its object's world pose. Setting it places the body directly (a teleport:
  // no sweep, velocity kept).
  Vec3 position() const;
  Quat rotation() const;
  void SetPosition(const Vec3& p);
  void SetRotation(const Quat& q);

  // Asks the next step to carry the body to this pose. It travels there through the simulation,
  // so it still collides on the way and keeps its own motion (gravity, pushes from contacts).
  void MovePosition(const Vec3& p);
  void MoveRotation(const Quat& q);

  void AddForce(const Vec3& force, ForceMode mode = ForceMode::FORCE);
  // A force in the body's own axes.
  void AddRelativeForce(const Vec3& force, ForceMode mode = ForceMode::FORCE);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::FORCE);

  // A resting body is put to sleep by the simulation; any push, move or setting wakes it.
  bool IsSleeping() const {
    SettleMotion();
    return state_.sleeping;
  }
  void WakeUp();
  void Sleep();

  // Set by the physics backend while this takes part.
  PhysicsLink& backendLink() { return link_; }

  RigidbodyState& state() { return state_; }
  const RigidbodyState& state() const { return state_; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  bool CheckFinite(const char* what, float value, bool allowZero);
  // A body flying on its own has its motion written back only when read (its pose with it).
  void SettleMotion() const {
    if (link_.deferred) [[unlikely]]
      SettleDeferredMotion();
  }
  void SettleDeferredMotion() const;
  void Touch() {
    ++state_.settingsVersion;
    state_.wakeRequested = true;
    Changed();
  }
  void Changed();

  RigidbodyState state_;
  PhysicsLink link_;
};
