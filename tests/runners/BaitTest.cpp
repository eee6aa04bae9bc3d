// The bait runner: its run ahead, the dodge through each wall's bait hole, its height on sloped
// rails, its overshoot rule, the finish, and gem rushes where it never starts.
#include <cmath>

#include <glm/gtx/norm.hpp>

#include "RunnerTestKit.h"
#include "level/Obstacle.h"
#include "platform/render/Animator.h"
#include "platform/render/FruitColours.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/services/Easing.h"

namespace runners_test {
namespace {

// The bait is a chain of objects: the root runs along the track, its first child shifts sideways
// and up for a dodge, and the child below that carries the model. A dodge can so be measured on
// the holder without the run mixed in.
struct BaitTest : RunnerTest {
  SceneObject* holder() { return bait->object()->GetChild(0); }
  SceneObject* anim() { return holder()->GetChild(0); }
};

TEST(BaitPoint, CellColumnCentreAndRowLowerEdge) {
  // The two points agree with x = (column - 7) * 0.2 and y = (14 - row) * 0.2. Column 0 and row 0
  // give -1.4 and 2.8, and the middle of the bottom row is the holder's rest position.
  EXPECT_EQ(BaitController::BaitPointOffset(0, 0), Vec3(-1.4f, 2.8f, 0.0f));
  Vec3 middleBottom = BaitController::BaitPointOffset(7, 14);
  EXPECT_NEAR(middleBottom.x, 0.0f, 1e-5f);
  EXPECT_NEAR(middleBottom.y, 0.0f, 1e-5f);
}

// The bait the player chases looks like the one the HUD shows: each shipped bait's model has the
// colour of its fruit, and the fruits keep their own colours.
TEST_F(BaitTest, EveryBaitModelHasItsFruitsColour) {
  Launch();
  struct Case {
    const char* name;
    bool (*looks)(const Color&);
  };
  const Case cases[] = {
      {"Strawberry", [](const Color& c) { return c.r > 0.8f && c.g < 0.3f && c.b < 0.3f; }},
      {"Cherry", [](const Color& c) { return c.r > 0.7f && c.g < 0.2f && c.b < 0.2f; }},
      {"Lemon", [](const Color& c) { return c.r > 0.9f && c.g > 0.8f && c.b < 0.3f; }},
      {"Grape", [](const Color& c) { return c.b > c.g + 0.3f && c.r > c.g + 0.2f; }},
      {"Peach", [](const Color& c) { return c.r > 0.9f && c.g > 0.5f && c.g < 0.7f && c.b < 0.5f; }},
      {"Blueberry", [](const Color& c) { return c.b > 0.8f && c.r < 0.4f && c.g < 0.5f; }},
  };
  // Counts the matches, because a loop that found none would pass without having tested a single
  // colour.
  int checked = 0;
  for (const Bait& bait : db().baits)
    for (const Case& k : cases) {
      if (bait.name != k.name) continue;
      SceneObject* model = world().Instantiate(bait.prefab);
      ASSERT_NE(model, nullptr) << bait.prefab;
      Color c = model->Find("Body")->GetComponent<MeshRenderer>()->sharedMaterial()->GetColor("_main_color");
      // Equality ties the model to the HUD's colour, while the ranges in the table check that this
      // shared colour suits the fruit. Either check alone would miss a mistake made in both
      // places.
      EXPECT_EQ(c, FruitColour(k.name)) << bait.name << ": the colour of its picture";
      EXPECT_TRUE(k.looks(c)) << bait.name << " " << c.r << " " << c.g << " " << c.b;
      ++checked;
    }
  EXPECT_EQ(checked, 6) << "every shipped bait is one of the pictured fruits";
  EXPECT_EQ(FruitColour("LEMON"), FruitColour("lemon")) << "any letter case";
  EXPECT_EQ(FruitColour("starfruit"), FruitColour("Starfruit")) << "another fruit: a colour of its own, always the same";
  EXPECT_NE(FruitColour("starfruit"), FruitColour("kiwi"));
}

TEST_F(BaitTest, DodgeEasesOutHoldsWhileTheWallsPassAndEasesBack) {
  Launch(0);
  const Vec3 point(-1.0f, 2.2f, 0.0f);
  for (int walls = 1; walls <= 3; ++walls) {
    SCOPED_TRACE(walls);
    const float total = float(walls + 1) / 4.0f;  // 0.5 s, then 0.25 s more per wall
    // The routine is started directly here, not through Move, so the flag has to be raised by
    // hand. The routine lowers it when it is done, and the loop below waits for that.
    bait->evading = true;
    bait->StartRoutine(bait->EvadeObstacle(point, walls));
    // The first pass runs at once, 0.02 s in.
    float e = Easing::Evaluate(Ease::SINE_IN_OUT, 4.0f * STEP);
    EXPECT_NEAR(holder()->localPosition().x, e * point.x, 1e-5f);
    EXPECT_NEAR(holder()->localPosition().y, e * point.y, 1e-5f);
    Step(11);  // 0.24 s in: nearly out
    EXPECT_GT(holder()->localPosition().y, 0.95f * point.y);
    // Out and back take 0.25 s each and the rest is the hold. One wall leaves none, while three
    // leave 0.5 s, from 0.25 to 0.75, so 0.64 s is well inside it.
    if (walls == 3) {
      Step(20);  // 0.64 s: held in the hole
      EXPECT_EQ(holder()->localPosition(), point);
    }
    int steps = 0;
    // The cap of 200 steps turns a dodge that does not end into a failed check instead of a
    // hanging test.
    while (bait->evading && steps < 200) {
      Step();
      ++steps;
    }
    float elapsed = 0.24f + (walls == 3 ? 0.4f : 0.0f) + float(steps) * STEP;
    EXPECT_NEAR(elapsed, total, 0.05f);
    EXPECT_EQ(holder()->localPosition(), Vec3(0.0f)) << "back on the centre line";
  }
}

TEST_F(BaitTest, RunsAtTwelveUntilCaughtThenTenAndDodgesEachWall) {
  const int gate = WallId("BIG_GATE");
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), WallsJson(gate, 1),
                                               BlockJson("STRAIGHT_LINE"), BlockJson("FINISH")})}));
  drag->Drag(1.0f);
  ASSERT_TRUE(StepUntil([&] { return bait->isMoving; }, 0.5f)) << "the jump-off starts the run";
  Step(5);
  EXPECT_FALSE(bait->amimator->GetBool("Game Start")) << "lowered by the first running step";
  Vec3 before = bait->object()->position();
  Step();
  // At 12 units a second and 0.02 s a step this is 0.24 units. It is measured on the root, which
  // the dodge does not shift.
  EXPECT_NEAR(glm::distance(bait->object()->position(), before), 12.0f * STEP, 1e-4f);
  // Within 3 units of the wall it ducks towards the bait hole.
  const Obstacle* wall = level->GetObstacle(2);
  ASSERT_NE(wall, nullptr);
  Vec3 hole = BaitController::BaitPointOffset(wall->baitPoint.x, wall->baitPoint.y);
  ASSERT_TRUE(StepUntil([&] { return bait->evading; }, 5.0f));
  SceneObject* plain = level->GetObstacleObject(2, 0);
  EXPECT_LT(glm::distance(plain->position(), bait->object()->position()), BaitController::DODGE_DISTANCE + 0.3f);
  Seconds(0.22f);  // a quarter second in: out at the hole
  EXPECT_NEAR(glm::distance(holder()->localPosition(), hole), 0.0f, 0.02f);
  ASSERT_TRUE(StepUntil([&] { return !bait->evading; }, 1.0f));
  // This call marks the bait as caught, and the next step covers 0.2 units instead of 0.24. It is
  // made after the dodge, so the whole dodge runs at the first speed.
  g->PlayBaitParticles();
  before = bait->object()->position();
  Step();
  EXPECT_NEAR(glm::distance(bait->object()->position(), before), 10.0f * STEP, 1e-4f);
}

TEST_F(BaitTest, ADodgeRunningBlocksANewOneAndAGemRushNeverStarts) {
  const int gate = WallId("BIG_GATE");
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), WallsJson(gate, 1), BlockJson("FINISH")}),
                         LevelJson("GEM_RUSH", {BlockJson("START"), WallsJson(gate, 1), BlockJson("FINISH")})}));
  drag->Drag(1.0f);
  ASSERT_TRUE(StepUntil([&] { return bait->currentBlock == 1; }, 5.0f));
  bait->evading = true;  // as if one were under way
  SceneObject* plain = level->GetObstacleObject(1, 0);
  Vec3 out;
  Quat rot;
  // Move is called by hand with a position one unit short of the wall, well within dodging
  // distance. The raised flag is then the only thing that can hold the dodge back, as the same
  // call with the flag lowered shows.
  bait->Move(1.0f, plain->position() - Vec3(0.0f, 0.0f, 1.0f), QuatIdentity(), out, rot);
  EXPECT_EQ(bait->runningRoutines(), 0);
  bait->evading = false;
  bait->Move(1.0f, plain->position() - Vec3(0.0f, 0.0f, 1.0f), QuatIdentity(), out, rot);
  EXPECT_EQ(bait->runningRoutines(), 1);

  g->NextLevel(false);
  ASSERT_EQ(g->GetCurrentLevelType(), LevelType::GEM_RUSH);
  drag->Drag(1.0f);
  Seconds(1.0f);
  EXPECT_FALSE(bait->isMoving);
  // Block -1 and the position at the origin show that the bait was reset with the new level and
  // has not taken a single step since.
  EXPECT_EQ(bait->currentBlock, -1);
  EXPECT_EQ(bait->object()->position(), Vec3(0.0f));
}

TEST_F(BaitTest, OnSlopedRailsItsHeightFollowsTheGroundCovered) {
  LaunchWith(LevelsJson({LevelJson(
      "JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), BlockJson("ASCENDING_RAILS"), BlockJson("STRAIGHT_LINE"),
                     BlockJson("DESCENDING_RAILS"), BlockJson("STRAIGHT_LINE"), BlockJson("FINISH")})}));
  drag->Drag(1.0f);
  for (int block : {2, 4}) {
    SCOPED_TRACE(block);
    // A block runs from the graph point before it to its own. The sign tells the climb from the
    // descent, so one loop checks both.
    const Vec3 from = level->graph[size_t(block - 1)], to = level->graph[size_t(block)];
    const float sign = to.y > from.y ? 1.0f : -1.0f;
    ASSERT_TRUE(StepUntil([&] { return bait->currentBlock == block; }, 10.0f));
    int samples = 0;
    while (bait->currentBlock == block) {
      Vec3 p = bait->object()->position();
      // The share is taken in the ground plane, without y, so that the height under test does not
      // feed into its own expected value. Halfway along, the bait must be 0.5 above or below the
      // start.
      float covered = glm::length(Vec2(p.x - from.x, p.z - from.z)) / glm::length(Vec2(to.x - from.x, to.z - from.z));
      if (covered > 0.05f && covered < 0.95f) {
        EXPECT_NEAR(p.y, from.y + sign * covered, 1e-3f) << covered;
        ++samples;
      }
      Step();
    }
    // Without a minimum, a bait that crossed the block in a jump would skip the height checks and
    // still pass.
    EXPECT_GT(samples, 20);
  }
}

TEST_F(BaitTest, MovingAwayFromThePointSkipsItOnlyWhenStrictlyFarther) {
  Launch(0);
  drag->Drag(1.0f);
  ASSERT_EQ(bait->currentBlock, 0);
  bait->isMoving = true;
  const Vec3 at(0.0f, 0.0f, 10.0f);
  Vec3 out;
  Quat rot;
  // The remembered distance is set to exactly that of the position passed next, so the first Move
  // meets the equal case. Stepping back by 0.5 afterwards makes the new distance strictly larger,
  // which counts as having passed the point.
  bait->lastDistanceToPointSqr = glm::distance2(at, bait->currentBlockEndPoint);
  bait->Move(1.0f, at, QuatIdentity(), out, rot);
  EXPECT_EQ(bait->currentBlock, 0) << "an equal distance is an ordinary step";
  // The values are logged only when a point is skipped, so the missing text is a second sign that
  // the first Move took the ordinary path.
  EXPECT_FALSE(world().log().Contains("distanceToPointSqr = "));
  bait->Move(1.0f, at - Vec3(0.0f, 0.0f, 0.5f), QuatIdentity(), out, rot);
  EXPECT_EQ(bait->currentBlock, 1);
  for (const char* line : {"position = ", "currentBlockEndPoint = ", "currentBlock = ", "lastDistanceToPointSqr = ",
                           "distanceToPointSqr = "})
    EXPECT_TRUE(world().log().Contains(line)) << line;
  // It goes on from the point it passed, towards the next one.
  EXPECT_NEAR(out.z, level->graph[0].z + 12.0f * STEP, 1e-3f);
}

TEST_F(BaitTest, AtTheEndItStandsOnTheLastPointPlaysItsFinishAndHides) {
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), BlockJson("FINISH")})}));
  drag->Drag(1.0f);
  ASSERT_TRUE(StepUntil([&] { return g->baitFinished; }, 10.0f));
  EXPECT_FALSE(bait->isMoving);
  EXPECT_EQ(bait->object()->position(), level->graph.back());
  EXPECT_NE(g->gameStage, GameStage::FINISH) << "the bait is faster than a runner without turbo";
  SceneObject* model = anim()->GetChild(0);
  ASSERT_NE(model, nullptr);
  // The finish trigger is taken up by the animator in its own update, so the state is read a
  // little after the bait arrives.
  Step(2);
  EXPECT_EQ(bait->amimator->currentStateName(), "BaitFinish");
  EXPECT_TRUE(model->activeSelf());
  Seconds(1.2f);
  EXPECT_EQ(bait->amimator->currentStateName(), "Transition");
  EXPECT_FALSE(model->activeSelf());
  EXPECT_FALSE(bait->amimator->IsTriggerSet("Finish")) << "set once and used";
  Vec3 at = bait->object()->position();
  Seconds(0.5f);
  EXPECT_EQ(bait->object()->position(), at);
}

TEST_F(BaitTest, OnceThePlayerHasFinishedTheBaitStopsShortOfItsNextPoint) {
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), BlockJson("FINISH")})}));
  drag->Drag(1.0f);
  Step(10);
  g->Finish();
  ASSERT_EQ(g->gameStage, GameStage::FINISH);
  // The bait closes in on the point but may not take the step that would reach it. At its usual
  // speed half a second would carry it several units, so an unchanged position means it is held,
  // not slow.
  ASSERT_TRUE(StepUntil([&] { return glm::distance(bait->object()->position(), bait->currentBlockEndPoint) < 0.3f; }, 3.0f));
  Vec3 at = bait->object()->position();
  Seconds(0.5f);
  EXPECT_EQ(bait->object()->position(), at);
  EXPECT_EQ(bait->currentBlock, 0);
  EXPECT_TRUE(bait->isMoving) << "it keeps trying, and never reaches the point";
}

}  // namespace
}  // namespace runners_test
