/*
 * Checks the easing curves as plain functions of time, then runs a tween service inside a headless
 * World and compares the objects it moves with the expected values. A service test creates tweens,
 * steps the world a counted number of frames, and reads back scales, positions, colours or
 * callback counters. Nothing moves inside the creating call; values change only as frames are
 * stepped, so the frame arithmetic is the heart of most tests. The service must be started before
 * it accepts a tween. Callbacks capture test locals by reference, so those locals have to outlive
 * the tweens that use them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/World.h"
#include "platform/services/Easing.h"
#include "platform/services/TweenService.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace {

// 0.5 s is 30 headless frames; a tween made between frames counts from the next one.
constexpr float HALF = 0.5f;
// Tied to HALF at 60 frames a second: change one and the other must follow. The literal 0.25 s
// durations below are 15 frames by the same rule.
constexpr int HALF_FRAMES = 30;

// The world's service table owns the service and tweens is only a borrowed pointer, good for as
// long as the world is. The constructor starts the service, because before Start every creating
// call hands back an invalid handle. Log capture is on so that tests can assert what was logged,
// or that nothing was.
struct TweenTest : ::testing::Test {
  World world;
  TweenService* tweens;
  TweenTest() {
    world.log().SetStderr(false);
    world.log().SetCapture(true);
    world.services().tweens = std::make_unique<TweenService>(world);
    tweens = world.services().tweens.get();
    tweens->Start();
  }
};

// ---- easing curves -------------------------------------------------------------------------

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOne) {
  // Casting the index relies on the enumerators running without gaps from 0 to EASE_COUNT - 1. The
  // ends are compared with == because a tween that finishes must land on its target and not close
  // to it.
  for (int i = 0; i < EASE_COUNT; ++i) {
    Ease e = Ease(i);
    EXPECT_EQ(Easing::Evaluate(e, 0.0f), 0.0f) << Easing::Name(e);
    EXPECT_EQ(Easing::Evaluate(e, 1.0f), 1.0f) << Easing::Name(e);
    EXPECT_EQ(Easing::Evaluate(e, -3.0f), 0.0f) << Easing::Name(e) << " clamps below";
    EXPECT_EQ(Easing::Evaluate(e, 7.0f), 1.0f) << Easing::Name(e) << " clamps above";
    // Continuous at the ends: a frame short of the end is nearly there.
    EXPECT_NEAR(Easing::Evaluate(e, 0.9999f), 1.0f, 0.02f) << Easing::Name(e);
    // The tolerance is set by the steepest ends. Circular out at 0.0001 is already sqrt(1 -
    // 0.9999^2), about 0.014, so 0.01 would reject a correct curve.
    EXPECT_NEAR(Easing::Evaluate(e, 0.0001f), 0.0f, 0.02f) << Easing::Name(e);
  }
}

TEST(Easing, KnownValues) {
  struct Case {
    Ease ease;
    float t, expected;
  };
  // The points are chosen to give values that can be worked out by hand: quint out at 0.5 is 1 -
  // 0.5^5 = 0.96875, sine out at 1/3 is sin(30 degrees) = 0.5, and expo out at 0.1 is 1 - 2^-1 =
  // 0.5. Bounce out at 1/2.75 is the moment its first arc touches 1.
  const Case cases[] = {
      {Ease::LINEAR, 0.3f, 0.3f},         {Ease::QUAD_IN, 0.5f, 0.25f},       {Ease::QUAD_OUT, 0.5f, 0.75f},
      {Ease::QUAD_IN_OUT, 0.25f, 0.125f}, {Ease::CUBIC_IN, 0.5f, 0.125f},     {Ease::CUBIC_OUT, 0.5f, 0.875f},
      {Ease::CUBIC_IN_OUT, 0.25f, 0.0625f}, {Ease::QUART_IN, 0.5f, 0.0625f}, {Ease::QUINT_OUT, 0.5f, 0.96875f},
      {Ease::SINE_OUT, 1.0f / 3.0f, 0.5f}, {Ease::SINE_IN, 2.0f / 3.0f, 0.5f}, {Ease::EXPO_OUT, 0.1f, 0.5f},
      {Ease::EXPO_IN, 0.9f, 0.5f},        {Ease::CIRC_OUT, 0.5f, 0.8660254f}, {Ease::BOUNCE_OUT, 1.0f / 2.75f, 1.0f},
      {Ease::BACK_IN, 0.5f, -0.0876975f}, {Ease::BACK_OUT, 0.5f, 1.0876975f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Easing::Evaluate(c.ease, c.t), c.expected, 1e-5f) << Easing::Name(c.ease) << " at " << c.t;
}

TEST(Easing, OutMirrorsInAndInOutJoinsThemAtHalf) {
  const Ease in[] = {Ease::QUAD_IN, Ease::CUBIC_IN, Ease::QUART_IN, Ease::QUINT_IN, Ease::SINE_IN,
                     Ease::EXPO_IN, Ease::CIRC_IN,  Ease::BACK_IN,  Ease::ELASTIC_IN, Ease::BOUNCE_IN};
  for (Ease e : in) {
    // Depends on the enum listing each family as in, out, in-out in a row. Reordering the
    // enumerators would compare unrelated curves here.
    Ease out = Ease(int(e) + 1), inOut = Ease(int(e) + 2);
    // The mirror rule is out(t) = 1 - in(1 - t). For the quadratic at 0.25: in(0.75) = 0.5625, so
    // out must be 0.4375.
    for (float t : {0.1f, 0.25f, 0.4f, 0.6f, 0.85f})
      EXPECT_NEAR(Easing::Evaluate(out, t), 1.0f - Easing::Evaluate(e, 1.0f - t), 1e-5f) << Easing::Name(out) << t;
    EXPECT_NEAR(Easing::Evaluate(inOut, 0.5f), 0.5f, 1e-5f) << Easing::Name(inOut);
    // Back and elastic in-out use their own constants; the rest are the in curve squeezed into the first half.
    if (e == Ease::BACK_IN || e == Ease::ELASTIC_IN) continue;
    // The samples stay below 0.5 so that the doubled time stays inside the in curve: 0.35 becomes
    // 0.7. For the quadratic at 0.2 both sides give 0.4^2 / 2 = 0.08.
    for (float t : {0.1f, 0.2f, 0.35f})
      EXPECT_NEAR(Easing::Evaluate(inOut, t), Easing::Evaluate(e, 2.0f * t) / 2.0f, 1e-5f) << Easing::Name(inOut);
  }
}

TEST(Easing, BackAndElasticOvershoot) {
  float backMax = 0, elasticMax = 0, backInMin = 0;
  // Scans the open interval in steps of 0.01, leaving out the ends, where the curves are exactly 0
  // and 1. An overshoot can only show up in between, and the tolerance of 0.005 covers a peak that
  // falls between two samples.
  for (int i = 1; i < 100; ++i) {
    float t = float(i) / 100.0f;
    backMax = std::max(backMax, Easing::Evaluate(Ease::BACK_OUT, t));
    backInMin = std::min(backInMin, Easing::Evaluate(Ease::BACK_IN, t));
    elasticMax = std::max(elasticMax, Easing::Evaluate(Ease::ELASTIC_OUT, t));
  }
  EXPECT_NEAR(backMax, 1.1f, 0.005f);
  EXPECT_NEAR(backInMin, -0.1f, 0.005f);
  EXPECT_GT(elasticMax, 1.2f);
}

// ---- the service ---------------------------------------------------------------------------

struct EaseTween : TweenTest, ::testing::WithParamInterface<int> {};

TEST_P(EaseTween, EndsExactlyOnTargetWithOneCompletion) {
  Ease ease = Ease(GetParam());
  SceneObject* o = world.CreateObject("o");
  o->SetLocalScale({1, 1, 1});
  // Every axis gets a different target, one of them below the start value of 1, so mixed-up axes
  // or a curve that only works upwards would show.
  const Vec3 target(2.5f, 0.3f, 7.1f);
  int done = 0;
  tweens->Scale(o, target, HALF).SetEase(ease).OnComplete([&] { ++done; });

  // The 30 frames are split 15 + 14 + 1 to look at the middle, the last frame before the end and
  // the end itself. Half way, a linear curve gives x = 1 + 1.5 * 0.5 = 1.75; curves that overshoot
  // may lie outside the range from start to target.
  world.StepFrames(HALF_FRAMES / 2);
  float k = Easing::Evaluate(ease, 0.5f);
  EXPECT_NEAR(o->localScale().x, 1.0f + (target.x - 1.0f) * k, 1e-3f) << "half way along the curve";
  world.StepFrames(HALF_FRAMES / 2 - 1);
  EXPECT_EQ(done, 0) << "one frame before the end";
  world.StepFrames(1);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(o->localScale(), target) << "exactly, not nearly";
  // Extra frames prove that a finished tween neither calls back again nor goes on writing the
  // value.
  world.StepFrames(10);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(o->localScale(), target);
  EXPECT_EQ(tweens->runningCount(), 0);
}

// Range excludes its upper bound, so every curve gets one run. The generator's results become test
// names, which googletest requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllCurves, EaseTween, ::testing::Range(0, EASE_COUNT),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(Easing::Name(Ease(info.param))); });

TEST_F(TweenTest, EveryKindOfTargetReachesItsValue) {
  SceneObject* o = world.CreateObject("ui");
  auto* rect = o->AddComponent<RectTransform>(Vec2(100, 50));
  auto* image = o->AddComponent<Image>();
  auto* group = o->AddComponent<CanvasGroup>();
  SceneObject* label = world.CreateObject("label");
  auto* text = label->AddComponent<Text>("hi");
  image->color = Color(0.2f, 0.4f, 0.6f, 1.0f);
  image->SetFillAmount(0.0f);
  float value = 0;
  Vec3 vec(0);
  Color color;

  struct Case {
    const char* what;
    std::function<TweenHandle()> start;
    std::function<bool()> reached;
  };
  // Each start is a lambda so that its tween begins only when the loop reaches it, not while the
  // list is built. The cases share objects and run in order, each from where the previous one left
  // off: "local y only" expects x = 0 because the rectangle case before it ended at (0, -420, 0).
  const std::vector<Case> cases = {
      {"scale x only", [&] { return tweens->ScaleX(label, 0.5f, HALF); },
       [&] { return label->localScale() == Vec3(0.5f, 1, 1); }},
      {"local position", [&] { return tweens->MoveLocal(label, {10, -50, 0}, HALF); },
       [&] { return label->localPosition() == Vec3(10, -50, 0); }},
      {"rectangle position", [&] { return tweens->MoveLocal(rect, {0, -420, 0}, HALF); },
       [&] { return o->localPosition() == Vec3(0, -420, 0); }},
      {"local y only", [&] { return tweens->MoveLocalY(o, 25, HALF); },
       [&] { return o->localPosition() == Vec3(0, 25, 0); }},
      {"rectangle size", [&] { return tweens->Size(rect, {250, 220}, HALF); }, [&] { return rect->size == Vec2(250, 220); }},
      {"image colour", [&] { return tweens->Tint(image, Color(1, 0, 0, 0.5f), HALF); },
       [&] { return image->color == Color(1, 0, 0, 0.5f); }},
      {"text alpha only", [&] { return tweens->Alpha(text, 0.0f, HALF); },
       [&] { return text->color == Color(1, 1, 1, 0); }},
      {"opacity group", [&] { return tweens->Fade(group, 0.25f, HALF); }, [&] { return group->alpha() == 0.25f; }},
      {"image fill", [&] { return tweens->Fill(image, 0.75f, HALF); }, [&] { return image->fillAmount() == 0.75f; }},
      {"float setter", [&] { return tweens->Value(3.0f, -2.0f, HALF, [&](float v) { value = v; }); },
       [&] { return value == -2.0f; }},
      {"vector setter",
       [&] { return tweens->Value(Vec3(0), Vec3(1, 2, 3), HALF, [&](const Vec3& v) { vec = v; }); },
       [&] { return vec == Vec3(1, 2, 3); }},
      {"colour setter",
       [&] { return tweens->Value(Color::Black(), Color(0.5f, 0.25f, 1, 0.8f), HALF, [&](const Color& c) { color = c; }); },
       [&] { return color == Color(0.5f, 0.25f, 1, 0.8f); }},
  };
  for (const Case& c : cases) {
    // The counter lives for one pass of the loop, and the tween that refers to it finishes within
    // the same pass: 29 frames, then 1.
    int done = 0;
    TweenHandle h = c.start();
    ASSERT_TRUE(h.valid()) << c.what;
    h.SetEase(Ease::BACK_IN_OUT).OnComplete([&] { ++done; });
    world.StepFrames(HALF_FRAMES - 1);
    EXPECT_FALSE(c.reached()) << c.what << " is not there before its time";
    world.StepFrames(1);
    EXPECT_TRUE(c.reached()) << c.what;
    EXPECT_EQ(done, 1) << c.what;
  }
  EXPECT_EQ(image->color, Color(1, 0, 0, 0.5f)) << "the fill tween left the colour alone";
}

TEST_F(TweenTest, TweensOfDifferentAxesCombineAndTheLaterOfTwoOnOneValueWins) {
  SceneObject* o = world.CreateObject("o");
  // Each axis tween must write its own component only. Y is done after 15 frames while x runs for
  // 30, so an x tween that wrote the whole vector from its start value would put y back to 1.
  tweens->ScaleX(o, 0.5f, HALF);
  tweens->ScaleY(o, 2.0f, 0.25f);
  auto* group = world.CreateObject("g")->AddComponent<CanvasGroup>();
  tweens->Fade(group, 0.0f, HALF);
  tweens->Fade(group, 1.0f, HALF);
  // The group starts at alpha 1, which is also the winning target. Moving it to 0.5 first means
  // that the final 1 can only come from the second fade.
  group->SetAlpha(0.5f);
  world.StepFrames(HALF_FRAMES);
  EXPECT_EQ(o->localScale(), Vec3(0.5f, 2.0f, 1.0f));
  EXPECT_EQ(group->alpha(), 1.0f);
}

TEST_F(TweenTest, ZeroAndTinyDurationsFinishOnTheNextFrame) {
  auto* group = world.CreateObject("g")->AddComponent<CanvasGroup>();
  int done = 0;
  // Tiny, zero and negative durations take the same path: one frame, the target value, one
  // completion each.
  tweens->Fade(group, 0.0f, 0.00001f).OnComplete([&] { ++done; });
  tweens->Fade(group, 0.0f, 0.0f).OnComplete([&] { ++done; });
  tweens->Fade(group, 0.0f, -1.0f).OnComplete([&] { ++done; });
  EXPECT_EQ(group->alpha(), 1.0f) << "nothing happens inside the call";
  world.StepFrames(1);
  EXPECT_EQ(group->alpha(), 0.0f);
  EXPECT_EQ(done, 3);
}

// A tween made during a frame does not use the time that passed before it existed.
struct StartsTweenInUpdate : Component {
  uint64_t startFrame = 0, doneFrame = 0;
  void Update() override {
    // Update runs every frame, so startFrame doubles as the flag that the tween has been made;
    // without it a new tween would start each frame.
    if (startFrame) return;
    startFrame = time().frameCount;
    services().tweens->Scale(object(), Vec3(2), HALF).OnComplete([this] { doneFrame = time().frameCount; });
  }
};

TEST_F(TweenTest, TimeCountsFromTheFrameAfterTheTweenWasMade) {
  auto* c = world.CreateObject("o")->AddComponent<StartsTweenInUpdate>();
  world.StepFrames(HALF_FRAMES + 5);
  // Must stop the test here: with doneFrame still 0, the unsigned subtraction below would wrap to
  // a huge number.
  ASSERT_NE(c->doneFrame, 0u);
  // Made in frame N, finished in frame N + 30. Counting the frame of creation as well would give
  // 29.
  EXPECT_EQ(c->doneFrame - c->startFrame, uint64_t(HALF_FRAMES));
}

TEST_F(TweenTest, DelayWaitsAndTakesTheStartValueWhenItBegins) {
  SceneObject* o = world.CreateObject("o");
  int done = 0;
  tweens->MoveLocalX(o, 10.0f, 0.25f).SetDelay(0.25f).OnComplete([&] { ++done; });
  world.StepFrames(10);
  EXPECT_EQ(o->localPosition().x, 0.0f) << "still waiting";
  o->SetLocalPosition({6, 0, 0});  // moved meanwhile: the tween starts from here
  // Integer division makes this 5 + 7 + 1 = 13 frames, 23 in all: 15 of delay and 8 of movement.
  // Had the start value been taken at creation, a straight run from 0 would be at about 5.3 here,
  // below the 6 checked next.
  world.StepFrames(5 + 15 / 2 + 1);  // delay over, then half of the 15 tween frames (7.5 -> 8)
  EXPECT_GT(o->localPosition().x, 6.0f);
  EXPECT_LT(o->localPosition().x, 10.0f);
  // Six more frames make 29 of the 30 that delay and tween take together.
  world.StepFrames(15 - 8 - 1);
  EXPECT_EQ(done, 0);
  world.StepFrames(1);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(o->localPosition().x, 10.0f);
}

TEST_F(TweenTest, DelayedCallRunsOnceWhenItsTimeHasPassed) {
  int calls = 0;
  tweens->DelayedCall(HALF, [&] { ++calls; });
  world.StepFrames(HALF_FRAMES - 1);
  EXPECT_EQ(calls, 0);
  world.StepFrames(1);
  EXPECT_EQ(calls, 1);
  world.StepFrames(HALF_FRAMES * 2);
  EXPECT_EQ(calls, 1);
}

TEST_F(TweenTest, ScaledTimeFollowsTheTimeScaleAndUnscaledTimeDoesNot) {
  SceneObject* a = world.CreateObject("scaled");
  SceneObject* b = world.CreateObject("unscaled");
  int calls = 0;
  tweens->Scale(a, Vec3(3), HALF);
  tweens->Scale(b, Vec3(3), HALF).SetUnscaledTime();
  tweens->DelayedCall(HALF, [&] { ++calls; }).SetUnscaledTime();

  // Set before any frame is stepped, so the scaled tween has made no progress and must still be at
  // exactly 1.
  world.time().timeScale = 0.0f;
  world.StepFrames(HALF_FRAMES);
  EXPECT_EQ(a->localScale(), Vec3(1)) << "a stopped clock holds a scaled tween";
  EXPECT_EQ(b->localScale(), Vec3(3));
  EXPECT_EQ(calls, 1);

  world.time().timeScale = 0.5f;
  // At half speed 59 frames are worth 29.5, just short of the 30 needed; the 60th completes it.
  world.StepFrames(2 * HALF_FRAMES - 1);
  EXPECT_NE(a->localScale(), Vec3(3)) << "half speed: twice as long";
  world.StepFrames(1);
  EXPECT_EQ(a->localScale(), Vec3(3));
}

TEST_F(TweenTest, CancelStopsWhereItIsWithoutTheCallback) {
  SceneObject* o = world.CreateObject("o");
  SceneObject* other = world.CreateObject("other");
  auto* image = o->AddComponent<Image>();
  int done = 0;
  TweenId id = tweens->MoveLocalX(o, 30.0f, HALF).OnComplete([&] { ++done; });
  world.StepFrames(HALF_FRAMES / 2);
  EXPECT_TRUE(tweens->IsRunning(id));
  tweens->Cancel(id);
  EXPECT_FALSE(tweens->IsRunning(id));
  float stoppedAt = o->localPosition().x;
  // Half of the way from 0 to 30, since the default curve is at 0.5 at half time.
  EXPECT_NEAR(stoppedAt, 15.0f, 1e-3f);
  world.StepFrames(HALF_FRAMES);
  EXPECT_EQ(o->localPosition().x, stoppedAt);
  EXPECT_EQ(done, 0);

  // All tweens of an object, those of its components too, and no one else's.
  tweens->Scale(o, Vec3(2), HALF).OnComplete([&] { ++done; });
  tweens->Tint(image, Color::Black(), HALF).OnComplete([&] { ++done; });
  tweens->Scale(other, Vec3(2), HALF).OnComplete([&] { ++done; });
  EXPECT_TRUE(tweens->IsTweening(o));
  // Called before any frame has passed, so the object's scale must still be 1 afterwards. Of the
  // three callbacks only the one for the other object may count, hence done == 1.
  tweens->CancelAll(o);
  EXPECT_FALSE(tweens->IsTweening(o));
  world.StepFrames(HALF_FRAMES);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(other->localScale(), Vec3(2));
  EXPECT_EQ(o->localScale(), Vec3(1));

  tweens->Cancel(id);  // stale: nothing
  tweens->Cancel(TweenId{});
  EXPECT_EQ(tweens->runningCount(), 0);
}

TEST_F(TweenTest, TweensOfDestroyedObjectsAndComponentsAreDroppedSilently) {
  SceneObject* a = world.CreateObject("a");
  SceneObject* child = world.CreateObject("child", a);
  SceneObject* b = world.CreateObject("b");
  auto* group = b->AddComponent<CanvasGroup>();
  int done = 0;
  tweens->Scale(a, Vec3(2), HALF).OnComplete([&] { ++done; });
  tweens->MoveLocal(child, Vec3(5), HALF).OnComplete([&] { ++done; });
  // The last argument ties the setter tween to an object. A setter has no target of its own, so
  // this is what makes it end when that object is destroyed.
  tweens->Value(0.0f, 1.0f, HALF, [](float) {}, a).OnComplete([&] { ++done; });
  tweens->Fade(group, 0.0f, HALF).OnComplete([&] { ++done; });
  world.StepFrames(5);
  world.Destroy(a);             // with its child, at the end of the frame
  world.DestroyImmediate(group);  // the component alone; its object lives on
  // Destroying the component takes effect at once, leaving three tweens: the scale, the child's
  // move and the setter tied to the parent. Those go when the queued destruction happens in the
  // next frame.
  EXPECT_EQ(tweens->runningCount(), 3) << "the component's tween went with it";
  world.StepFrames(1);
  EXPECT_EQ(tweens->runningCount(), 0);
  world.StepFrames(HALF_FRAMES);
  EXPECT_EQ(done, 0);
  // Has to come before the null call below, which logs a message on purpose.
  EXPECT_TRUE(world.log().captured().empty()) << "silently";
  EXPECT_FALSE(tweens->Scale(nullptr, Vec3(1), HALF).valid());
  EXPECT_TRUE(world.log().Contains("Scale: no object"));
}

TEST_F(TweenTest, CallbacksMayStartAndCancelTweens) {
  SceneObject* o = world.CreateObject("o");
  SceneObject* victim = world.CreateObject("victim");
  int chained = 0, victimDone = 0;
  TweenId victimId = tweens->Scale(victim, Vec3(5), 2 * HALF).OnComplete([&] { ++victimDone; });
  std::vector<TweenId> many;
  tweens->MoveLocalX(o, 1.0f, HALF).OnComplete([&] {
    // Runs inside the service's own update, so cancelling, adding and growing the list must all
    // work while it walks over its tweens.
    tweens->Cancel(victimId);
    // Enough new tweens that the list must grow while the update is running.
    for (int i = 0; i < 200; ++i) many.push_back(tweens->DelayedCall(0.1f, [] {}));
    tweens->MoveLocalX(o, 2.0f, HALF).OnComplete([&] { ++chained; });
  });
  world.StepFrames(HALF_FRAMES);
  EXPECT_EQ(o->localPosition().x, 1.0f);
  EXPECT_FALSE(tweens->IsRunning(victimId));
  EXPECT_TRUE(tweens->IsRunning(many.back()));
  // The chained tween is made in frame 30 and ends in frame 60, the very frame in which the
  // cancelled one second tween would have completed.
  world.StepFrames(HALF_FRAMES - 1);
  EXPECT_EQ(chained, 0) << "the chained tween counts from the frame after the callback";
  world.StepFrames(1);
  EXPECT_EQ(chained, 1);
  EXPECT_EQ(o->localPosition().x, 2.0f);
  world.StepFrames(HALF_FRAMES * 2);
  EXPECT_EQ(victimDone, 0);
  // Cancelled part way: the scale is still uniform and short of its target.
  EXPECT_EQ(victim->localScale().x, victim->localScale().y);
  EXPECT_LT(victim->localScale().x, 5.0f);
  EXPECT_EQ(tweens->runningCount(), 0);
}

// Builds its own world because the fixture would already have started the service.
TEST(TweenService, RefusesUseBeforeStartWithOneError) {
  World world;
  world.log().SetStderr(false);
  world.log().SetCapture(true);
  world.services().tweens = std::make_unique<TweenService>(world);
  TweenService& tweens = *world.services().tweens;
  SceneObject* o = world.CreateObject("o");
  int calls = 0;
  EXPECT_FALSE(tweens.Scale(o, Vec3(2), HALF).valid());
  EXPECT_FALSE(tweens.DelayedCall(0.1f, [&] { ++calls; }).valid());
  EXPECT_FALSE(tweens.Fade(nullptr, 0.0f, HALF).valid()) << "refused before it looks at the arguments";
  world.StepFrames(HALF_FRAMES * 2);
  EXPECT_EQ(o->localScale(), Vec3(1));
  EXPECT_EQ(calls, 0);
  // Three refused calls, one message: the error is reported once and not for each call. The
  // refusals also leave nothing queued, as the 60 frames above show.
  ASSERT_EQ(world.log().captured().size(), 1u);
  EXPECT_NE(world.log().captured()[0].find("not started"), std::string::npos);

  tweens.Start();
  EXPECT_TRUE(tweens.Scale(o, Vec3(2), HALF).valid());
  world.StepFrames(HALF_FRAMES);
  EXPECT_EQ(o->localScale(), Vec3(2));
}

TEST(TweenService, ServiceGoneBeforeTheWorldLeavesNothingBehind) {
  World world;
  SceneObject* o = world.CreateObject("o");
  {
    // Lives on the stack, not in the world's service table, so that it can be destroyed with a
    // tween still running while the world goes on.
    TweenService tweens(world);
    tweens.Start();
    tweens.Scale(o, Vec3(2), HALF);
  }
  world.Destroy(o);  // the service's destroy observer must not reach the dead service
  world.StepFrames(2);
  EXPECT_EQ(world.objectCount(), 0u);
}

}  // namespace
