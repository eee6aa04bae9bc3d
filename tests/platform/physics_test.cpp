/*
 * Exercises the Bullet backend through the scene: small sets of boxes are stepped by a fixed time,
 * then poses, velocities and contact callbacks are checked. The fixture creates the backend, hands
 * it to its World and keeps a plain pointer for questions only the backend answers, such as body
 * counts. ContactLog records callbacks in a journal shared across objects, so their order can be
 * compared. Steps calls the backend directly and runs no FixedUpdate; scenes with a Mover need
 * Run, which goes through the world loop. The last test compares batched flight arithmetic with
 * the single-body functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/bullet/BulletPhysics.h"
#include "platform/physics/bullet/FlightMath.h"

namespace {

// Expected values are written in terms of this step wherever possible. The distances worked out
// below use its length of 0.02 s.
constexpr float DT = Time::FIXED_DELTA;

// Writes every contact it hears of into a journal shared by the scene: "own>other" for triggers,
// "own=other" for collisions.
struct ContactLog : Component {
  // May be null: contacts are then kept only in the two lists.
  std::vector<std::string>* journal = nullptr;
  // Copies of every contact since the component was added, not only those that still last. The
  // counting methods read the other object's name through a pointer, so that object has to exist
  // when they are called.
  std::vector<Contact> triggers, collisions;
  explicit ContactLog(std::vector<std::string>* j) : journal(j) {}
  void OnTriggerEnter(const Contact& c) override {
    triggers.push_back(c);
    if (journal) journal->push_back(object()->name + ">" + c.otherObject->name);
  }
  void OnCollisionEnter(const Contact& c) override {
    collisions.push_back(c);
    if (journal) journal->push_back(object()->name + "=" + c.otherObject->name);
  }
  int TriggersWith(const std::string& name) const {
    int n = 0;
    // A comparison adds 1 when true and 0 when false.
    for (const Contact& c : triggers) n += c.otherObject->name == name;
    return n;
  }
  int CollisionsWith(const std::string& name) const {
    int n = 0;
    for (const Contact& c : collisions) n += c.otherObject->name == name;
    return n;
  }
};

// Carries its body along a fixed velocity every physics step, as the player's movement does.
struct Mover : Component {
  Vec3 speed;
  bool on = true;
  explicit Mover(Vec3 s) : speed(s) {}
  void FixedUpdate() override {
    // Switched off, it gives no target at all, and the body is left to its own velocity.
    if (!on) return;
    auto* rb = object()->GetComponent<Rigidbody>();
    // The target is measured from where the body is now, not from where it should have got to. A
    // body held back by a wall is therefore asked for one step's distance each time and not for a
    // growing one, and falling is not undone.
    rb->MovePosition(rb->position() + speed * time().fixedDeltaTime);
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  World w;
  // Not an owner: the world is. The pointer is good only until SetPhysics is given something else.
  BulletPhysics* physics = nullptr;
  std::vector<std::string> journal;

  void SetUp() override {
    w.log().SetStderr(false);
    w.log().SetCapture(true);
    auto p = CreateBulletPhysics(w);
    // Taken before the move, after which p is empty.
    physics = static_cast<BulletPhysics*>(p.get());
    w.SetPhysics(std::move(p));
  }

  // Makes a collider without a body, which the simulation treats as standing scenery. The position
  // is relative to the parent when one is given.
  SceneObject* Box(const std::string& name, Vec3 pos, Vec3 size, SceneObject* parent = nullptr, bool trigger = false) {
    SceneObject* o = w.CreateObject(name, parent);
    o->SetLocalPosition(pos);
    auto* c = o->AddComponent<BoxCollider>();
    c->SetSize(size);
    c->SetTrigger(trigger);
    return o;
  }
  SceneObject* Trigger(const std::string& name, Vec3 pos, Vec3 size, SceneObject* parent = nullptr) {
    return Box(name, pos, size, parent, true);
  }
  // Turns a collider object into a moving one. It may also go on an object without a collider,
  // whose children's colliders then belong to the body.
  Rigidbody* Body(SceneObject* o, float mass = 1.0f) {
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetMass(mass);
    return rb;
  }
  SceneObject* Cube(const std::string& name, Vec3 pos, float side = 1.0f) {
    SceneObject* o = Box(name, pos, Vec3(side));
    Body(o);
    return o;
  }
  ContactLog* Listen(SceneObject* o) { return o->AddComponent<ContactLog>(&journal); }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) w.physics()->Step(DT);
  }
  // Through the world loop, so that FixedUpdate runs before each step.
  void Run(float seconds) { w.StepSeconds(seconds); }
};

// ---- bodies -------------------------------------------------------------------------------------

TEST_F(PhysicsTest, DroppedBoxComesToRestOnPlatformAndReportsOneCollision) {
  // The platform's top is at y = 0 (centre -0.5, half height 0.5), so the unit box comes to rest
  // with its centre at 0.5. Many scenes below use the same floor.
  SceneObject* platform = Box("Platform", {0, -0.5f, 0}, {4, 1, 4});
  platform->tag = "Track";
  SceneObject* box = Cube("Box", {0, 3, 0});
  ContactLog* boxLog = Listen(box);
  ContactLog* platformLog = Listen(platform);
  Steps(200);
  EXPECT_NEAR(box->position().y, 0.5f, 0.02f);
  EXPECT_NEAR(box->position().x, 0.0f, 0.01f);
  EXPECT_LT(glm::length(box->GetComponent<Rigidbody>()->velocity()), 0.05f);
  EXPECT_TRUE(box->GetComponent<Rigidbody>()->IsSleeping()) << "a box at rest for seconds goes to sleep";
  ASSERT_EQ(boxLog->collisions.size(), 1u) << "resting is one contact, not one per step";
  ASSERT_EQ(platformLog->collisions.size(), 1u);
  const Contact& c = boxLog->collisions[0];
  EXPECT_EQ(c.otherTag(), "Track");
  EXPECT_EQ(c.ownCollider, box->GetComponent<BoxCollider>());
  EXPECT_EQ(c.otherCollider, platform->GetComponent<BoxCollider>());
  EXPECT_GT(c.normal.y, 0.9f) << "the normal points from the platform up towards the box";
  // The box drops 2.5 units, which gives about 7 units per second at impact (the root of 2 * 9.81
  // * 2.5), well past the 5 asked for.
  EXPECT_LT(c.relativeVelocity.y, -5.0f) << "the box was falling onto a still platform";
  EXPECT_LT(platformLog->collisions[0].normal.y, -0.9f);
  EXPECT_TRUE(boxLog->triggers.empty());
}

TEST_F(PhysicsTest, ContinuousForceChangesVelocityByForceOverMassTimesStep) {
  // A push of 3 and a torque of 0.5 on a unit cube of mass 2 (inertia m / 6 = 1/3), one step.
  struct Case {
    ForceMode mode;
    float expected;  // velocity change
    float spin;      // angular velocity change
  };
  // The inverse inertia is 3, hence 0.5 * 3 for the spin. FORCE divides by mass and spreads over
  // the step, ACCELERATION leaves out the mass, IMPULSE leaves out the step and VELOCITY_CHANGE
  // leaves out both.
  const Case cases[] = {
      {ForceMode::FORCE, 3.0f / 2.0f * DT, 0.5f * 3.0f * DT},
      {ForceMode::ACCELERATION, 3.0f * DT, 0.5f * DT},
      {ForceMode::IMPULSE, 3.0f / 2.0f, 0.5f * 3.0f},
      {ForceMode::VELOCITY_CHANGE, 3.0f, 0.5f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.mode));
    SceneObject* o = Cube("Pushed", {0, 10, 0});
    auto* rb = o->GetComponent<Rigidbody>();
    rb->SetMass(2.0f);
    // Gravity and angular drag would add changes of their own to the ones being measured.
    rb->SetUseGravity(false);
    rb->SetAngularDrag(0.0f);
    rb->AddForce({3, 0, 0}, k.mode);
    rb->AddTorque({0, 0.5f, 0}, k.mode);
    Steps(1);
    EXPECT_NEAR(rb->velocity().x, k.expected, 1e-5f);
    EXPECT_NEAR(rb->velocity().y, 0.0f, 1e-6f);
    EXPECT_NEAR(rb->angularVelocity().y, k.spin, 1e-4f);
    Steps(1);
    EXPECT_NEAR(rb->velocity().x, k.expected, 1e-5f) << "a push acts on one step only";
    // Removed at once, because the next case puts its cube in the same place and the two would
    // collide.
    w.DestroyImmediate(o);
  }
}

TEST_F(PhysicsTest, DragSlowsAndGravityCanBeSwitchedOrChanged) {
  SceneObject* dragged = Cube("Dragged", {0, 0, 0});
  auto* rb = dragged->GetComponent<Rigidbody>();
  rb->SetUseGravity(false);
  rb->SetDrag(5.0f);
  rb->SetVelocity({10, 0, 0});
  SceneObject* floating = Cube("Floating", {5, 0, 0});
  floating->GetComponent<Rigidbody>()->SetUseGravity(false);
  SceneObject* falling = Cube("Falling", {10, 0, 0});
  Steps(1);
  // Drag divides the velocity: with a drag of 5 and a step of 0.02 it is 10 / 1.1, about 9.09.
  // Subtracting a tenth would give 9.0 and fail the tolerance.
  EXPECT_NEAR(rb->velocity().x, 10.0f / (1.0f + 5.0f * DT), 1e-4f);
  EXPECT_EQ(floating->position().y, 0.0f);
  EXPECT_NEAR(falling->GetComponent<Rigidbody>()->velocity().y, -9.81f * DT, 1e-4f);
  // Bodies already in the simulation must take the new gravity at their next step, not only those
  // created later.
  physics->SetGravity({0, -20, 0});
  Vec3 before = falling->GetComponent<Rigidbody>()->velocity();
  Steps(1);
  EXPECT_NEAR(falling->GetComponent<Rigidbody>()->velocity().y - before.y, -20.0f * DT, 1e-4f);
  EXPECT_EQ(floating->position().y, 0.0f) << "a body without gravity ignores the world's";
}

TEST_F(PhysicsTest, FrozenAxesIgnoreForcesAndGravity) {
  struct Case {
    RigidbodyConstraints freeze;
    bool movesX, movesY, turns;
  };
  // The flags combine with |. The second case holds the height and all turning but leaves sideways
  // movement free.
  const Case cases[] = {
      {RigidbodyConstraints::FREEZE_ALL, false, false, false},
      {RigidbodyConstraints::FREEZE_POSITION_Y | RigidbodyConstraints::FREEZE_ROTATION, true, false, false},
      {RigidbodyConstraints::FREEZE_POSITION, false, false, true},
      {RigidbodyConstraints::NONE, true, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(uint32_t(k.freeze));
    SceneObject* o = Cube("Cell", {0, 5, 0});
    auto* rb = o->GetComponent<Rigidbody>();
    rb->SetConstraints(k.freeze);
    Quat startRotation = o->rotation();
    // The push is repeated because each one acts for a single step. After ten steps a free cube
    // has moved about 1.1 units in x and fallen about 0.2, both far beyond the 0.01 that counts as
    // movement.
    for (int i = 0; i < 10; ++i) {
      rb->AddForce({50, 0, 0});
      rb->AddTorque({0, 0, 5});
      Steps(1);
    }
    // Comparing two truth values checks both directions: a held axis must not move, and a free one
    // must.
    EXPECT_EQ(std::abs(o->position().x) > 0.01f, k.movesX);
    EXPECT_EQ(std::abs(o->position().y - 5.0f) > 0.01f, k.movesY);
    // Two quaternions of opposite sign are the same rotation, so the size of the dot product is
    // compared: 1 means not turned.
    EXPECT_EQ(std::abs(glm::dot(o->rotation(), startRotation)) < 0.9999f, k.turns);
    w.DestroyImmediate(o);
  }
}

TEST_F(PhysicsTest, FreezingStopsMotionAndUnfreezingLetsGravityAndForcesBack) {
  SceneObject* o = Cube("Cell", {0, 5, 0});
  auto* rb = o->GetComponent<Rigidbody>();
  // The velocity is given before the freeze and has to be gone after it, not saved up for the
  // moment the body is released.
  rb->SetVelocity({0, -3, 2});
  rb->SetConstraints(RigidbodyConstraints::FREEZE_ALL);
  rb->SetUseGravity(false);
  Steps(5);
  EXPECT_EQ(o->position(), Vec3(0, 5, 0));
  EXPECT_EQ(rb->velocity(), Vec3(0.0f));
  rb->SetConstraints(RigidbodyConstraints::NONE);
  rb->SetUseGravity(true);
  // A force of 100 for one step gives mass 1 a speed of 2, and five steps at that speed carry it
  // 0.2 units.
  rb->AddForce({0, 0, 100});
  Steps(5);
  EXPECT_LT(o->position().y, 5.0f);
  EXPECT_GT(o->position().z, 0.1f);
}

// ---- moving bodies through the simulation ----------------------------------------------------

TEST_F(PhysicsTest, BodyMovedEachStepClimbsOneInTenRampUnderGravity) {
  const float slope = std::atan(0.1f);
  Box("Floor", {0, -0.5f, -5}, {4, 1, 10});
  // A negative turn about x lifts the far end, so the ramp rises towards positive z.
  Quat tilt = glm::angleAxis(-slope, Vec3(1, 0, 0));
  // The centre is turned by the same tilt as the box. Its top surface therefore passes through the
  // origin, where the floor's edge ends, and the runner meets no step.
  SceneObject* ramp = Box("Ramp", tilt * Vec3(0, -0.5f, 20), {4, 1, 40});
  ramp->SetLocalRotation(tilt);
  SceneObject* runner = Cube("Runner", {0, 0.5f, -3});
  // Without turning, the cube slides up on its front lower edge, which the height formula below
  // depends on.
  runner->GetComponent<Rigidbody>()->SetConstraints(RigidbodyConstraints::FREEZE_ROTATION);
  runner->AddComponent<Mover>(Vec3(0, 0, 5));
  float lowest = 1e9f, highest = -1e9f;
  // Four seconds at 5 units per second take the runner from z = -3 to about 17.
  for (int frame = 0; frame < 240; ++frame) {
    Run(1.0f / 60.0f);
    Vec3 p = runner->position();
    // The passage from floor to ramp is left out of the two extremes.
    if (p.z < 1.0f) continue;
    // The front edge is half a unit ahead of the centre. At z = 10 the ramp there is 1.05 high, so
    // a runner with its centre at 1.55 gives 0.5.
    float above = p.y - 0.1f * (p.z + 0.5f);  // centre over the ramp under its front edge
    lowest = std::min(lowest, above);
    highest = std::max(highest, above);
  }
  EXPECT_GT(runner->position().z, 16.0f) << "the ramp does not hold the body back";
  EXPECT_NEAR(runner->position().y, 0.1f * (runner->position().z + 0.5f) + 0.5f, 0.08f);
  EXPECT_GT(lowest, 0.4f) << "never sinks into the ramp";
  EXPECT_LT(highest, 0.7f) << "never jumps off it";
}

TEST_F(PhysicsTest, BodyMovedIntoWallStopsThereWithoutBouncingBack) {
  Box("Floor", {0, -0.5f, 0}, {4, 1, 30});
  // The wall's near face is at z = 5 and the runner is half a unit deep in front, so its centre
  // has to stop at 4.5.
  SceneObject* wall = Box("Wall", {0, 2, 5.5f}, {4, 4, 1});
  SceneObject* runner = Cube("Runner", {0, 0.5f, 0});
  runner->GetComponent<Rigidbody>()->SetConstraints(RigidbodyConstraints::FREEZE_ROTATION);
  auto* mover = runner->AddComponent<Mover>(Vec3(0, 0, 5));
  ContactLog* log = Listen(runner);
  // Two seconds would carry it to z = 10, so it spends about half the time pressing against the
  // wall.
  Run(2.0f);
  EXPECT_NEAR(runner->position().z, 4.5f, 0.05f) << "the move still collides";
  EXPECT_EQ(log->CollisionsWith(wall->name), 1);
  // With the moves ended, any speed the body had gathered from pushing at the wall would now throw
  // it back.
  mover->on = false;
  Run(1.0f);
  EXPECT_NEAR(runner->position().z, 4.5f, 0.05f);
  EXPECT_LT(std::abs(runner->GetComponent<Rigidbody>()->velocity().z), 0.1f);
}

TEST_F(PhysicsTest, BodyMovedPastTheEndOfThePlatformFallsOff) {
  Box("Floor", {0, -0.5f, 0}, {4, 1, 10});
  SceneObject* runner = Cube("Runner", {0, 0.5f, 0});
  runner->GetComponent<Rigidbody>()->SetConstraints(RigidbodyConstraints::FREEZE_ROTATION);
  runner->AddComponent<Mover>(Vec3(0, 0, 5));
  // At 5 units per second it has reached z = 4, still short of the floor's end at z = 5.
  Run(0.8f);
  EXPECT_NEAR(runner->position().y, 0.5f, 0.03f) << "rides the platform while on it";
  // Forward movement goes on at the same rate through the fall: 3 seconds in all give z = 15.
  Run(2.2f);
  EXPECT_NEAR(runner->position().z, 15.0f, 0.2f);
  EXPECT_LT(runner->position().y, -5.0f);
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsMovesIgnoresForcesAndPushesDynamicOnes) {
  Box("Floor", {0, -0.5f, 0}, {20, 1, 4});
  SceneObject* paddle = Cube("Paddle", {-3, 0.5f, 0});
  auto* prb = paddle->GetComponent<Rigidbody>();
  prb->SetKinematic(true);
  SceneObject* box = Cube("Box", {0, 0.5f, 0});
  ContactLog* boxLog = Listen(box);
  // Lets the box settle, so that its contact with the floor exists before the paddle arrives and
  // must last through the push as one.
  Steps(20);
  // Fifty moves of 4 * 0.02 take the paddle from x = -3 to 1. Its front face is then at 1.5, and
  // the unit box ahead of it has its centre at about 2.
  for (int i = 0; i < 50; ++i) {
    prb->AddForce({0, 1000, 0});
    prb->MovePosition(paddle->position() + Vec3(4 * DT, 0, 0));
    Steps(1);
  }
  EXPECT_NEAR(paddle->position().x, 1.0f, 1e-4f);
  EXPECT_NEAR(paddle->position().y, 0.5f, 1e-4f) << "neither gravity nor forces move a kinematic body";
  EXPECT_GT(box->position().x, 1.9f) << "pushed ahead of the paddle";
  EXPECT_EQ(boxLog->CollisionsWith("Paddle"), 1);
  EXPECT_EQ(boxLog->CollisionsWith("Floor"), 1);
}

TEST_F(PhysicsTest, SettingThePoseTeleportsAndKeepsVelocity) {
  SceneObject* o = Cube("Runner", {0, 0, 0});
  auto* rb = o->GetComponent<Rigidbody>();
  rb->SetUseGravity(false);
  rb->SetVelocity({1, 0, 0});
  Steps(1);
  rb->SetPosition({0, 0, 50});
  rb->SetRotation(EulerToQuat({0, 90, 0}));
  // One step after the teleport to x = 0 the body is at exactly one step's distance, so the
  // velocity of 1 outlived the change of pose.
  Steps(1);
  EXPECT_NEAR(o->position().z, 50.0f, 1e-4f);
  EXPECT_NEAR(o->position().x, DT, 1e-4f);
  EXPECT_NEAR(o->eulerAngles().y, 90.0f, 0.01f);
  EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-5f);
}

TEST_F(PhysicsTest, MoveRotationTurnsTheBodyWithinOneStepAndLeavesNoSpin) {
  SceneObject* o = Cube("Turner", {0, 0, 0});
  auto* rb = o->GetComponent<Rigidbody>();
  rb->SetUseGravity(false);
  rb->SetAngularVelocity({0, 0, 1});
  // Built on the current rotation, as the target is an absolute one.
  rb->MoveRotation(EulerToQuat({0, 45, 0}) * o->rotation());
  Steps(1);
  // The body's own spin adds about 1.1 degrees around another axis during this step, hence the
  // wide tolerance.
  Vec3 e = o->eulerAngles();
  EXPECT_NEAR(e.y, 45.0f, 0.5f);
  EXPECT_NEAR(rb->angularVelocity().z, 1.0f, 1e-3f) << "its own spin stays";
  EXPECT_NEAR(rb->angularVelocity().y, 0.0f, 1e-3f) << "the move's does not";
  EXPECT_EQ(o->position(), Vec3(0.0f));
}

// ---- colliders, scale and the hierarchy ------------------------------------------------------

TEST_F(PhysicsTest, NarrowBoxFallsBetweenRailsWideOneStays) {
  // The width the simulation must use is the product of the first three fields.
  struct Case {
    float width;        // collider size along x
    float objectScale;  // the body object's own x scale
    float parentScale;  // x scale of a parent above the body
    bool falls;
  };
  // The rails' inner faces are 0.8 apart (0.5 - 0.1 on either side). The widths come to 0.6, 1.4,
  // 0.56, 1.5 and 0.56, so the first, third and fifth fall.
  const Case cases[] = {
      {0.6f, 1.0f, 1.0f, true},
      {1.4f, 1.0f, 1.0f, false},
      {1.4f, 0.4f, 1.0f, true},   // squeezed: 0.56 wide
      {0.6f, 2.5f, 1.0f, false},  // stretched: 1.5 wide
      {1.4f, 1.0f, 0.4f, true},   // squeezed through its parent
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE("case " + std::to_string(n));
    // The cases stand 20 units apart and share one run of steps.
    float x = 20.0f * float(n++);
    Box("RailL", {x - 0.5f, 0, 0}, {0.2f, 0.2f, 10});
    Box("RailR", {x + 0.5f, 0, 0}, {0.2f, 0.2f, 10});
    SceneObject* holder = w.CreateObject("Holder");
    holder->SetLocalPosition({x, 0, 0});
    holder->SetLocalScale({k.parentScale, 1, 1});
    SceneObject* box = Box("Box", {0, 1, 0}, {k.width, 0.5f, 0.5f}, holder);
    box->SetLocalScale({k.objectScale, 1, 1});
    Body(box)->SetConstraints(RigidbodyConstraints::FREEZE_ROTATION);
  }
  Steps(100);
  n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE("case " + std::to_string(n));
    // Each case added three roots, the two rails and the holder, so the holder of case n is root
    // 3n + 2 and the box is its only child. Another root per case would need this index changed.
    SceneObject* box = w.roots()[size_t(3 * n + 2)]->GetChild(0);
    ++n;
    // A box that stays rests on the rails' tops: 0.1 plus half its height of 0.5 is 0.35.
    if (k.falls)
      EXPECT_LT(box->position().y, -2.0f);
    else
      EXPECT_NEAR(box->position().y, 0.35f, 0.03f);
  }
}

TEST_F(PhysicsTest, CollidersOnChildrenOfABodyMoveWithItAndReportTheirOwnCollider) {
  Box("PadL", {-1, -0.5f, 0}, {0.6f, 1, 2});
  Box("PadR", {1, -0.5f, 0}, {0.6f, 1, 2});
  // The cart has no collider of its own; its body is carried entirely by the two boxes on its
  // children.
  SceneObject* cart = w.CreateObject("Cart");
  cart->SetLocalPosition({0, 2, 0});
  Body(cart, 3.0f)->SetConstraints(RigidbodyConstraints::FREEZE_ROTATION);
  SceneObject* left = Box("Left", {-1, 0, 0}, {0.5f, 0.5f, 0.5f}, cart);
  SceneObject* right = Box("Right", {1, 0, 0}, {0.5f, 0.5f, 0.5f}, cart);
  ContactLog* cartLog = Listen(cart);
  ContactLog* leftLog = Listen(left);
  Steps(100);
  // The pads' tops are at y = 0 and the wheels reach 0.25 below the cart's origin.
  EXPECT_NEAR(cart->position().y, 0.25f, 0.02f) << "both wheels hold the cart over the gap";
  EXPECT_EQ(left->GetComponent<BoxCollider>()->attachedRigidbody(), cart->GetComponent<Rigidbody>());
  ASSERT_EQ(leftLog->collisions.size(), 1u);
  EXPECT_EQ(leftLog->collisions[0].ownCollider, left->GetComponent<BoxCollider>());
  EXPECT_EQ(leftLog->collisions[0].otherObject->name, "PadL");
  EXPECT_EQ(cartLog->CollisionsWith("PadL"), 1) << "the body's object hears of its colliders' contacts";
  EXPECT_EQ(cartLog->CollisionsWith("PadR"), 1);
  for (const Contact& c : cartLog->collisions)
    EXPECT_EQ(c.ownCollider, c.otherObject->name == "PadL" ? left->GetComponent<BoxCollider>() : right->GetComponent<BoxCollider>());
  // Squeezed, the wheels come in with the scale and miss the pads.
  cart->SetLocalScale({0.5f, 1, 1});
  Steps(60);
  EXPECT_LT(cart->position().y, -2.0f);
}

TEST_F(PhysicsTest, PooledWallMovedUnderANewBlockTakesItsCollidersAlong) {
  SceneObject* oldBlock = w.CreateObject("OldBlock");
  SceneObject* newBlock = w.CreateObject("NewBlock");
  newBlock->SetLocalPosition({10, 0, 0});
  SceneObject* wall = w.CreateObject("Wall", oldBlock);
  Box("Slab", {0, -0.5f, 0}, {2, 1, 2}, wall);
  SceneObject* gate = Trigger("Gate", {0, 3, 0}, {2, 1, 2}, wall);
  gate->tag = "Obstacle";
  // A frozen cell riding in the wall, a trigger until it is knocked loose.
  SceneObject* cell = Box("Cell", {0, 6, 0}, {0.5f, 0.5f, 0.5f}, wall, true);
  Rigidbody* cellBody = Body(cell);
  cellBody->SetConstraints(RigidbodyConstraints::FREEZE_ALL);
  cellBody->SetUseGravity(false);
  // The wall has to be in the simulation at its old place first, or the move would test nothing
  // more than an ordinary first placement.
  Steps(2);
  // With false the wall keeps its local pose, so everything in it moves from x = 0 to x = 10 along
  // with the block.
  wall->SetParent(newBlock, false);
  // Falls through both triggers, the cell at 6 and the gate at 3, and then lands on the slab.
  SceneObject* probe = Cube("Probe", {10, 8, 0}, 0.4f);
  ContactLog* probeLog = Listen(probe);
  // Dropped where the wall used to be: a collider left behind would catch it.
  SceneObject* stray = Cube("Stray", {0, 8, 0}, 0.4f);
  Steps(150);
  EXPECT_NEAR(probe->position().y, 0.2f, 0.02f) << "lands on the slab in its new place";
  EXPECT_LT(stray->position().y, -5.0f) << "nothing is left behind at the old place";
  EXPECT_EQ(probeLog->TriggersWith("Gate"), 1);
  EXPECT_EQ(probeLog->TriggersWith("Cell"), 1);
  // Accepts either trigger as the first and checks that its tag goes with it. An object that was
  // given no tag reads "Untagged".
  EXPECT_EQ(probeLog->triggers[0].otherTag(), probeLog->triggers[0].otherObject->name == "Gate" ? "Obstacle" : "Untagged");
  EXPECT_NEAR(cell->position().x, 10.0f, 1e-4f);
  EXPECT_NEAR(cell->position().y, 6.0f, 1e-4f) << "frozen, it stays in its cell";
}

TEST_F(PhysicsTest, KnockedLooseCellTurnsSolidFallsAndCollides) {
  Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
  SceneObject* cell = Box("Cell", {0, 2, 0}, {0.5f, 0.5f, 0.5f}, nullptr, true);
  Rigidbody* rb = Body(cell);
  rb->SetConstraints(RigidbodyConstraints::FREEZE_ALL);
  rb->SetUseGravity(false);
  SceneObject* runner = Cube("Runner", {0, 2, -3}, 0.5f);
  runner->GetComponent<Rigidbody>()->SetUseGravity(false);
  runner->GetComponent<Rigidbody>()->SetVelocity({0, 0, 5});
  ContactLog* runnerLog = Listen(runner);
  ContactLog* cellLog = Listen(cell);
  // Forty steps at 5 units per second are 4 units: the runner goes from z = -3 right through the
  // cell to about 1.
  Steps(40);
  EXPECT_EQ(runnerLog->TriggersWith("Cell"), 1);
  EXPECT_EQ(cellLog->TriggersWith("Runner"), 1);
  EXPECT_TRUE(runnerLog->collisions.empty()) << "an intact cell is a trigger";
  EXPECT_GT(runner->position().z, 0.9f) << "and does not stop the runner";
  // The cell is made solid and released before it is pushed, because a frozen body ignores forces.
  cell->GetComponent<BoxCollider>()->SetTrigger(false);
  rb->SetConstraints(RigidbodyConstraints::NONE);
  rb->SetUseGravity(true);
  rb->AddForce({0, 0, 50});
  rb->AddTorque({1, 0, 0});
  // Layer 9 still collides with the floor here, as this test leaves the layer table as it was. The
  // change must not cost the cell its landing.
  cell->SetLayer(9);
  Steps(100);
  EXPECT_NEAR(cell->position().y, 0.25f, 0.05f);
  EXPECT_GT(cell->position().z, 0.1f);
  EXPECT_EQ(cellLog->CollisionsWith("Floor"), 1);
}

// A body whose layer collides with nothing leaves Bullet's world and flies on its own: it must
// move exactly as the same body inside the world does when nothing is near, and come back into
// the world when its layer collides again.
TEST_F(PhysicsTest, BodyThatCanTouchNothingFliesAsItWouldInTheWorldAndComesBack) {
  // The loop covers layer 9 itself, so fliers pass through one another as well.
  for (int layer = 0; layer < PhysicsLayers::COUNT; ++layer) physics->layers().IgnoreLayerCollision(9, layer);
  // A gentle turn, and a spin fast enough for Bullet's limits on a step's turn to act.
  const Vec3 spins[] = {{0.2f, -0.1f, 0.3f}, {50.0f, 20.0f, -30.0f}};
  SceneObject* free = nullptr;
  for (int k = 0; k < 2; ++k) {
    // Two pairs, each with one cube that may collide and one that may not. They start 100 units
    // apart in x and are otherwise given the same values.
    SceneObject* in = Cube("Inside", {-50, 10, 10.0f * k}, 0.5f);
    SceneObject* out = Cube("Free", {50, 10, 10.0f * k}, 0.5f);
    out->SetLayer(9);
    for (SceneObject* o : {in, out}) {
      auto* rb = o->GetComponent<Rigidbody>();
      rb->SetAngularDrag(0.05f);
      rb->SetDrag(0.3f);
      rb->AddForce({20, 300, -40});
      rb->SetAngularVelocity(spins[k]);
    }
    free = out;
  }
  Steps(1);
  // Four bodies exist, but only the two on the default layer are counted.
  EXPECT_EQ(physics->collisionObjectCount(), 2) << "only the bodies that can touch something are in Bullet's world";
  Steps(59);
  // Partners are found by exactly equal z, so the two kinds of flight must agree there to the last
  // bit. The x positions lie at different distances from the origin and round differently, so they
  // are compared with a tolerance.
  for (SceneObject* in : w.roots()) {
    if (in->name != "Inside") continue;
    SceneObject* out = nullptr;
    for (SceneObject* o : w.roots())
      if (o->name == "Free" && o->position().z == in->position().z) out = o;
    ASSERT_NE(out, nullptr);
    Vec3 a = in->position() - Vec3(-50, 10, 0), b = out->position() - Vec3(50, 10, 0);
    EXPECT_NEAR(glm::length(a - b), 0.0f, 1e-3f) << "the same flight";
    EXPECT_NEAR(std::abs(glm::dot(in->rotation(), out->rotation())), 1.0f, 1e-4f) << "the same turn";
    EXPECT_NEAR(glm::length(in->GetComponent<Rigidbody>()->velocity() - out->GetComponent<Rigidbody>()->velocity()), 0.0f,
                1e-3f);
    EXPECT_NEAR(glm::length(in->GetComponent<Rigidbody>()->angularVelocity() - out->GetComponent<Rigidbody>()->angularVelocity()),
                0.0f, 1e-3f);
    EXPECT_LT(out->GetComponent<Rigidbody>()->velocity().y, -1.0f) << "thrown up, it is falling by now";
  }

  // Back on a layer that collides: it lands on a floor under it like any other body.
  SceneObject* floor = Box("Floor", free->position() - Vec3(0, 3, 0), {4, 1, 4});
  // The floor was just placed 3 units below. The cube should rest 0.75 above its centre: half the
  // floor's height and a quarter for the cube.
  free->SetLayer(0);
  ContactLog* log = Listen(free);
  Steps(150);
  EXPECT_EQ(log->CollisionsWith(floor->name), 1);
  EXPECT_NEAR(free->position().y, floor->position().y + 0.75f, 0.05f);
}

// Cubes that fly on their own have their poses written only when read. Two walls of the same
// cubes in the same place (flying cubes touch nothing), one read after every step and one read
// only now and then, must agree to the last bit,
// also when their walls are moved, a cube is teleported, or a cube is changed by the game.
TEST_F(PhysicsTest, FlyingCubesReadLateAgreeExactlyWithCubesReadEveryStep) {
  for (int layer = 0; layer < PhysicsLayers::COUNT; ++layer) physics->layers().IgnoreLayerCollision(9, layer);
  std::vector<SceneObject*> walls;
  // The cubes of wall 0 are read after every step; those of wall 1 are left alone between
  // comparisons.
  std::vector<std::vector<SceneObject*>> cubes(2);
  for (int k = 0; k < 2; ++k) {
    SceneObject* wall = w.CreateObject("Wall");
    wall->SetLocalPosition({10, 2, 5});
    wall->SetLocalRotation(EulerToQuat({0, 30, 0}));
    walls.push_back(wall);
    for (int i = 0; i < 4; ++i) {
      SceneObject* cube = Box("Cube", {0.2f * float(i), 0.1f * float(i), 0}, Vec3(0.2f), wall);
      cube->SetLayer(9);
      auto* rb = Body(cube);
      rb->AddForce({10.0f * float(i), 300, -20});
      // Every cube gets a push and a turn of its own, so a mix-up between neighbours would show.
      rb->AddTorque({1, float(i), -2});
      cubes[size_t(k)].push_back(cube);
    }
  }
  auto readAll = [&](int k) {
    // The value is thrown away: reading the pose is what makes the backend write it.
    for (SceneObject* c : cubes[size_t(k)]) (void)c->localPosition();
  };
  auto expectSame = [&](const char* when) {
    for (size_t i = 0; i < cubes[0].size(); ++i) {
      SceneObject* a = cubes[0][i];
      SceneObject* b = cubes[1][i];
      EXPECT_EQ(a->localPosition(), b->localPosition()) << when << ", cube " << i;
      EXPECT_EQ(a->localRotation(), b->localRotation()) << when << ", cube " << i;
      EXPECT_EQ(a->GetComponent<Rigidbody>()->velocity(), b->GetComponent<Rigidbody>()->velocity()) << when;
      EXPECT_EQ(a->GetComponent<Rigidbody>()->angularVelocity(), b->GetComponent<Rigidbody>()->angularVelocity()) << when;
    }
  };
  auto steps = [&](int n) {
    for (int s = 0; s < n; ++s) {
      Steps(1);
      readAll(0);
    }
  };
  steps(20);
  // Has to come before expectSame, which reads both walls and so ends the waiting.
  EXPECT_TRUE(cubes[1][0]->poseDeferred()) << "an unread flier's pose waits in the backend";
  expectSame("after a flight");
  // The comparison above read every pose. One more step leaves wall 1 with unwritten poses again,
  // the state in which the move of its parent has to be tested.
  steps(1);  // the second wall's cubes unread again
  // Both walls move by the same amount, one with its cubes' poses written and the other with them
  // still waiting.
  for (SceneObject* wall : walls) wall->SetLocalPosition(wall->localPosition() + Vec3(0, 0, 7));
  steps(10);
  expectSame("after their walls moved");
  steps(1);
  // Setting a pose while a later one waits to be written: the waiting pose must not overwrite the
  // new one.
  cubes[0][1]->SetLocalPosition({1, 2, 3});
  cubes[1][1]->SetLocalPosition({1, 2, 3});
  for (int k = 0; k < 2; ++k) cubes[size_t(k)][2]->GetComponent<Rigidbody>()->SetVelocity({0, 5, 0});
  steps(10);
  expectSame("after a teleport and a new velocity");
  // Back to 10 steps of flight, then the world pose of an unread cube, as the renderer takes it.
  steps(10);
  // The world matrix is asked for without a read of the local pose before it, so this call alone
  // has to fetch the waiting pose.
  const Mat4 late = cubes[1][3]->localToWorld();
  const Mat4 early = cubes[0][3]->localToWorld();
  EXPECT_EQ(late, early);
}

// A flying cube written only when read is drawn between its last two steps, exactly as one
// written at every step (a cube with a child is kept out of the late writing).
TEST_F(PhysicsTest, FlyingCubeWrittenLateIsDrawnAsOneWrittenEveryStep) {
  for (int layer = 0; layer < PhysicsLayers::COUNT; ++layer) physics->layers().IgnoreLayerCollision(9, layer);
  SceneObject* wall = w.CreateObject("Wall");
  wall->SetLocalPosition({3, 1, 2});
  SceneObject* late = nullptr;
  SceneObject* everyStep = nullptr;
  // The same recipe for both cubes, in the same wall and at the same place, so their matrices can
  // be compared exactly.
  for (SceneObject** cube : {&late, &everyStep}) {
    *cube = Box("Cube", {0.4f, 0.2f, 0}, Vec3(0.2f), wall);
    (*cube)->SetLayer(9);
    auto* rb = Body(*cube);
    rb->AddForce({40, 300, -20});
    rb->AddTorque({1, 2, -2});
  }
  // The child is the only difference between the two cubes and keeps this one written at every
  // step.
  w.CreateObject("Sticker", everyStep);
  for (int frame = 0; frame < 40; ++frame) {
    // By frames and not by steps, because the drawn matrix lies between two steps and depends on
    // how far the frame has got.
    w.StepFrames(1);
    ASSERT_FALSE(everyStep->poseDeferred());
    EXPECT_EQ(late->DrawnLocalMatrix(), everyStep->DrawnLocalMatrix()) << "frame " << frame;
  }
  // Two cubes that had not moved would agree as well, so the flight itself is checked.
  EXPECT_GT(late->position().y, 2.0f) << "it flew";
}

// A standing wall cube (held in every axis, trigger only) needs no body in Bullet's world; its
// trigger still reports, and knocked loose it becomes a solid that falls and lands.
TEST_F(PhysicsTest, StandingCellKeepsOnlyItsTriggerInTheWorldUntilKnockedLoose) {
  Box("Floor", {0, -0.5f, 0}, {10, 1, 10});
  SceneObject* cell = Box("Cell", {0, 2, 0}, {0.5f, 0.5f, 0.5f}, nullptr, true);
  Rigidbody* rb = Body(cell);
  rb->SetConstraints(RigidbodyConstraints::FREEZE_ALL);
  rb->SetUseGravity(false);
  Steps(1);
  EXPECT_EQ(physics->collisionObjectCount(), 2) << "the floor and the cell's trigger";
  // The cell's body is still known to the backend; it is only kept out of Bullet's world, which is
  // why the two counts differ.
  EXPECT_EQ(physics->bodyCount(), 1);
  SceneObject* runner = Cube("Runner", {0, 2, -3}, 0.5f);
  runner->GetComponent<Rigidbody>()->SetUseGravity(false);
  runner->GetComponent<Rigidbody>()->SetVelocity({0, 0, 5});
  ContactLog* cellLog = Listen(cell);
  Steps(40);
  EXPECT_EQ(cellLog->TriggersWith("Runner"), 1);
  // Taken out before the cell turns solid, so that nothing but the floor can touch it.
  runner->SetActive(false);
  cell->GetComponent<BoxCollider>()->SetTrigger(false);
  rb->SetConstraints(RigidbodyConstraints::NONE);
  rb->SetUseGravity(true);
  Steps(100);
  EXPECT_NEAR(cell->position().y, 0.25f, 0.05f);
  EXPECT_EQ(cellLog->CollisionsWith("Floor"), 1);
}

// Triggers that stand still go straight to the broadphase's tree of resting objects: one that
// appears around a body, moving or come to rest, is still found at once, and so is one that a
// body reaches later.
TEST_F(PhysicsTest, AStandingTriggerThatAppearsAroundABodyIsFoundAtOnce) {
  // The floor's top is at y = 0. The resting cube falls a quarter unit onto it, while the moving
  // one hangs above it without gravity.
  Box("Floor", {0, -0.5f, 0}, {20, 1, 20});
  SceneObject* resting = Cube("Resting", {-4, 0.5f, 0}, 0.5f);
  SceneObject* moving = Cube("Moving", {4, 0.5f, -6}, 0.5f);
  moving->GetComponent<Rigidbody>()->SetUseGravity(false);
  Steps(200);  // the first body comes to rest on the floor and falls asleep
  ContactLog* restingLog = Listen(resting);
  ContactLog* movingLog = Listen(moving);
  // A trigger with a fully frozen body, like a standing wall cube. The test uses it beside plain
  // triggers without a body, as both kinds count as standing still.
  auto cell = [&](const char* name, Vec3 at) {
    SceneObject* c = Trigger(name, at, {1, 1, 1});
    Rigidbody* rb = Body(c);
    rb->SetConstraints(RigidbodyConstraints::FREEZE_ALL);
    rb->SetUseGravity(false);
    return c;
  };
  Trigger("Around resting", {-4, 0.5f, 0}, {1, 1, 1});
  cell("Around moving", moving->position());
  cell("Ahead of moving", {4, 0.5f, 2});
  Trigger("Gem ahead of moving", {4, 0.5f, 4}, {1, 1, 1});
  // Set only after the triggers exist, so the one around the cube is met from inside and not by
  // flying into it.
  moving->GetComponent<Rigidbody>()->SetVelocity({0, 0, 5});
  // Two steps cover 0.2 units from z = -6; the trigger at z = 2 begins at 1.5 and must not report
  // yet. The 150 steps that follow cover 15 units and pass both.
  Steps(2);
  EXPECT_EQ(restingLog->TriggersWith("Around resting"), 1);
  EXPECT_EQ(movingLog->TriggersWith("Around moving"), 1);
  EXPECT_EQ(movingLog->TriggersWith("Ahead of moving"), 0);
  Steps(150);
  EXPECT_EQ(movingLog->TriggersWith("Ahead of moving"), 1);
  EXPECT_EQ(movingLog->TriggersWith("Gem ahead of moving"), 1);
  EXPECT_EQ(restingLog->triggers.size(), 1u);
}

// Between steps only what changed is read again; every kind of change to a resting scene must
// still arrive: a new size, a new centre, a new layer, a moved parent.
TEST_F(PhysicsTest, ChangesToARestingSceneAllArrive) {
  SceneObject* floor = Box("Floor", {0, -0.5f, 0}, {4, 1, 4});
  SceneObject* zone = Trigger("Zone", {0, 5, 0}, {1, 1, 1});
  SceneObject* box = Cube("Box", {0, 0.5f, 0});
  ContactLog* log = Listen(box);
  Steps(150);
  ASSERT_TRUE(box->GetComponent<Rigidbody>()->IsSleeping());

  // The centre is relative to the object: 5 - 4.5 puts the zone at y = 0.5, around the sleeping
  // box, without the object itself moving.
  zone->GetComponent<BoxCollider>()->SetCenter({0, -4.5f, 0});  // now around the box
  Steps(2);
  EXPECT_EQ(log->TriggersWith("Zone"), 1) << "a moved centre";

  physics->layers().IgnoreLayerCollision(3, 0);
  floor->SetLayer(3);
  // Ten steps of free fall are about 0.2 units, enough to tell from a box still held at 0.5.
  Steps(10);
  EXPECT_LT(box->position().y, 0.45f) << "a new layer: the box falls through the floor";
  floor->SetLayer(0);
  // Setting the position keeps the velocity, so the speed gained in the fall has to be cleared
  // separately.
  box->GetComponent<Rigidbody>()->SetVelocity(Vec3(0.0f));
  box->GetComponent<Rigidbody>()->SetPosition({0, 0.5f, 0});
  Steps(100);
  EXPECT_NEAR(box->position().y, 0.5f, 0.05f) << "back on its layer, the floor holds it again";

  // The collider shrinks to a post 0.2 wide whose top stays at y = 0, so the box should hardly
  // move.
  floor->GetComponent<BoxCollider>()->SetSize({0.2f, 1, 0.2f});
  Steps(10);
  EXPECT_NEAR(box->position().y, 0.5f, 0.05f) << "a box still stands on a post under its centre";
  floor->GetComponent<BoxCollider>()->SetCenter({5, 0, 0});
  Steps(30);
  EXPECT_LT(box->position().y, 0.0f) << "the post moved away";

  SceneObject* holder = w.CreateObject("Holder");
  SceneObject* shelf = Box("Shelf", {0, -3.5f, 0}, {4, 1, 4}, holder);
  (void)shelf;
  // Only the parent moves, and the shelf's own values stay the same. Its top is then at x = 20, y
  // = -3, where the unit box rests at -2.5.
  holder->SetLocalPosition({20, 0, 0});
  box->GetComponent<Rigidbody>()->SetVelocity(Vec3(0.0f));
  box->GetComponent<Rigidbody>()->SetPosition({20, -2.0f, 0});
  Steps(60);
  EXPECT_NEAR(box->position().y, -2.5f, 0.05f) << "a collider placed by its parent's move";
}

// A second body on one object waits; when the first leaves, it takes the object's colliders.
TEST_F(PhysicsTest, SecondBodyOnAnObjectTakesOverWhenTheFirstLeaves) {
  SceneObject* box = Cube("Box", {0, 3, 0});
  Rigidbody* first = box->GetComponent<Rigidbody>();
  // Given another mass, and added while the first body is active, so it must wait and be reported.
  Rigidbody* second = Body(box, 2.0f);
  Steps(1);
  bool warned = false;
  for (const std::string& line : w.log().captured()) warned |= line.find("already has a body") != std::string::npos;
  EXPECT_TRUE(warned);
  EXPECT_EQ(box->GetComponent<BoxCollider>()->attachedRigidbody(), first);
  // The waiting body is not counted, so the count stays 1 before and after the change of hands.
  EXPECT_EQ(physics->bodyCount(), 1);
  // Disabling the first body is enough to make room; it need not be removed from the object.
  first->SetEnabled(false);
  Steps(1);
  EXPECT_EQ(box->GetComponent<BoxCollider>()->attachedRigidbody(), second);
  EXPECT_EQ(physics->bodyCount(), 1);
  float y = box->position().y;
  Steps(10);
  EXPECT_LT(box->position().y, y) << "and falls with it";
}

// The backend may go while the scene stays; the scene then joins a new one at its first step.
TEST_F(PhysicsTest, SceneOutlivesItsBackendAndJoinsTheNext) {
  Box("Floor", {0, -0.5f, 0}, {4, 1, 4});
  SceneObject* box = Cube("Box", {0, 2, 0});
  Steps(20);
  // The old backend goes here, and the fixture's pointer to it must not be used until it is set
  // again below.
  w.SetPhysics(nullptr);
  // The next four calls find no backend to tell. They must do no harm, and the pose and layer set
  // now have to hold when the scene joins the new one.
  box->SetLocalPosition({0, 1, 0});
  box->SetLayer(2);
  box->GetComponent<Rigidbody>()->AddForce({0, 1, 0});
  box->GetComponent<BoxCollider>()->SetSize(Vec3(1.0f));
  auto p = CreateBulletPhysics(w);
  physics = static_cast<BulletPhysics*>(p.get());
  w.SetPhysics(std::move(p));
  ContactLog* log = Listen(box);
  Steps(100);
  EXPECT_EQ(physics->bodyCount(), 1);
  // The old backend had its own record of touching pairs. The new one starts without any and
  // reports the landing as a first contact.
  EXPECT_EQ(log->CollisionsWith("Floor"), 1);
  EXPECT_NEAR(box->position().y, 0.5f, 0.05f);
}

// ---- triggers, layers and activation ---------------------------------------------------------

TEST_F(PhysicsTest, TriggerEnterFiresOnceForAStayAndAgainAfterLeaving) {
  SceneObject* gem = Trigger("Gem", {0, 0, 0}, {2, 2, 2});
  gem->tag = "Gem";
  // Starts inside the trigger: an overlap that exists from the first step counts as an entry.
  SceneObject* runner = Cube("Runner", {0, 0, 0});
  runner->GetComponent<Rigidbody>()->SetUseGravity(false);
  ContactLog* runnerLog = Listen(runner);
  ContactLog* gemLog = Listen(gem);
  Steps(20);
  ASSERT_EQ(runnerLog->triggers.size(), 1u);
  EXPECT_EQ(runnerLog->triggers[0].otherTag(), "Gem");
  EXPECT_EQ(gemLog->TriggersWith("Runner"), 1) << "both sides hear of it";
  EXPECT_EQ(runner->position(), Vec3(0.0f)) << "a trigger does not push";
  // Far outside the trigger. Leaving adds no entry to the lists, but it has to be noticed, or the
  // return would look like one long stay.
  runner->GetComponent<Rigidbody>()->SetPosition({0, 0, 10});
  Steps(3);
  EXPECT_EQ(runnerLog->triggers.size(), 1u);
  runner->GetComponent<Rigidbody>()->SetPosition({0, 0.5f, 0});
  Steps(3);
  EXPECT_EQ(runnerLog->triggers.size(), 2u) << "entering again after leaving";
  EXPECT_EQ(gemLog->triggers.size(), 2u);
  EXPECT_TRUE(runnerLog->collisions.empty());
}

TEST_F(PhysicsTest, StaticCollidersAndTwoTriggersNeverReportEachOther) {
  // The two zones, the slab and the carried trigger all overlap on purpose, so each pair that must
  // keep silent is really touching.
  SceneObject* a = Trigger("ZoneA", {0, 0, 0}, {2, 2, 2});
  SceneObject* b = Trigger("ZoneB", {0.5f, 0, 0}, {2, 2, 2});
  SceneObject* slab = Box("Slab", {0, 0, 0}, {3, 0.5f, 3});
  SceneObject* floatingTrigger = Box("Carried", {0, 0, 0}, {1, 1, 1}, nullptr, true);
  Body(floatingTrigger)->SetUseGravity(false);
  // A body whose own trigger sits inside its own solid box.
  SceneObject* self = Box("Self", {20, 0, 0}, {1, 1, 1});
  // The child trigger belongs to the same body as the solid box around it, and a body does not
  // report itself.
  Body(self)->SetUseGravity(false);
  Listen(Trigger("SelfSense", {0, 0, 0}, {2, 2, 2}, self));
  Listen(self);
  ContactLog* la = Listen(a);
  Listen(b);
  Listen(slab);
  Listen(floatingTrigger);
  Steps(5);
  // The carried trigger sits in the slab (a solid, reported) and in both zones (triggers, not).
  EXPECT_EQ(journal, (std::vector<std::string>{"Slab>Carried", "Carried>Slab"}));
  EXPECT_TRUE(la->triggers.empty());
}

TEST_F(PhysicsTest, LayerMatrixDecidesWhatCollides) {
  PhysicsLayers& layers = physics->layers();
  ASSERT_TRUE(layers.IgnoreLayerCollision(9, 8));
  EXPECT_TRUE(layers.GetIgnoreLayerCollision(8, 9)) << "the table is symmetric";
  // Layers run from 0 to 31; the refusal is given as a return value.
  EXPECT_FALSE(layers.IgnoreLayerCollision(9, 32));
  SceneObject* floor8 = Box("Floor8", {-5, -0.5f, 0}, {4, 1, 4});
  floor8->SetLayer(8);
  Box("Floor0", {5, -0.5f, 0}, {4, 1, 4});
  SceneObject* zone8 = Trigger("Zone8", {-5, 3, 0}, {4, 1, 4});
  zone8->SetLayer(8);
  SceneObject* debrisA = Cube("DebrisA", {-5, 5, 0});
  debrisA->SetLayer(9);
  SceneObject* debrisB = Cube("DebrisB", {5, 5, 0});
  debrisB->SetLayer(9);
  // Spans x from -3.65 to -3.15, which is still over the floor ending at -3 and clear of the
  // debris cube ending at -4.5.
  SceneObject* plain = Cube("Plain", {-3.4f, 5, 0}, 0.5f);
  ContactLog* logA = Listen(debrisA);
  ContactLog* logPlain = Listen(plain);
  Steps(100);
  EXPECT_LT(debrisA->position().y, -5.0f) << "layer 9 passes through layer 8";
  EXPECT_TRUE(logA->triggers.empty() && logA->collisions.empty());
  EXPECT_NEAR(debrisB->position().y, 0.5f, 0.02f);
  EXPECT_NEAR(plain->position().y, 0.25f, 0.02f) << "layer 0 still lands on layer 8";
  EXPECT_EQ(logPlain->TriggersWith("Zone8"), 1);

  // A layer change reaches the simulation at the next step.
  SceneObject* floor0 = w.roots()[1];
  floor0->SetLayer(8);
  Steps(60);
  EXPECT_LT(debrisB->position().y, -1.0f) << "the sleeping body wakes and falls through";
  // False as the third argument lifts the rule again. The cube made after it falls through the
  // zone and must be held by the same floor that let the first debris pass.
  layers.IgnoreLayerCollision(9, 8, false);
  SceneObject* late = Cube("Late", {-5, 3, 0});
  late->SetLayer(9);
  Steps(100);
  EXPECT_NEAR(late->position().y, 0.5f, 0.02f) << "the table can be changed back";
}

TEST_F(PhysicsTest, DeactivatedObjectsLeaveTheSimulationAndCanEnterAgain) {
  SceneObject* floor = Box("Floor", {0, -0.5f, 0}, {4, 1, 4});
  SceneObject* zone = Trigger("Zone", {0, 0.5f, 0}, {4, 1, 4});
  SceneObject* box = Cube("Box", {0, 0.5f, 0});
  ContactLog* log = Listen(box);
  Steps(150);
  ASSERT_EQ(log->TriggersWith("Zone"), 1);
  ASSERT_EQ(log->CollisionsWith("Floor"), 1);
  ASSERT_TRUE(box->GetComponent<Rigidbody>()->IsSleeping());
  int objects = physics->collisionObjectCount();
  zone->SetActive(false);
  // No step lies between switching the zone off and this count.
  EXPECT_EQ(physics->collisionObjectCount(), objects - 1) << "removed at once";
  Steps(150);
  EXPECT_EQ(physics->touchingPairCount(), 1) << "only the floor contact is left";
  ASSERT_TRUE(box->GetComponent<Rigidbody>()->IsSleeping());
  // The pair has to be forgotten while the zone was off, and the sleeping box must be tested
  // against it again; if either failed, the count would stay at 1.
  zone->SetActive(true);
  Steps(2);
  EXPECT_EQ(log->TriggersWith("Zone"), 2) << "a re-activated trigger reports again, even to a sleeping body";

  // An inactive body stays where it is; back, it goes on.
  box->SetActive(false);
  // The floor goes while the box is inactive, so the box has to find out on its return that
  // nothing holds it.
  floor->SetActive(false);
  Steps(20);
  EXPECT_NEAR(box->position().y, 0.5f, 0.02f);
  EXPECT_EQ(physics->bodyCount(), 0);
  box->SetActive(true);
  Steps(20);
  EXPECT_LT(box->position().y, 0.0f) << "the floor is gone";
}

TEST_F(PhysicsTest, RemovingTheFloorUnderASleepingBodyWakesIt) {
  SceneObject* floor = Box("Floor", {0, -0.5f, 0}, {4, 1, 4});
  SceneObject* box = Cube("Box", {0, 0.5f, 0});
  Steps(150);
  ASSERT_TRUE(box->GetComponent<Rigidbody>()->IsSleeping());
  // Only the component is disabled and the object stays active, so it is the collider's own
  // removal that has to wake the box.
  floor->GetComponent<BoxCollider>()->SetEnabled(false);
  Steps(30);
  EXPECT_LT(box->position().y, -0.5f);
}

TEST_F(PhysicsTest, NewContactsAreReportedInJoinOrderToBothSides) {
  SceneObject* runner = Cube("Runner", {0, 0, 0});
  runner->GetComponent<Rigidbody>()->SetUseGravity(false);
  Listen(runner);
  // The names are out of alphabetical order, so sorting by name could not pass for joining order.
  for (const char* name : {"C", "A", "B"}) Listen(Trigger(name, {0, 0, 0}, {2, 2, 2}));
  Steps(1);
  EXPECT_EQ(journal, (std::vector<std::string>{"Runner>C", "C>Runner", "Runner>A", "A>Runner", "Runner>B", "B>Runner"}));
}

TEST_F(PhysicsTest, CallbackThatSwitchesAnObjectOffStopsItsLaterContacts) {
  // Switches its victim off from inside a callback, while the contacts of the same step are still
  // being handed out.
  struct Switcher : Component {
    SceneObject* victim;
    std::vector<std::string>* journal;
    Switcher(SceneObject* v, std::vector<std::string>* j) : victim(v), journal(j) {}
    void OnTriggerEnter(const Contact& c) override {
      journal->push_back(object()->name + ">" + c.otherObject->name);
      victim->SetActive(false);
    }
  };
  SceneObject* runner = Cube("Runner", {0, 0, 0});
  runner->GetComponent<Rigidbody>()->SetUseGravity(false);
  SceneObject* first = Trigger("First", {0, 0, 0}, {2, 2, 2});
  SceneObject* second = Trigger("Second", {0, 0, 0}, {2, 2, 2});
  // The second trigger listens too, to show that neither side of the dropped contact is told.
  Listen(second);
  // The runner is its own victim. It touches both triggers in the one step, and after the first
  // callback it is inactive, so the second contact must not be delivered.
  runner->AddComponent<Switcher>(runner, &journal);
  Steps(1);
  EXPECT_EQ(journal, (std::vector<std::string>{"Runner>First"}));
  EXPECT_EQ(physics->bodyCount(), 0);
  (void)first;
}

TEST_F(PhysicsTest, SceneBuiltBeforeThePhysicsJoinsAtTheFirstStep) {
  // A world of its own, because the fixture's already has a backend when the test begins.
  World late;
  late.log().SetStderr(false);
  SceneObject* floor = late.CreateObject("Floor");
  floor->SetLocalPosition({0, -0.5f, 0});
  floor->AddComponent<BoxCollider>()->SetSize({4, 1, 4});
  SceneObject* box = late.CreateObject("Box");
  box->SetLocalPosition({0, 2, 0});
  // Left at its default size, a unit cube, as the resting height of 0.5 confirms.
  box->AddComponent<BoxCollider>();
  box->AddComponent<Rigidbody>();
  late.SetPhysics(CreateBulletPhysics(late));
  late.StepSeconds(2.0f);
  EXPECT_NEAR(box->position().y, 0.5f, 0.02f);
}

// ---- bad input and determinism ---------------------------------------------------------------

TEST_F(PhysicsTest, BadSettingsAreRefusedWithAnErrorNamingTheObject) {
  SceneObject* o = Cube("Crate", {0, 0, 0});
  auto* rb = o->GetComponent<Rigidbody>();
  auto* col = o->GetComponent<BoxCollider>();
  // Five values that must be refused, each with one log line and the old setting kept. NAN needs a
  // check of its own, since it compares false with everything and would slip through a plain "not
  // above zero" test.
  rb->SetMass(0.0f);
  rb->SetMass(NAN);
  rb->SetDrag(-1.0f);
  col->SetSize({NAN, 1, 1});
  rb->AddForce({INFINITY, 0, 0});
  EXPECT_EQ(rb->mass(), 1.0f);
  EXPECT_EQ(rb->drag(), 0.0f);
  EXPECT_EQ(col->size(), Vec3(1.0f));
  EXPECT_EQ(w.log().captured().size(), 5u);
  for (const std::string& line : w.log().captured()) EXPECT_NE(line.find("'Crate'"), std::string::npos) << line;
  col->SetSize({-2, 1, 1});
  EXPECT_EQ(col->size(), Vec3(2, 1, 1)) << "a negative side is taken by its size";
  // A step after all the refusals shows that none of the values reached the simulation, where a
  // single NAN would spread to the pose.
  Steps(1);
  EXPECT_TRUE(std::isfinite(o->position().x));
}

TEST_F(PhysicsTest, LayerOutsideTheTableCollidesWithNothingAndIsReported) {
  Box("Floor", {0, -0.5f, 0}, {4, 1, 4});
  SceneObject* box = Cube("Lost", {0, 1, 0});
  // Beyond the table's 32 layers. The object must fall through the floor without the table being
  // read out of range.
  box->SetLayer(40);
  Steps(60);
  EXPECT_LT(box->position().y, -2.0f);
  EXPECT_TRUE(w.log().Contains("layer 40 of 'Lost'"));
}

TEST_F(PhysicsTest, SameInputsGiveTheSameRunEveryTime) {
  // Builds everything anew, the world with its seed included, so nothing can carry over from the
  // first run to the second.
  auto run = [](std::vector<Vec3>& positions, std::vector<std::string>& contacts) {
    World world(7);
    world.log().SetStderr(false);
    world.SetPhysics(CreateBulletPhysics(world));
    SceneObject* floor = world.CreateObject("Floor");
    floor->SetLocalPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({6, 1, 6});
    std::vector<SceneObject*> cubes;
    for (int i = 0; i < 40; ++i) {
      SceneObject* c = world.CreateObject("Cube" + std::to_string(i));
      // Values in braces are evaluated from left to right, so the random numbers are drawn in a
      // fixed order. In a plain function call the order would be up to the compiler.
      c->SetLocalPosition({world.random().Range(-1.5f, 1.5f), 1.0f + 0.6f * float(i), world.random().Range(-1.5f, 1.5f)});
      c->SetLocalEulerAngles({world.random().Range(0.0f, 90.0f), world.random().Range(0.0f, 90.0f), 0});
      c->AddComponent<BoxCollider>()->SetSize(Vec3(0.5f));
      c->AddComponent<Rigidbody>();
      c->AddComponent<ContactLog>(&contacts);
      cubes.push_back(c);
    }
    world.StepSeconds(4.0f);
    for (SceneObject* c : cubes) positions.push_back(c->position());
  };
  std::vector<Vec3> p1, p2;
  std::vector<std::string> c1, c2;
  run(p1, c1);
  run(p2, c2);
  // Compared for equality without a tolerance: the smallest difference between the runs counts as
  // a failure.
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(c1, c2);
  // Two empty lists would be equal as well; more than one contact per cube shows that the scene
  // was a busy one.
  EXPECT_GT(c1.size(), 40u);
}

}  // namespace

// Four fliers stepped at once from the arrays give the very bits of four stepped one at a time:
// with and without drag, a spin past a quarter turn per step, a body coming to rest, a pose at
// the far end of the track. Each case runs 200 steps, so that any difference would grow.
TEST(FlightMath, FourAtOnceStepAsOneAtATimeToTheLastBit) {
  struct Flier {
    Vec3 position, velocity, spin, gravity;
    Quat rotation;
    float drag, angularDrag, rest;
  };
  // Five cases, so the second group of four is only partly filled. The fourth starts with 1.9 of
  // the 2.0 passed below as the limit, so it comes to rest early; the third turns by more than
  // seven radians in a step.
  const Flier cases[] = {
      {{0.3f, 2.0f, 10.0f}, {2.2f, 4.0f, -0.8f}, {8.0f, -3.0f, 5.0f}, {0, -9.81f, 0}, EulerToQuat({0, 30, 0}), 0, 0, 0},
      {{-1.0f, 1.5f, 40.0f}, {-3.0f, 6.0f, 1.0f}, {0.1f, 0.2f, -0.3f}, {0, -9.81f, 0}, QuatIdentity(), 0.3f, 0.05f, 0},
      {{0.0f, 0.5f, 5.0f}, {1.0f, 0.0f, 0.0f}, {300.0f, -200.0f, 120.0f}, {0, -9.81f, 0}, EulerToQuat({10, 0, 70}), 0, 0.2f, 0},
      {{2.0f, 0.5f, 7.0f}, {0.01f, 0.0f, 0.0f}, {0.01f, 0.0f, 0.0f}, {0, 0, 0}, EulerToQuat({0, 0, 5}), 0.5f, 0.5f, 1.9f},
      {{0.0f, 3.0f, 1800.0f}, {0.0f, 9.0f, 40.0f}, {-16.0f, 2.0f, 9.0f}, {0, -9.81f, 0}, EulerToQuat({45, 45, 45}), 0.1f, 0, 0},
  };
  constexpr size_t N = sizeof(cases) / sizeof(cases[0]);
  // Rounded up to whole groups of four: (5 + 3) / 4 * 4 = 8. The three spare places stay zero at
  // the start and are not compared.
  constexpr size_t PLACES = (N + 3) / 4 * 4;
  // One array for each quantity, not one record for each flier, so that four neighbours can be
  // loaded together.
  std::vector<std::vector<float>> fields(flight::FIELDS, std::vector<float>(PLACES, 0.0f));
  for (size_t i = 0; i < N; ++i) {
    const Flier& c = cases[i];
    // The order has to follow the indices of the flight header (PX, PY and so on), because the
    // values are stored by position and read back by name.
    const float v[flight::FIELDS] = {c.position.x, c.position.y, c.position.z, c.rotation.x, c.rotation.y,
                                     c.rotation.z, c.rotation.w, c.velocity.x, c.velocity.y, c.velocity.z,
                                     c.spin.x, c.spin.y, c.spin.z, c.gravity.x, c.gravity.y, c.gravity.z,
                                     c.drag, c.angularDrag, c.rest};
    for (int f = 0; f < flight::FIELDS; ++f) fields[size_t(f)][i] = v[f];
  }
  // The pointers go into the vectors above, which must not be resized while these are in use.
  float* data[flight::FIELDS];
  for (int f = 0; f < flight::FIELDS; ++f) data[f] = fields[size_t(f)].data();
  std::vector<Flier> one(std::begin(cases), std::end(cases));
  std::vector<bool> rested(N, false);
  // One byte for each group of four; bit k belongs to the k-th flier of the group.
  std::vector<uint8_t> restBits(PLACES / 4);
  for (int step = 0; step < 200; ++step) {
    // As the backend steps them: the processor's best form (on a PC with AVX, its own).
    flight::StepAll(data, N, DT, 2.0f, restBits.data());
    for (size_t i = 0; i < PLACES; i += 4) {
      const unsigned rests = restBits[i / 4];
      // The second condition leaves out the spare places of the last group.
      for (size_t k = 0; k < 4 && i + k < N; ++k) {
        Flier& f = one[i + k];
        // Drag comes before the step, and the batched form has to give the result of this very
        // order.
        flight::Drag(f.velocity, f.spin, f.drag, f.angularDrag, DT);
        const bool alone = flight::Step(f.velocity, f.spin, f.rest, f.position, f.rotation, f.gravity, DT, 2.0f);
        // The shift binds before the mask, so this picks out bit k.
        ASSERT_EQ(alone, (rests >> k & 1u) != 0) << "flier " << i + k << ", step " << step;
        rested[i + k] = rested[i + k] || alone;
      }
    }
    for (size_t i = 0; i < N; ++i) {
      const Flier& f = one[i];
      const Vec3 p(fields[flight::PX][i], fields[flight::PY][i], fields[flight::PZ][i]);
      // The constructor takes w first, whereas the arrays keep it after x, y and z.
      const Quat q(fields[flight::QW][i], fields[flight::QX][i], fields[flight::QY][i], fields[flight::QZ][i]);
      const Vec3 v(fields[flight::VX][i], fields[flight::VY][i], fields[flight::VZ][i]);
      const Vec3 w(fields[flight::WX][i], fields[flight::WY][i], fields[flight::WZ][i]);
      // Bytes are compared rather than values, since == would take 0.0 and -0.0 for the same.
      // Checking at every step names the first one that differs.
      ASSERT_EQ(std::memcmp(&p, &f.position, sizeof p), 0) << "flier " << i << ", step " << step;
      ASSERT_EQ(std::memcmp(&q, &f.rotation, sizeof q), 0) << "flier " << i << ", step " << step;
      ASSERT_EQ(std::memcmp(&v, &f.velocity, sizeof v), 0) << "flier " << i << ", step " << step;
      ASSERT_EQ(std::memcmp(&w, &f.spin, sizeof w), 0) << "flier " << i << ", step " << step;
      ASSERT_EQ(fields[flight::REST][i], f.rest) << "flier " << i << ", step " << step;
    }
  }
  // Makes sure that the resting branch really ran; without it the comparison above would have
  // covered moving bodies only.
  EXPECT_TRUE(rested[3]) << "the slow one came to rest";
  EXPECT_FALSE(rested[0]) << "a falling one never does";
}
