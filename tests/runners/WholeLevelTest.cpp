// Whole runs through the real physics: the bot on every shipped level, squeezing through wall
// openings, rails, the trampoline, a bounce off a wall, falls and revives.
#include <algorithm>

#include "RunnerTestKit.h"
#include "platform/audio/HeadlessAudio.h"
#include "platform/core/Log.h"
#include "platform/render/ParticleSystem.h"
#include "platform/services/HeadlessServices.h"
#include "scene/Tuning.h"

namespace runners_test {
namespace {

// All levels are played in one game, moving on with NextLevel, so anything a run leaves behind
// would show up in the level after it.
TEST_F(RunnerTest, BotFinishesEveryShippedLevelWithoutTouchingAWall) {
  Launch(0);
  const int levels = int(db().levels.size());
  bool sawChase = false, sawRush = false;
  for (int i = 0; i < levels; ++i) {
    SCOPED_TRACE("level " + std::to_string(i));
    if (i > 0) g->NextLevel(false);
    ASSERT_EQ(g->currentLevel, i);
    // BotStep makes a new pilot when there is none, so nothing kept from the last level steers
    // this one.
    pilot.reset();
    bounces = 0;
    int bestTurbo = 0;
    drag->Drag(1.0f);
    for (int s = 0; s < int(90.0f / STEP) && g->gameStage == GameStage::GAME; ++s) {
      BotStep();
      // The highest level is noted during the run because finishing clears the turbo.
      bestTurbo = std::max(bestTurbo, g->turboLevel);
      // Adds one for each step in contact, not one per bounce as RunWithBot does; for an expected
      // zero this makes no difference.
      bounces += player->hittingObstacle ? 1 : 0;
    }
    ASSERT_EQ(g->gameStage, GameStage::FINISH);
    EXPECT_EQ(bounces, 0);
    EXPECT_EQ(level->nextObstacleBlockIndex, -1) << "every wall passed";
    int wallBlocks = 0;
    // Counts blocks that carry walls, not single walls: a block with three walls adds one. With
    // seven such blocks the turbo should peak at 4 in a gem rush and at 5 otherwise.
    for (const auto& b : db().levels[size_t(i)].blocks) wallBlocks += b.obstacle != nullptr;
    if (g->GetCurrentLevelType() == LevelType::GEM_RUSH) {
      sawRush = true;
      EXPECT_EQ(bestTurbo, std::min(wallBlocks, 4));
      EXPECT_GT(player->catchedGems, 0);
    } else {
      sawChase = true;
      EXPECT_EQ(bestTurbo, std::min(wallBlocks, 5));
    }
  }
  // Without a level of each kind, one of the two turbo rules above would go unchecked.
  EXPECT_TRUE(sawChase && sawRush);
}

// Width and height add up to 2, so the width alone sets the box. A cell is 0.2: at 0.56 the runner
// fits the 0.6 slot, at 0.66 it does not. For the slit the height decides: 1.44 wide is 0.56 high
// and fits, 1.34 wide is 0.66 high and hits.
TEST_F(RunnerTest, ASqueezeFitsAnOpeningExactlyWhenItsBoxFitsTheOpenCells) {
  struct Case {
    const char* wall;
    float width;
    bool fits;
  };
  // SLOT opens 3 cells (0.6) wide and 12 high, SLIT 13 wide and 3 (0.6) high.
  const Case cases[] = {{"SLOT", 0.56f, true}, {"SLOT", 0.66f, false}, {"SLIT", 1.44f, true}, {"SLIT", 1.34f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wall) + " at " + std::to_string(c.width));
    LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"),
                                                 WallsJson(WallId(c.wall), 1), BlockJson("FINISH")})}));
    // SqueezeTo works only in a running game, so a small drag starts it first.
    drag->Drag(1.0f);
    SqueezeTo(c.width);
    ASSERT_NEAR(width(), c.width, 1e-4f);
    bool hit = false;
    for (int s = 0; s < int(20.0f / STEP) && g->gameStage == GameStage::GAME && !hit; ++s) {
      Step();
      hit = player->hittingObstacle;
    }
    EXPECT_EQ(!hit, c.fits);
    if (c.fits) {
      // No hit alone would also be true of a runner that never got to the wall; the finish proves
      // it went through.
      EXPECT_EQ(g->gameStage, GameStage::FINISH);
    }
  }
}

TEST_F(RunnerTest, ACellHitSendsTheRunnerBackAndUpAndTheNextTryGoesThroughTheDent) {
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"),
                                               WallsJson(WallId("SLIT"), 1), BlockJson("FINISH")})}));
  drag->Drag(1.0f);  // 1.15 wide: too tall for the slit
  // After the first drag the runner is about 0.855 high and the slit opens only 0.6, so a hit is
  // certain.
  ASSERT_TRUE(StepUntil([&] { return player->hittingObstacle; }, 10.0f));
  const float hitZ = position().z;
  float lowestZ = hitZ, highest = position().y;
  int bounceCount = 1;
  // The contact that ended the wait is already counted as the first bounce, so it must not be
  // counted again.
  bool wasHit = true;
  const double hitTime = world().time().time;
  double restTime = -1.0;
  for (int s = 0; s < int(20.0f / STEP) && g->gameStage == GameStage::GAME; ++s) {
    Step();
    Vec3 v = body()->velocity();
    // Takes the first step at which the sideways velocity is exactly zero. Height is left out, as
    // the bounce also throws the runner up.
    if (restTime < 0.0 && v.x == 0.0f && v.z == 0.0f) restTime = world().time().time;
    lowestZ = std::min(lowestZ, position().z);
    highest = std::max(highest, position().y);
    if (player->hittingObstacle && !wasHit) ++bounceCount;
    wasHit = player->hittingObstacle;
  }
  EXPECT_GT(hitZ - lowestZ, 1.5f) << "visibly back";
  EXPECT_GT(highest, 0.05f) << "and up";
  ASSERT_GE(restTime, 0.0);
  EXPECT_LT(restTime - hitTime, 2.0) << "the floor brings the push back to rest: no drift is left over";
  EXPECT_EQ(bounceCount, 1) << "the cells it touched fell away, so the same shape passes next time";
  EXPECT_EQ(g->gameStage, GameStage::FINISH);
  EXPECT_EQ(g->turboLevel, 0);
}

// No bot and no squeezing here: the runner keeps its start shape and gets past each wall only by
// knocking cells out of it.
TEST_F(RunnerTest, ABounceJustBeforeATurnLeavesTheRunnerOnTheTrack) {
  // Three wide-and-flat walls hit at the start width, the last 7 units before a turn; a push still
  // carrying the runner as it turns would throw it off the far side.
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), WallsJson(WallId("SLIT"), 3),
                                               BlockJson("TURN_RIGHT"), BlockJson("STRAIGHT_LINE"), BlockJson("TURN_LEFT"),
                                               BlockJson("STRAIGHT_LINE"), BlockJson("FINISH")})}));
  drag->Drag(1.0f);
  int hits = 0;
  bool wasHit = false;
  while (g->gameStage == GameStage::GAME && world().time().time < 60.0) {
    Step();
    // Counts the start of a contact, not each step of it, so hits is the number of bounces.
    hits += player->hittingObstacle && !wasHit;
    wasHit = player->hittingObstacle;
  }
  // At least one bounce per wall; a wall may take more than one before the dent is big enough.
  EXPECT_GE(hits, 3);
  EXPECT_EQ(g->gameStage, GameStage::FINISH);
}

// The widths 1.4 and 1.3 sit on either side of the 1.35 gap, and 0.25 is the narrowest the runner
// can get. The sloping rails are run at turbo 4 only.
TEST_F(RunnerTest, RailsHoldAWideRunnerAndDropANarrowOneIntoGameOverWithinASecond) {
  struct Case {
    const char* rails;
    int turbo;
    float width;
    bool rides;
  };
  // The bars' inner edges are 1.35 apart: the start shape (1.15) drops between them, a wide one
  // rides. At turbo 4 a faller must still end its run before it could reach the side of the next
  // platform.
  const Case cases[] = {{"RAILS", 0, 1.6f, true},            {"RAILS", 0, 1.4f, true},
                        {"RAILS", 0, 1.3f, false},           {"RAILS", 0, 1.15f, false},
                        {"RAILS", 0, 0.25f, false},          {"RAILS", 4, 1.15f, false},
                        {"ASCENDING_RAILS", 4, 1.6f, true},  {"ASCENDING_RAILS", 4, 1.15f, false},
                        {"DESCENDING_RAILS", 4, 1.6f, true}, {"DESCENDING_RAILS", 4, 1.15f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rails) + " turbo " + std::to_string(c.turbo) + " width " + std::to_string(c.width));
    LaunchWith(LevelsJson({LevelJson("GEM_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), BlockJson(c.rails),
                                               BlockJson("STRAIGHT_LINE"), BlockJson("FINISH")})}));
    drag->Drag(1.0f);
    SqueezeTo(c.width);
    // Set once the run has begun; the straight before the rails gives the runner room to reach the
    // higher speed.
    g->turboLevel = c.turbo;
    float leftTrack = -1.0f;
    while (g->gameStage == GameStage::GAME && world().time().time < 20.0) {
      Step();
      // Below the track's surface under it (rising or falling along the rails): dropped off it.
      const Vec3 from = level->graph[1], to = level->graph[2];
      float surface = player->currentBlock < 2 ? from.y : to.y;
      if (player->currentBlock == 2) {
        // The share of the rails block covered, measured on the ground plane so that the fall
        // itself does not change it. Halfway along, the surface is taken midway between the
        // heights of the two end points.
        float covered = glm::length(Vec2(position().x - from.x, position().z - from.z)) /
                        glm::length(Vec2(to.x - from.x, to.z - from.z));
        // Clamped so that a runner slightly before or beyond the block is compared with the nearer
        // end and not with a slope extended past it.
        surface = from.y + (to.y - from.y) * std::clamp(covered, 0.0f, 1.0f);
      }
      // Only the first drop is kept, as the time of the fall is measured from it. The 0.05 lets
      // the body sink a little without counting as fallen.
      if (leftTrack < 0.0f && position().y < surface - 0.05f) leftTrack = float(world().time().time);
    }
    if (c.rides) {
      EXPECT_EQ(g->gameStage, GameStage::FINISH);
      EXPECT_LT(leftTrack, 0.0f) << "never dropped";
    } else {
      ASSERT_EQ(g->gameStage, GameStage::GAME_OVER);
      EXPECT_EQ(player->currentBlock, 2) << "fell in the rails block";
      EXPECT_LT(float(world().time().time) - leftTrack, 1.0f) << "the fall ends the run within a second";
      int overs = 0;
      Seconds(1.5f);  // on through the deeper volume
      // The log is searched after the extra time, so a second GameOver set off further down would
      // be found.
      for (const std::string& line : world().log().captured()) overs += line.find("GameOver") != std::string::npos;
      EXPECT_EQ(overs, 1) << "the run ends once";
    }
  }
}

TEST_F(RunnerTest, TrampolineThrowsTheRunnerOverTheRestOfItsBlockOntoTheNext) {
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), BlockJson("TRAMPLIN"),
                                               BlockJson("STRAIGHT_LINE"), BlockJson("FINISH")})}));
  // The track has no turns, so z alone tells how far along it the runner is.
  const float trampolineStart = level->graph[1].z, trampolineEnd = level->graph[2].z;
  for (int turbo : {0, 4}) {
    SCOPED_TRACE(turbo);
    g->NextLevel(true);
    drag->Drag(1.0f);
    g->turboLevel = turbo;  // faster and lower
    float takeOff = -1.0f, landing = -1.0f, peak = 0.0f;
    while (g->gameStage == GameStage::GAME && landing < 0.0f && world().time().time < 30.0) {
      Step();
      // The flight is read from the height: above 0.05 it has begun, below 0.01 it is over. The
      // gap between the two keeps one step from counting as both.
      if (takeOff < 0.0f && position().y > 0.05f) takeOff = position().z;
      if (takeOff >= 0.0f) peak = std::max(peak, position().y);
      if (takeOff >= 0.0f && position().y < 0.01f) landing = position().z;
    }
    ASSERT_GE(landing, 0.0f);
    EXPECT_GT(takeOff, trampolineStart);
    EXPECT_LT(takeOff, trampolineStart + 2.0f);
    // The flight must end past the trampoline block's end point, which shows that giving up that
    // point in the air did not spoil the landing.
    EXPECT_GT(landing, trampolineEnd + 1.0f) << "over the rest of the block";
    EXPECT_LT(landing, trampolineStart + 12.0f) << "short of the first place a wall can stand";
    EXPECT_GT(peak, 0.25f);
    EXPECT_EQ(player->currentBlock, 3);
    ASSERT_TRUE(StepUntil([&] { return g->gameStage != GameStage::GAME; }, 10.0f));
    EXPECT_EQ(g->gameStage, GameStage::FINISH);
  }
}

// ---- a shape held all the way ---------------------------------------------------------------

// A player who squeezes once at the start and then holds the shape. A wall it does not fit bounces
// it back, with the cells it touched knocked loose, so that the same shape gets further at each try
// and through at last: every run ends, finished or fallen. A bounce off a wall can throw the
// character back into the pass trigger of the wall before, which has counted already: it must
// not count again (it would swap walls further on for their cubes, drain the pools of walls, and
// the pools' recall would stand a fresh wall of cubes in front of the character, for ever).
struct HeldShapeRun {
  bool ended = false;
  int walls = 0, passes = 0;
  bool poolRanDry = false;
  bool wallsInOrder = true;
};

HeldShapeRun HoldShape(RunnerTest& t, float drag, float maxSeconds) {
  HeldShapeRun r;
  for (const auto& b : t.db().levels[size_t(t.g->currentLevel)].blocks)
    if (b.type == BlockType::STRAIGHT_LINE && b.obstacle) r.walls += b.ammountOfObstacles;
  t.g->isSound = true;
  GetHeadlessAudio(t.world())->Clear();
  t.world().log().ClearCaptured();
  t.drag->Drag(drag);  // starts the run and squeezes
  int next = t.level->nextObstacleBlockIndex;
  for (int s = 0; s < int(maxSeconds / STEP) && t.g->gameStage == GameStage::GAME; ++s) {
    t.Step();
    int now = t.level->nextObstacleBlockIndex;
    r.wallsInOrder &= now >= next || now == -1;
    next = now == -1 ? next : now;
  }
  r.ended = t.g->gameStage != GameStage::GAME;
  r.passes = GetHeadlessAudio(t.world())->PlayCount("obstacle") + GetHeadlessAudio(t.world())->PlayCount("explosion");
  for (const std::string& line : t.world().log().captured()) r.poolRanDry |= line.find("is empty") != std::string::npos;
  return r;
}

TEST_F(RunnerTest, AShapeHeldWideOnLevel45BoresThroughEveryWallOnceAndFinishes) {
  Launch(44);
  HeldShapeRun r = HoldShape(*this, -200.0f, 150.0f);  // as wide and flat as it goes
  EXPECT_EQ(width(), player->maxScaleX);
  EXPECT_TRUE(r.ended) << "still bouncing in block " << player->currentBlock;
  EXPECT_EQ(g->gameStage, GameStage::FINISH);
  EXPECT_LT(world().time().time, 60.0);
  EXPECT_EQ(r.passes, r.walls) << "each wall counts once";
  EXPECT_EQ(level->nextObstacleBlockIndex, -1);
  EXPECT_TRUE(r.wallsInOrder);
  EXPECT_FALSE(r.poolRanDry);
}

TEST_F(RunnerTest, OnEveryShippedLevelAHeldShapeFinishesOrFallsAndNoPoolOfWallsRunsDry) {
  Launch(0);
  const int levels = int(db().levels.size());
  for (float drag : {-200.0f, 200.0f}) {
    for (int i = 0; i < levels; ++i) {
      SCOPED_TRACE("level " + std::to_string(i + 1) + (drag < 0 ? ", wide" : ", tall"));
      g->currentLevel = i;
      g->NextLevel(true);
      HeldShapeRun r = HoldShape(*this, drag, 150.0f);
      EXPECT_TRUE(r.ended) << "still running in block " << player->currentBlock;
      EXPECT_LE(r.passes, r.walls) << "a wall counted twice";
      if (g->gameStage == GameStage::FINISH) {
        EXPECT_EQ(r.passes, r.walls);
      }
      EXPECT_TRUE(r.wallsInOrder);
      EXPECT_FALSE(r.poolRanDry);
    }
  }
}

// ---- revives ---------------------------------------------------------------------------------

TEST_F(RunnerTest, ReviveAfterAFallResumesAtRestFromTheNextEndPointAndStaysOnTheTrack) {
  // A turn after the revive: a character that kept the speed of its fall would turn early there
  // and leave the track.
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), BlockJson("RAILS"),
                                               BlockJson("STRAIGHT_LINE"), BlockJson("TURN_RIGHT"),
                                               BlockJson("STRAIGHT_LINE"), BlockJson("FINISH")})}));
  drag->Drag(1.0f);
  SqueezeTo(0.25f);
  ASSERT_TRUE(StepUntil([&] { return g->gameStage == GameStage::GAME_OVER; }, 20.0f));
  // Kept now, because the revive moves the player on to the next block and changes
  // currentBlockEndPoint.
  const Vec3 railsEnd = player->currentBlockEndPoint;
  ASSERT_EQ(railsEnd, level->graph[2]);
  g->turboLevel = 3;
  Seconds(1.0f);  // the failed screen is up; the character keeps falling
  // Makes sure there is a real fall to cancel; otherwise the checks for zero velocity below would
  // prove little.
  ASSERT_LT(player->rb->velocity().y, -5.0f);
  g->Revive();
  EXPECT_EQ(g->gameStage, GameStage::GAME);
  EXPECT_EQ(g->turboLevel, 0);
  // The rails are block 2. Reviving inside that block would drop the runner between the bars
  // again, so it goes on from the block's end point.
  EXPECT_EQ(player->currentBlock, 3);
  EXPECT_NEAR(glm::distance(position(), railsEnd + player->object()->forward()), 0.0f, 1e-4f) << "a unit past the point";
  EXPECT_EQ(player->currentSpeed, 0.0f);
  EXPECT_EQ(player->rb->velocity(), Vec3(0.0f));
  EXPECT_EQ(player->rb->angularVelocity(), Vec3(0.0f));
  EXPECT_FALSE(player->rb->state().hasPushes);
  float lowest = position().y;
  int lastBlock = player->currentBlock;
  // The predicate also records the lowest height and furthest block. StepUntil calls it before
  // each step and once at the end, so the final state is included.
  ASSERT_TRUE(StepUntil(
      [&] {
        lowest = std::min(lowest, position().y);
        lastBlock = std::max(lastBlock, player->currentBlock);
        return g->gameStage != GameStage::GAME;
      },
      30.0f));
  EXPECT_EQ(g->gameStage, GameStage::FINISH) << "the rest of the track has no rails";
  EXPECT_GT(lowest, railsEnd.y - 0.5f) << "the character left the track after the revive";
  EXPECT_GT(position().y, railsEnd.y - 0.5f);
  EXPECT_EQ(lastBlock, int(level->graph.size()));
}

// A revive puts the player past the current end point, and after the last block there is no
// further point whose reaching could end the level. The finish is therefore kept pending and
// carried out by the next step.
TEST_F(RunnerTest, ReviveInTheLastBlockFinishesTheLevelInsteadOfStandingAtItsEnd) {
  LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"), BlockJson("FINISH")})}));
  // Index of the last block; last + 1 is what currentBlock holds once the finish has been reached.
  const int last = int(level->graph.size()) - 1;
  // Lost in the last block, and lost after the finish (a "Game Over" contact still counts there).
  for (bool afterFinish : {false, true}) {
    SCOPED_TRACE(afterFinish);
    g->NextLevel(true);
    drag->Drag(1.0f);
    ASSERT_TRUE(StepUntil([&] { return player->currentBlock == (afterFinish ? last + 1 : last); }, 20.0f));
    g->GameOver();
    g->Revive();
    EXPECT_EQ(g->gameStage, GameStage::GAME) << "the revive itself resumes the run";
    // One step is enough: Revive only sets the stage to GAME, and the pending finish is acted on
    // as the run resumes.
    Step();
    EXPECT_EQ(g->gameStage, GameStage::FINISH);
    EXPECT_EQ(player->currentBlock, last + 1);
    EXPECT_TRUE(player->finishParticleSystem->isPlaying());
    // The pending finish has to be cleared once used, or it could end a later run too early.
    EXPECT_FALSE(player->finishOnResume());
  }
}

}  // namespace
}  // namespace runners_test
