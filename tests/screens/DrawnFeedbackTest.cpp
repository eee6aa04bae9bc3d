// The screens' drawn feedback: a caught gem flies into the counter, full turbo draws streaks that
// keep to the screen's edges, and under reduced motion neither moves.
#include <cmath>

#include "ScreensFixture.h"
#include "level/SharedNumbers.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "screens/GemPop.h"
#include "screens/SpeedLines.h"

namespace {

// These tests launch a level and drive the drawn feedback frame by frame, reading back the
// pictures' places, scales and alphas. SetUp must launch before it looks up the two components,
// because they belong to the launched world. Positions are compared in canvas space, so a picture
// and the counter it heads for share one frame of reference. The plain FlightPoint test needs no
// world and checks the curve's arithmetic alone.
struct DrawnFeedbackTest : ScreensTest {
  GemPop* pop = nullptr;
  SpeedLines* lines = nullptr;
  void SetUp() override {
    Launch(0);
    pop = world().Find("Gem Pops")->GetComponent<GemPop>();
    lines = world().Find("Speed Lines")->GetComponent<SpeedLines>();
    ASSERT_NE(pop, nullptr);
    ASSERT_NE(lines, nullptr);
  }
  std::vector<Image*> Pictures(const char* holder) {
    std::vector<Image*> out;
    world().Find(holder)->GetComponentsInChildren(out, true);
    return out;
  }
  // A point of the track in front of the camera.
  Vec3 Ahead() {
    const SceneObject* cam = Camera::FindMain(world())->object();
    return cam->position() + 8.0f * cam->forward();
  }
  static Vec2 Middle(const Image* i) {
    return Vec2(i->rectTransform()->LocalToCanvas() * Vec4(0.0f, 0.0f, 0.0f, 1.0f));
  }
};

TEST_F(DrawnFeedbackTest, ACaughtGemFliesIntoTheCounterWhichBumpsAsItLands) {
  StartRun();
  SceneObject* icon = pop->counterIcon->object();
  // The rest scale is read before the catch, since the landing bump changes it and the last check
  // wants exactly this value back.
  const Vec3 iconRest = icon->localScale();
  const Vec2 target = Vec2(pop->counterIcon->LocalToCanvas() * Vec4(0.0f, 0.0f, 0.0f, 1.0f));
  pop->Pop(Ahead());
  Step(1.0f / 60.0f);
  ASSERT_EQ(pop->flying(), 1);
  Image* picture = nullptr;
  for (Image* i : Pictures("Gem Pops"))
    if (i->object()->activeInHierarchy()) picture = i;
  ASSERT_NE(picture, nullptr);
  const float startDistance = glm::distance(Middle(picture), target);
  EXPECT_GT(startDistance, 300.0f) << "it leaves from the gem's place, far below the counter";
  float lastDistance = startDistance;
  float biggestScale = 0.0f;
  // The loop stops about 0.1 s short of landing, so the picture is still active and can be
  // measured. The 0.15 s step after it then crosses the landing by well under 0.1 s, early enough
  // to find the counter still enlarged.
  for (float t = 0.0f; t < GemPop::FLIGHT_SECONDS - 0.1f; t += 1.0f / 60.0f) {
    Step(1.0f / 60.0f);
    biggestScale = std::max(biggestScale, picture->object()->localScale().x);
    lastDistance = glm::distance(Middle(picture), target);
  }
  EXPECT_LT(lastDistance, 0.3f * startDistance) << "it closes in on the counter";
  EXPECT_GT(biggestScale, 1.2f) << "it pops as it leaves";
  Step(0.15f);
  EXPECT_EQ(pop->flying(), 0);
  EXPECT_FALSE(picture->object()->activeInHierarchy()) << "put away for the next";
  EXPECT_GT(icon->localScale().x, iconRest.x) << "the counter bumps as it lands";
  Step(GemPop::BUMP_SECONDS + 0.05f);
  EXPECT_EQ(icon->localScale(), iconRest);

  // More catches at once than pictures: each catch still flies, none is made anew.
  const size_t pictures = Pictures("Gem Pops").size();
  // No frame runs between these catches, so none can land in the meantime and the count must stop
  // at POOL.
  for (int i = 0; i < GemPop::POOL + 3; ++i) pop->Pop(Ahead());
  EXPECT_EQ(pop->flying(), GemPop::POOL);
  EXPECT_EQ(Pictures("Gem Pops").size(), pictures);
}

TEST(GemPopFlight, StartsAndEndsExactlyAndSwingsOutToTheRight) {
  const Vec2 from(0.0f, -600.0f), to(385.0f, 850.0f);
  EXPECT_EQ(GemPop::FlightPoint(from, to, 0.0f), from);
  EXPECT_EQ(GemPop::FlightPoint(from, to, 1.0f), to);
  // A time past the end is held at the target, so a long frame cannot overshoot it.
  EXPECT_EQ(GemPop::FlightPoint(from, to, 2.0f), to);
  // Half way it is right of the straight line, clear of the bars in the screen's middle.
  const Vec2 half = GemPop::FlightPoint(from, to, 0.5f);
  const Vec2 line = to - from, off = half - from;
  // The cross product is negative when the half-way point lies right of the line, with y upwards.
  // The straight middle (192.5, 725) gives 385 * 725 - 1450 * 192.5 = 0, and moving it 100 to the
  // right gives -145000.
  EXPECT_LT(line.x * off.y - line.y * off.x, 0.0f);
}

TEST_F(DrawnFeedbackTest, FullTurboStreaksKeepToTheEdgesAndReducedMotionHasNone) {
  StartRun();
  Canvas* canvas = world().Find("Speed Lines")->GetComponent<RectTransform>()->canvas();
  const Vec2 half = 0.5f * canvas->size();
  struct Case {
    const char* what;
    bool reducedMotion;
    bool shown;
  };
  for (const Case c : {Case{"as usual", false, true}, Case{"under reduced motion", true, false}}) {
    SCOPED_TRACE(c.what);
    g->reducedMotion = c.reducedMotion;
    g->turboLevel = FULL_TURBO;
    float brightest = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
      Step(1.0f / 60.0f);
      for (Image* streak : Pictures("Speed Lines")) {
        if (streak->color.a <= 0.0f) continue;
        brightest = std::max(brightest, streak->color.a);
        // Its nearest point to the middle, as a share of the way to the edge.
        const Vec2 m = Middle(streak) / half;
        const float along = 0.5f * streak->rectTransform()->size.x;
        // Dividing half the streak's length by the shorter half side takes off the most it could
        // cover at any angle, so reach never overstates the gap. With halves of 500 and 1000, a
        // streak 100 long centred at (400, 0) gives 0.8 - 0.1 = 0.7.
        const float reach = std::sqrt(m.x * m.x + m.y * m.y) - along / std::min(half.x, half.y);
        EXPECT_GT(reach, 0.45f) << "a streak keeps out of the middle of the screen";
      }
    }
    if (c.shown) {
      EXPECT_EQ(lines->strength(), 1.0f);
      // This also proves that visible streaks were met, without which the edge check above would
      // pass by never running.
      EXPECT_GT(brightest, 0.1f);
      EXPECT_LE(brightest, SpeedLines::MAX_ALPHA) << "faint";
    } else {
      EXPECT_EQ(brightest, 0.0f);
    }
    // They fade out once turbo is over.
    g->turboLevel = 0;
    Step(SpeedLines::FADE_SECONDS + 0.05f);
    EXPECT_EQ(lines->strength(), 0.0f);
    for (Image* streak : Pictures("Speed Lines")) EXPECT_EQ(streak->color.a, 0.0f);
  }
}

TEST_F(DrawnFeedbackTest, UnderReducedMotionACaughtGemFadesWhereItWasCaught) {
  StartRun();
  g->reducedMotion = true;
  pop->Pop(Ahead());
  Step(1.0f / 60.0f);
  Image* picture = nullptr;
  for (Image* i : Pictures("Gem Pops"))
    if (i->object()->activeInHierarchy()) picture = i;
  ASSERT_NE(picture, nullptr);
  // The place is taken after the first frame and compared exactly, so even a slight drift fails.
  const Vec2 at = Middle(picture);
  const float alpha = picture->color.a;
  Step(0.3f);
  EXPECT_EQ(Middle(picture), at) << "it does not fly";
  EXPECT_LT(picture->color.a, alpha) << "it fades";
}

}  // namespace
