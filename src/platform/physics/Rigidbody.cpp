/*
 * Collects what the game asks of a body in state_ and hands the body to the physics world, at most
 * once between steps. Velocities, pushes and moves are recorded with a flag beside them, then
 * Changed queues the body; SetPosition and SetRotation instead write the object's pose at once.
 * Enabling joins the simulation, and disabling leaves it and drops the motion and pending
 * requests.
 */
#include "platform/physics/Rigidbody.h"

#include <cmath>
#include <string>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/physics/Physics.h"

// Zeroes the sums together with their flag, so hasPushes never stays true over emptied sums.
void RigidbodyState::ClearPushes() {
  force = acceleration = impulse = velocityChange = Vec3(0.0f);
  torque = angularAcceleration = torqueImpulse = angularVelocityChange = Vec3(0.0f);
  hasPushes = false;
}

bool Rigidbody::CheckFinite(const char* what, float value, bool allowZero) {
  // NaN and infinity fail isfinite whatever allowZero says. A zero passes for drag but not for
  // mass.
  bool ok = std::isfinite(value) && (allowZero ? value >= 0.0f : value > 0.0f);
  if (!ok && object())
    log().Error("Rigidbody on '" + object()->name + "': " + what + " must be " +
                (allowZero ? "zero or more" : "positive") + " and finite, got " + std::to_string(value) +
                "; the old value stays");
  return ok;
}

void Rigidbody::SetMass(float mass) {
  // The check comes first because NaN equals nothing and would slip past the comparison.
  if (!CheckFinite("mass", mass, false) || mass == state_.mass) return;
  state_.mass = mass;
  Touch();
}

void Rigidbody::SetDrag(float drag) {
  if (!CheckFinite("drag", drag, true) || drag == state_.drag) return;
  state_.drag = drag;
  Touch();
}

void Rigidbody::SetAngularDrag(float angularDrag) {
  if (!CheckFinite("angular drag", angularDrag, true) || angularDrag == state_.angularDrag) return;
  state_.angularDrag = angularDrag;
  Touch();
}

void Rigidbody::SetConstraints(RigidbodyConstraints constraints) {
  // Bits outside FREEZE_ALL are dropped before comparing, so they are neither stored nor taken for
  // a change.
  constraints = constraints & RigidbodyConstraints::FREEZE_ALL;
  if (constraints == state_.constraints) return;
  state_.constraints = constraints;
  Touch();
}

void Rigidbody::SetUseGravity(bool on) {
  if (on == state_.useGravity) return;
  state_.useGravity = on;
  Touch();
}

void Rigidbody::SetKinematic(bool on) {
  if (on == state_.isKinematic) return;
  state_.isKinematic = on;
  Touch();
}

static bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
static bool Finite(const Quat& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

void Rigidbody::SetVelocity(const Vec3& v) {
  if (!Finite(v)) {
    if (object()) log().Error("Rigidbody on '" + object()->name + "': SetVelocity with a value that is not finite, ignored");
    return;
  }
  // There is no equality test here, unlike in SetMass: setting the same velocity again still asks
  // for a wake.
  state_.velocity = v;
  state_.velocitySet = true;
  state_.wakeRequested = true;
  Changed();
}

void Rigidbody::SetAngularVelocity(const Vec3& w) {
  if (!Finite(w)) {
    if (object()) log().Error("Rigidbody on '" + object()->name + "': SetAngularVelocity with a value that is not finite, ignored");
    return;
  }
  state_.angularVelocity = w;
  state_.angularVelocitySet = true;
  state_.wakeRequested = true;
  Changed();
}

Vec3 Rigidbody::position() const { return object() ? object()->position() : Vec3(0.0f); }
Quat Rigidbody::rotation() const { return object() ? object()->rotation() : QuatIdentity(); }

void Rigidbody::SetPosition(const Vec3& p) {
  // Bad input is ignored without a log entry, unlike in MovePosition.
  if (!object() || !Finite(p)) return;
  object()->SetPosition(p);
  state_.wakeRequested = true;
  Changed();
}

void Rigidbody::SetRotation(const Quat& q) {
  // A squared length under 1e-12 means a length under 1e-6, too short to give a dependable
  // direction when normalized.
  if (!object() || !Finite(q) || glm::dot(q, q) < 1e-12f) return;
  object()->SetRotation(glm::normalize(q));
  state_.wakeRequested = true;
  Changed();
}

void Rigidbody::MovePosition(const Vec3& p) {
  if (!Finite(p)) {
    if (object()) log().Error("Rigidbody on '" + object()->name + "': MovePosition to a point that is not finite, ignored");
    return;
  }
  // A later call replaces the target, whereas AddForce adds up.
  state_.movePosition = p;
  state_.hasMovePosition = true;
  state_.wakeRequested = true;
  Changed();
}

void Rigidbody::MoveRotation(const Quat& q) {
  if (!Finite(q) || glm::dot(q, q) < 1e-12f) {
    if (object()) log().Error("Rigidbody on '" + object()->name + "': MoveRotation to a rotation that is not valid, ignored");
    return;
  }
  state_.moveRotation = glm::normalize(q);
  state_.hasMoveRotation = true;
  state_.wakeRequested = true;
  Changed();
}

void Rigidbody::AddForce(const Vec3& f, ForceMode mode) {
  if (!Finite(f)) {
    if (object()) log().Error("Rigidbody on '" + object()->name + "': AddForce with a value that is not finite, ignored");
    return;
  }
  // Each mode has its own sum: FORCE calls of (1, 0, 0) and (2, 0, 0) leave force at (3, 0, 0),
  // and an IMPULSE between them does not touch it.
  switch (mode) {
    case ForceMode::FORCE: state_.force += f; break;
    case ForceMode::ACCELERATION: state_.acceleration += f; break;
    case ForceMode::IMPULSE: state_.impulse += f; break;
    case ForceMode::VELOCITY_CHANGE: state_.velocityChange += f; break;
  }
  state_.hasPushes = true;
  state_.wakeRequested = true;
  Changed();
}

// The push is turned into world axes at the moment of the call, so turning the body afterwards
// does not redirect it. A result that is not finite is refused by AddForce.
void Rigidbody::AddRelativeForce(const Vec3& f, ForceMode mode) { AddForce(rotation() * f, mode); }

void Rigidbody::AddTorque(const Vec3& t, ForceMode mode) {
  if (!Finite(t)) {
    if (object()) log().Error("Rigidbody on '" + object()->name + "': AddTorque with a value that is not finite, ignored");
    return;
  }
  // Summed per mode like the forces, but into separate fields, so a push and a twist can wait side
  // by side.
  switch (mode) {
    case ForceMode::FORCE: state_.torque += t; break;
    case ForceMode::ACCELERATION: state_.angularAcceleration += t; break;
    case ForceMode::IMPULSE: state_.torqueImpulse += t; break;
    case ForceMode::VELOCITY_CHANGE: state_.angularVelocityChange += t; break;
  }
  state_.hasPushes = true;
  state_.wakeRequested = true;
  Changed();
}

void Rigidbody::WakeUp() {
  state_.wakeRequested = true;
  // WakeUp and Sleep clear each other's request, so the later of the two calls wins.
  state_.sleepRequested = false;
  Changed();
}

void Rigidbody::Sleep() {
  state_.sleepRequested = true;
  state_.wakeRequested = false;
  Changed();
}

void Rigidbody::SettleDeferredMotion() const {
  // Has the backend write any pose it still owes this object. Without a link nothing can be owed
  // and the call does nothing.
  if (link_.physics && object()) link_.physics->SettlePose(*object());
}

void Rigidbody::Changed() {
  // Only the first change since the last step queues the body; later ones just update state_,
  // since it is already in the queue.
  if (link_.TakeChange()) link_.physics->BodyChanged(*this);
}

void Rigidbody::OnEnable() {
  if (Physics* physics = Physics::Of(world())) physics->AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (Physics* physics = Physics::Of(world())) physics->RemoveBody(*this);
  // A body that leaves the simulation stops; a pooled object comes back at rest.
  state_.velocity = state_.angularVelocity = Vec3(0.0f);
  // Requests must not outlive the disable: a MovePosition made just before it would otherwise
  // still be pending when a pooled object returns.
  state_.velocitySet = state_.angularVelocitySet = false;
  state_.hasMovePosition = state_.hasMoveRotation = false;
  state_.sleeping = false;
  // Forces and torques added but not yet used go too, so they cannot kick the body when it is
  // enabled again.
  state_.ClearPushes();
}
