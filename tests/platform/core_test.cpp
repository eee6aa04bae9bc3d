/*
 * Exercises the scene world without a window: the order of component lifecycle calls, the mix of
 * fixed steps and frames, object lookup, templates, transforms, random numbers and colours. Test
 * components record or count the calls they get, and the tests step the World and compare.
 * Lifecycle calls go into a journal held outside the world, because tearing the world down still
 * writes to it. Frames last 1/60 s and physics steps 0.02 s, and most expected counts follow from
 * these two numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/World.h"

namespace {

// Records its lifecycle calls into a shared journal.
struct Probe : Component {
  // Not owned, and written to until the component is destroyed, so it must be declared before the
  // World.
  std::vector<std::string>* journal;
  std::string id;
  Probe(std::vector<std::string>* j, std::string i) : journal(j), id(std::move(i)) {}
  void Awake() override { journal->push_back(id + ".Awake"); }
  void OnEnable() override { journal->push_back(id + ".OnEnable"); }
  void Start() override { journal->push_back(id + ".Start"); }
  // Counted and not journalled, so the journal's last entry stays a lifecycle call however many
  // frames run.
  void FixedUpdate() override { ++fixedCount; }
  void Update() override { ++updateCount; }
  void OnDisable() override { journal->push_back(id + ".OnDisable"); }
  void OnDestroy() override { journal->push_back(id + ".OnDestroy"); }
  int fixedCount = 0;
  int updateCount = 0;
};

TEST(SceneLoop, LifecycleOrderAndDeferredAwakeInLoadScope) {
  std::vector<std::string> j;  // outlives the world, whose teardown still reports
  World w;
  Probe* a;
  {
    // Holds Awake back until the closing brace, so objects can be put together completely before
    // their components react.
    World::LoadScope scope(w);
    a = w.CreateObject("a")->AddComponent<Probe>(&j, "a");
    EXPECT_TRUE(j.empty()) << "Awake waits for the load scope to close";
  }
  // Start is not part of this: it comes with the first frame, before that frame's Update.
  EXPECT_EQ(j, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  w.StepFrames(1);
  EXPECT_EQ(j.back(), "a.Start");
  EXPECT_EQ(a->updateCount, 1);
  a->object()->SetActive(false);
  EXPECT_EQ(j.back(), "a.OnDisable");
  w.StepFrames(3);
  EXPECT_EQ(a->updateCount, 1) << "inactive objects do not update";
  a->object()->SetActive(true);
  EXPECT_EQ(j.back(), "a.OnEnable");
  w.Destroy(a->object());
  EXPECT_EQ(j.back(), "a.OnEnable") << "destroy is deferred to the end of the frame";
  w.StepFrames(1);
  // Destroying an active object disables it first, so OnDisable comes right before OnDestroy.
  EXPECT_EQ(j[j.size() - 2], "a.OnDisable");
  EXPECT_EQ(j.back(), "a.OnDestroy");
  EXPECT_EQ(w.objectCount(), 0u);
}

TEST(SceneLoop, InactiveParentDelaysAwakeUntilActivated) {
  std::vector<std::string> j;  // outlives the world, whose teardown still reports
  World w;
  SceneObject* parent = w.CreateObject("p");
  parent->SetActive(false);
  SceneObject* child = w.CreateObject("c", parent);
  child->AddComponent<Probe>(&j, "c");
  // The child itself was never switched off; an inactive parent is enough to make it inactive and
  // to hold back Awake.
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(j.empty());
  parent->SetActive(true);
  EXPECT_EQ(j, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
}

TEST(SceneLoop, FixedStepsOfTwoHundredthsInsideSixtiethFrames) {
  std::vector<std::string> j;  // outlives the world, whose teardown still reports
  World w;
  Probe* p = w.CreateObject("p")->AddComponent<Probe>(&j, "p");
  w.StepFrames(60);
  // 60 frames are one second, and 1 / 0.02 gives 50 steps.
  EXPECT_EQ(p->fixedCount, 50);
  EXPECT_EQ(p->updateCount, 60);
  EXPECT_NEAR(w.time().time, 1.0, 1e-6);
  w.time().timeScale = 0.5f;
  w.StepFrames(60);
  // The second run of 60 frames covers 0.5 s of scaled time, which adds 25 steps to the 50. Real
  // time ignores the scale and reaches 2 s.
  EXPECT_EQ(p->fixedCount, 75) << "half time scale, half the physics steps";
  EXPECT_NEAR(w.time().time, 1.5, 1e-6);
  EXPECT_NEAR(w.time().realtimeSinceStartup, 2.0, 1e-6);
}

// Counts its frame callbacks; it names the ones it wants.
struct Named : Component {
  // A set of bits, one for each frame callback; zero asks for none of them.
  uint8_t wanted;
  int fixed = 0, update = 0, late = 0;
  explicit Named(uint8_t w) : wanted(w) {}
  uint8_t FrameCallbacks() const override { return wanted; }
  void FixedUpdate() override { ++fixed; }
  void Update() override { ++update; }
  void LateUpdate() override { ++late; }
};

TEST(SceneLoop, OnlyTheFrameCallbacksAComponentNamesAreCalled) {
  World w;
  struct Case {
    uint8_t wanted;
    int fixed, update, late;
  };
  // One second of frames: a callback that is named runs 50 times for fixed steps or 60 times for
  // the per-frame ones, and one that is not named stays at 0.
  const Case cases[] = {{Component::EVERY_FRAME_CALLBACK, 50, 60, 60},
                        {Component::UPDATE, 0, 60, 0},
                        {Component::FIXED_UPDATE | Component::LATE_UPDATE, 50, 0, 60},
                        {0, 0, 0, 0}};
  std::vector<Named*> named;
  for (const Case& c : cases) named.push_back(w.CreateObject("n")->AddComponent<Named>(c.wanted));
  w.StepFrames(60);
  for (size_t i = 0; i < named.size(); ++i) {
    EXPECT_EQ(named[i]->fixed, cases[i].fixed) << int(cases[i].wanted);
    EXPECT_EQ(named[i]->update, cases[i].update) << int(cases[i].wanted);
    EXPECT_EQ(named[i]->late, cases[i].late) << int(cases[i].wanted);
  }
  // A disabled one is skipped whatever it names, and called again once enabled.
  named[1]->SetEnabled(false);
  w.StepFrames(6);
  EXPECT_EQ(named[1]->update, 60);
  named[1]->SetEnabled(true);
  w.StepFrames(6);
  // Six more than before. The frames missed while disabled are not made up.
  EXPECT_EQ(named[1]->update, 66);
}

TEST(SceneLoop, ImmediateDestroyAndFind) {
  World w;
  SceneObject* root = w.CreateObject("root");
  SceneObject* body = w.CreateObject("Body", root);
  SceneObject* eyes = w.CreateObject("Eyes", body);
  // Find walks a path of names from this object, while FindDeep looks for a single name further
  // down.
  EXPECT_EQ(root->Find("Body/Eyes"), eyes);
  EXPECT_EQ(root->FindDeep("Eyes"), eyes);
  EXPECT_EQ(w.Find("Eyes"), eyes);
  body->SetActive(false);
  EXPECT_EQ(w.Find("Eyes"), nullptr) << "world lookup sees active objects only";
  EXPECT_EQ(root->Find("Body/Eyes"), eyes) << "path lookup sees inactive ones too";
  w.DestroyImmediate(body);
  // Takes effect inside the call, without waiting for the end of a frame. Eyes goes with its
  // parent, so only the root is left.
  EXPECT_EQ(root->childCount(), 0);
  EXPECT_EQ(w.objectCount(), 1u);
}

TEST(SceneLoop, TemplatesBuildInstancesWithWiredFieldsBeforeAwake) {
  World w;
  struct Wired : Component {
    int value = 0;
    // Tells the outcomes apart: -1 means Awake never ran, 0 that it ran before the field was set,
    // 7 that it waited for the template to finish.
    int seenInAwake = -1;
    void Awake() override { seenInAwake = value; }
  };
  // The value is written after AddComponent, so this works only because Instantiate holds back
  // Awake until the function returns.
  w.RegisterTemplate("thing", [](World& world) {
    SceneObject* o = world.CreateObject("thing");
    o->AddComponent<Wired>()->value = 7;
    return o;
  });
  SceneObject* parent = w.CreateObject("parent");
  SceneObject* inst = w.Instantiate("thing", parent);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->parent(), parent);
  EXPECT_EQ(inst->GetComponent<Wired>()->seenInAwake, 7);
  // Counts the instances built from templates; the parent made with CreateObject is not among
  // them.
  EXPECT_EQ(w.instantiateCount(), 1u);
  w.log().SetStderr(false);
  w.log().SetCapture(true);
  EXPECT_EQ(w.Instantiate("nothing"), nullptr);
  EXPECT_TRUE(w.log().Contains("no template named nothing"));
}

TEST(Transform, WorldPoseThroughParentsAndReparenting) {
  World w;
  SceneObject* p = w.CreateObject("p");
  p->SetLocalPosition({10, 0, 0});
  p->SetLocalEulerAngles({0, 90, 0});
  p->SetLocalScale({2, 2, 2});
  SceneObject* c = w.CreateObject("c", p);
  c->SetLocalPosition({0, 0, 1});
  Vec3 wp = c->position();
  EXPECT_NEAR(wp.x, 12, 1e-5);  // yaw 90 turns +z towards +x, scaled by 2
  EXPECT_NEAR(wp.z, 0, 1e-5);
  EXPECT_NEAR(c->lossyScale().x, 2, 1e-6);
  // Keeps the world pose, so the former parent's scale of 2 and yaw of 90 degrees move into the
  // local values.
  c->SetParent(nullptr, true);
  EXPECT_NEAR(c->position().x, 12, 1e-4);
  EXPECT_NEAR(c->localScale().y, 2, 1e-4);
  EXPECT_NEAR(c->eulerAngles().y, 90, 1e-3);
  // Keeps the local numbers instead, so the object jumps in the world: local x = 12 under this
  // parent lands near (10, 0, -24).
  c->SetParent(p, false);
  EXPECT_NEAR(c->localPosition().x, 12, 1e-4) << "local pose kept when the world pose does not stay";
}

// The world matrix is kept between reads; every kind of change above an object must reach it.
TEST(Transform, AWorldMatrixReadBeforeAChangeUpTheChainFollowsIt) {
  World w;
  SceneObject* top = w.CreateObject("top");
  SceneObject* mid = w.CreateObject("mid", top);
  SceneObject* leaf = w.CreateObject("leaf", mid);
  SceneObject* other = w.CreateObject("other");
  other->SetLocalPosition({0, 100, 0});
  leaf->SetLocalPosition({0, 0, 1});
  // The product worked out afresh along the chain, as it stands now.
  auto fresh = [](const SceneObject* o) {
    // Starts at the leaf and puts each ancestor's matrix on the left, so the leaf's own change
    // applies first and the root's last.
    Mat4 m(1.0f);
    for (; o; o = o->parent())
      m = glm::translate(Mat4(1.0f), o->localPosition()) * glm::mat4_cast(o->localRotation()) *
          glm::scale(Mat4(1.0f), o->localScale()) * m;
    return Vec3(m[3]);
  };
  // The order matters: each change builds on those before it. The other parent sits 100 units up,
  // so a matrix kept from the old parent would be far off.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"top moves", [&] { top->SetLocalPosition({5, 0, 0}); }},
      {"top turns", [&] { top->SetLocalEulerAngles({0, 90, 0}); }},
      {"mid grows", [&] { mid->SetLocalScale({3, 3, 3}); }},
      {"top placed in world space", [&] { top->SetPosition({-2, 1, 0}); }},
      {"mid moves to another parent", [&] { mid->SetParent(other, false); }},
      {"mid moves back keeping its world pose", [&] { mid->SetParent(top, true); }},
      {"leaf moves", [&] { leaf->SetLocalPosition({1, 2, 3}); }},
  };
  for (const auto& [what, change] : changes) {
    (void)leaf->localToWorld();  // read, so a kept matrix exists
    change();
    const Vec3 got(leaf->localToWorld()[3]);
    const Vec3 want = fresh(leaf);
    EXPECT_NEAR(glm::length(got - want), 0.0f, 1e-4f) << what;
    EXPECT_NEAR(glm::length(leaf->position() - want), 0.0f, 1e-4f) << what;
  }
}

// Moves its object along +x by one unit every physics step; a step may also pull a pooled
// object out and place it, or jump its object far ahead.
struct Stepper : Component {
  // Set by the test for a single use; the next step places it and clears the pointer.
  SceneObject* pooled = nullptr;
  bool jump = false;
  void FixedUpdate() override {
    object()->SetLocalPosition(object()->localPosition() + Vec3(jump ? 50.0f : 1.0f, 0, 0));
    // The count already includes the running step, so the first one turns the object to 10
    // degrees.
    object()->SetLocalRotation(EulerToQuat({0, float(time().fixedStepCount) * 10.0f, 0}));
    if (pooled) {
      // Activated first and placed second, which leaves the old position in force for a moment;
      // drawing must not start from it.
      pooled->SetActive(true);
      pooled->SetLocalPosition({0, 0, 30});
      pooled = nullptr;
    }
  }
};

TEST(Transform, DrawnPoseLiesBetweenTheLastTwoStepsAndNeverAcrossAJump) {
  World w;
  SceneObject* parent = w.CreateObject("parent");
  parent->SetLocalPosition({0, 5, 0});
  SceneObject* mover = w.CreateObject("mover", parent);
  auto* stepper = mover->AddComponent<Stepper>();
  SceneObject* child = w.CreateObject("child", mover);
  child->SetLocalPosition({0, 0, 1});
  SceneObject* pooled = w.CreateObject("pooled");
  pooled->SetLocalPosition({0, 0, -30});
  pooled->SetActive(false);
  auto drawn = [](SceneObject* o) { return Vec3(o->DrawnLocalToWorld()[3]); };
  w.Tick(0.025f);  // one step, a quarter step beyond it
  ASSERT_EQ(w.time().fixedStepCount, 1u);
  // 0.025 s hold one step of 0.02 s, and the 0.005 s left over are a quarter of the next.
  EXPECT_NEAR(w.renderAlpha(), 0.25f, 1e-5f);
  EXPECT_NEAR(drawn(mover).x, 0.25f, 1e-5f);
  EXPECT_NEAR(drawn(mover).y, 5.0f, 1e-5f) << "under its parent";
  Vec3 p;
  Quat q;
  mover->DrawnLocalPose(p, q);
  EXPECT_NEAR(QuatToEuler(q).y, 2.5f, 1e-3f) << "turned a quarter of the step's 10 degrees";
  EXPECT_NEAR(drawn(child).x, 0.25f + std::sin(2.5f * kDegToRad), 1e-5f) << "children ride along, turned";
  w.Tick(0.01f);  // no step: the frame runs on towards the last step's pose
  // The leftover grows to 0.015 s, three quarters of a step, so x goes from 0.25 to 0.75 between 0
  // and 1.
  EXPECT_NEAR(drawn(mover).x, 0.75f, 1e-5f);
  EXPECT_NEAR(mover->position().x, 1.0f, 1e-5f) << "the simulation is not touched";
  // Set between steps: drawn where it is put.
  mover->SetLocalPosition({3, 0, 0});
  EXPECT_NEAR(drawn(mover).x, 3.0f, 1e-5f);
  // Taken out inside a step and placed: drawn where it is put, not on the way from its old place.
  stepper->pooled = pooled;
  w.Tick(0.01f);
  // Blending from the old place at -30 would give -15 at a quarter of the way.
  EXPECT_NEAR(drawn(pooled).z, 30.0f, 1e-5f);
  // This step carried it from 3 to 4, and a quarter of that is 3.25.
  EXPECT_NEAR(drawn(mover).x, 3.25f, 1e-5f) << "moves on from where it was put";
  // A step that carries an object further than any run can is a jump.
  stepper->jump = true;
  w.Tick(0.02f);
  // The step goes from 4 to 54. A blend would show 16.5, so the drawn position has to be the new
  // one outright.
  EXPECT_NEAR(drawn(mover).x, mover->position().x, 1e-5f);
}

TEST(Transform, EulerRoundTripAndConventions) {
  const Vec3 cases[] = {{0, 0, 0}, {15, 0, 0}, {0, 270, 0}, {10, 45, 30}, {350, 200, 5}};
  for (const Vec3& e : cases) {
    Vec3 back = QuatToEuler(EulerToQuat(e));
    Quat a = EulerToQuat(e), b = EulerToQuat(back);
    // Compares rotations and not angles, because different angles can describe the same turn. A
    // quaternion and its negative are also the same rotation, hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5) << e.x << "," << e.y << "," << e.z;
  }
  Vec3 lookDown = EulerToQuat({15, 0, 0}) * Vec3(0, 0, 1);
  EXPECT_LT(lookDown.y, 0) << "pitch +15 looks down";
  Vec3 yawRight = EulerToQuat({0, 90, 0}) * Vec3(0, 0, 1);
  EXPECT_NEAR(yawRight.x, 1, 1e-5);
}

TEST(RandomNumbers, RangesAndReproducibility) {
  Random a(42), b(42);
  bool sawZero = false, sawTop = false;
  for (int i = 0; i < 20000; ++i) {
    float v = a.Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    // Both generators have the same seed, so the values must match exactly, not just nearly.
    ASSERT_EQ(v, b.Value());
    int r = a.Range(0, 3);
    // Drawn and thrown away, so that the second generator stays in step with the first.
    b.Range(0, 3);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 3) << "upper bound excluded";
    sawZero |= r == 0;
    sawTop |= r == 2;
  }
  EXPECT_TRUE(sawZero && sawTop);
  // An empty range gives its lower bound. The next range, from -3 up to but not including -2,
  // holds a single value.
  EXPECT_EQ(a.Range(5, 5), 5);
  EXPECT_EQ(a.Range(-3, -2), -3);
}

TEST(Colours, EqualityToleranceAndHex) {
  // Equality has a tolerance somewhere between a millionth, which still matches, and a
  // ten-thousandth, which does not.
  EXPECT_EQ(Color(0.5f, 0.5f, 0.5f), Color(0.5f + 1e-6f, 0.5f, 0.5f));
  EXPECT_NE(Color(0.5f, 0.5f, 0.5f), Color(0.5f + 1e-4f, 0.5f, 0.5f));
  Color c;
  ASSERT_TRUE(ParseHexColor("#FF800040", c));
  // Two hex digits for each of red, green, blue and alpha: 80 is 128 of 255 and 40 is 64 of 255.
  EXPECT_EQ(c, Color(1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f));
  // Refused in turn: no leading sign, too few digits, and letters that are not hex digits.
  EXPECT_FALSE(ParseHexColor("FF8000", c));
  EXPECT_FALSE(ParseHexColor("#FF80", c));
  EXPECT_FALSE(ParseHexColor("#GG8000", c));
}

}  // namespace
