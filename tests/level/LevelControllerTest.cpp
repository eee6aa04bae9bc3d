// The level controller's queries and the life of the walls, on a headless game.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "game/GameController.h"
#include "level/LevelController.h"
#include "platform/core/PoolService.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "scene/Tuning.h"

namespace {

using B = BlockType;

// One entry of a test's track list. An entry without a wall count, such as {B::START}, gets 0
// walls, and Track then leaves the block's obstacle fields at their defaults.
struct BlockDef {
  BlockType type;
  int walls = 0;  // of the fixture's wall kind
};

// Each test gets a fresh game from SetUp. The usual order is Track to describe a level, Build to
// set it up, SwapObstacle(0) to find the first wall, then one GrowObstacle per wall passed.
struct LevelLife : ::testing::Test {
  std::unique_ptr<Game> game;
  // A deque, because growing it at the end leaves references to earlier levels valid. Tests hold
  // the references Track returns while further levels are added.
  std::deque<Level> levels;
  int kind = 0;  // the wall kind used: the one with the largest pools

  // A failed ASSERT in here keeps the test body from running, so the tests can rely on a game and
  // on a wall kind with enough walls.
  void SetUp() override {
    std::vector<std::string> errors;
    game = CreateHeadlessGame({}, errors);
    ASSERT_TRUE(game) << (errors.empty() ? "" : errors.front());
    world().StepFrames(1);
    // plainPool() reads kind, so each pool is compared with the largest found so far. The
    // comparison is strict, so the first of equally large pools wins.
    for (size_t i = 0; i < db().obstacles.size(); ++i)
      if (pools().Find(db().obstacles[i].name + "_OBSTACLE")->size() > plainPool().size()) kind = int(i);
    ASSERT_GE(detailedPool().size(), 3) << "the tests need a wall kind used three times in a level";
  }
  World& world() { return game->world(); }
  LevelDatabase& db() { return game->content().levelDatabase; }
  LevelController& lc() { return *game->refs().level; }
  PoolService& pools() { return *world().services().pools; }
  const Obstacle& wallKind() { return db().obstacles[size_t(kind)]; }
  ObjectPool& detailedPool() { return *pools().Find(wallKind().name + "_OBSTACLE_DETAILED"); }
  ObjectPool& plainPool() { return *pools().Find(wallKind().name + "_OBSTACLE"); }

  // Appends a level to the fixture's list and returns a reference to it. Every walled block uses
  // the same wall kind, and its obstacle pointer points into the level database's own list, so it
  // holds only while that list keeps its elements in place.
  const Level& Track(std::initializer_list<BlockDef> blocks) {
    Level& l = levels.emplace_back();
    l.type = LevelType::JELLY_RUSH;
    for (const BlockDef& s : blocks) {
      Level::Block b;
      b.type = s.type;
      if (s.walls > 0) {
        b.obstacleID = kind;
        b.ammountOfObstacles = s.walls;
        b.obstacle = &db().obstacles[size_t(kind)];
      }
      l.blocks.push_back(b);
    }
    return l;
  }
  // May be called again within a test, which is how the tests change levels. It does not choose
  // the next wall: SwapObstacle(0) has to follow each Build for that.
  void Build(const Level& l) {
    lc().Init(l);
    lc().VisualizeLevel(ColorPreset{});
  }
  SceneObject* Holder(int k) { return lc().GetObstacleContainer(k); }
  // The detailed wall standing at local z in block k's holder, if any.
  SceneObject* DetailedAt(int k, float z) {
    // A plain wall can stand at the same z in the same holder, so position alone is not enough;
    // IsTaken on the detailed pool tells the two apart.
    for (SceneObject* c : Holder(k)->children())
      if (detailedPool().IsTaken(c) && std::abs(c->localPosition().z - z) < 1e-4f) return c;
    return nullptr;
  }
};

// START, STRAIGHT_LINE (2 walls), TURN_RIGHT, STRAIGHT_LINE (1 wall): the walls become detailed one
// after another as they are passed, and each echo stands where the passed wall stood.
TEST_F(LevelLife, NextWallFollowsThePlayerThroughTwoBlocks) {
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE, 2}, {B::TURN_RIGHT}, {B::STRAIGHT_LINE, 1}, {B::FINISH}});
  Build(l);
  // The plain wall is fetched before the swap, so that the test can see it hidden afterwards and
  // still at index 0 at the end.
  SceneObject* first = lc().GetObstacleObject(1, 0);
  ASSERT_TRUE(first);
  lc().SwapObstacle(0);  // the run starts
  // The two counters run one apart: currentObstacleCount counts the approached wall from 1,
  // growObstacleCount is its index from 0. Over this track the pair goes 1/0, 2/1, then 1/0 again
  // in block 3.
  EXPECT_EQ(lc().nextObstacleBlockIndex, 1);
  EXPECT_EQ(lc().currentObstacleCount, 1);
  EXPECT_EQ(lc().growObstacleCount, 0);
  EXPECT_FALSE(first->activeSelf()) << "the plain wall gives way";
  // Two walls in a block stand at local z -2 and 2, so the first one approached is at -2.
  SceneObject* d0 = DetailedAt(1, -2.0f);
  ASSERT_TRUE(d0) << "its wall of cubes stands in its place";
  EXPECT_NEAR(glm::distance(lc().nextObstaclePosition, d0->position()), 0.0f, 1e-4f);
  EXPECT_NEAR(lc().nextObstaclePosition.z, 28.0f, 1e-4f);
  EXPECT_FALSE(lc().IsObstacleLastInBlock(1));

  lc().GrowObstacle(1);  // the first wall is passed
  EXPECT_EQ(lc().nextObstacleBlockIndex, 1);
  EXPECT_EQ(lc().currentObstacleCount, 2);
  EXPECT_EQ(lc().growObstacleCount, 1) << "names the wall now being approached";
  EXPECT_TRUE(lc().IsObstacleLastInBlock(1));
  ASSERT_TRUE(DetailedAt(1, 2.0f));
  // The echo: a plain wall appended to the holder at the passed wall's place.
  SceneObject* echo = Holder(1)->GetChild(Holder(1)->childCount() - 2);
  EXPECT_TRUE(plainPool().IsTaken(echo));
  EXPECT_NEAR(echo->localPosition().z, -2.0f, 1e-4f);

  lc().GrowObstacle(1);  // the second
  EXPECT_EQ(lc().nextObstacleBlockIndex, 3);
  EXPECT_EQ(lc().currentObstacleCount, 1);
  EXPECT_EQ(lc().growObstacleCount, 0);
  ASSERT_TRUE(DetailedAt(3, 0.0f));
  // This time the next detailed wall went into block 3's holder, so the echo is the last child of
  // block 1's.
  EXPECT_NEAR(Holder(1)->GetChild(Holder(1)->childCount() - 1)->localPosition().z, 2.0f, 1e-4f)
      << "the second echo copies the second wall";
  EXPECT_TRUE(DetailedAt(1, -2.0f) && DetailedAt(1, 2.0f)) << "passed walls stay until the level ends";

  lc().GrowObstacle(3);  // the last
  EXPECT_EQ(lc().nextObstacleBlockIndex, -1);
  // The plain walls keep their indices 0 .. n - 1 in front of what was added.
  EXPECT_EQ(lc().GetObstacleObject(1, 0), first);
}

// The answer covers the asked block as well as those up to the next wall. A turn or the start
// block in that stretch makes it false, and so does asking from a block beyond the wall.
TEST_F(LevelLife, OnlyStraightBlocksBetweenThePlayerAndTheNextWall) {
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE}, {B::TURN_RIGHT}, {B::STRAIGHT_LINE, 1}, {B::FINISH}});
  Build(l);
  lc().SwapObstacle(0);
  ASSERT_EQ(lc().nextObstacleBlockIndex, 3);
  struct Case {
    int block;
    // With the wall in block 3, block 1 is straight itself but has the turn at 2 ahead of it,
    // block 3 is the wall's own block, and block 4 already lies past it.
    bool straight;
  } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, false}};
  for (const Case& c : cases) EXPECT_EQ(lc().IsOnlyStraitBetween(c.block), c.straight) << "from block " << c.block;
  const Level& straight = Track({{B::START}, {B::STRAIGHT_LINE}, {B::STRAIGHT_LINE}, {B::STRAIGHT_LINE, 1}, {B::FINISH}});
  Build(straight);
  lc().SwapObstacle(0);
  EXPECT_TRUE(lc().IsOnlyStraitBetween(1));
  EXPECT_TRUE(lc().IsOnlyStraitBetween(2));
  EXPECT_FALSE(lc().IsOnlyStraitBetween(0)) << "the start block is not straight";
}

// With no wall on the track the search runs out and leaves -1, and the wall queries must answer
// false, 0 or null for every block instead of reaching for a wall.
TEST_F(LevelLife, LevelWithoutWallsHasNoNextWall) {
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE}, {B::RAILS}, {B::STRAIGHT_LINE}, {B::FINISH}});
  Build(l);
  lc().SwapObstacle(0);
  EXPECT_EQ(lc().nextObstacleBlockIndex, -1);
  for (int k = 0; k < 5; ++k) {
    EXPECT_FALSE(lc().IsOnlyStraitBetween(k)) << k;
    EXPECT_EQ(lc().GetObstaclesCount(k), 0);
    EXPECT_EQ(lc().GetObstacleObject(k, 0), nullptr);
  }
  lc().GrowObstacle(1);  // a stray pass changes nothing
  EXPECT_EQ(lc().nextObstacleBlockIndex, -1);
}

// Pooled walls are reused, so whatever a smash did to the cubes has to be undone before the wall
// is seen again: place, rotation, trigger flag, constraints, gravity and layer.
TEST_F(LevelLife, SmashedWallComesBackWholeWhenReused) {
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE, 1}, {B::FINISH}});
  Build(l);
  lc().SwapObstacle(0);
  SceneObject* wall = DetailedAt(1, 0.0f);
  ASSERT_TRUE(wall);
  // A turbo smash: every cube becomes loose debris on its own layer and flies.
  for (SceneObject* cube : wall->children()) {
    cube->GetComponent<BoxCollider>()->SetTrigger(false);
    Rigidbody* rb = cube->GetComponent<Rigidbody>();
    rb->SetConstraints(RigidbodyConstraints::NONE);
    rb->SetUseGravity(true);
    rb->AddForce({0, 300, 50});
    rb->AddTorque({1, 2, 3});
    cube->SetLayer(Tuning::DEBRIS_LAYER);
  }
  // A cube from the middle of the child list stands for the rest. Its height is noted before the
  // physics runs, so the later check proves that there was something to restore.
  SceneObject* flung = wall->GetChild(wall->childCount() / 2);
  float restingY = flung->localPosition().y;
  world().StepSeconds(0.5f);
  EXPECT_GT(flung->localPosition().y, restingY + 1.0f) << "the debris flew (the physics ran)";
  Build(l);
  lc().SwapObstacle(0);
  ASSERT_EQ(DetailedAt(1, 0.0f), wall) << "the pool gives the same wall back";
  // Only solid cells have a cube, so the child index advances separately from i and j. The
  // children must lie in this loop's order, with i outside and j inside.
  int child = 0;
  const Obstacle& o = wallKind();
  for (int i = 0; i < Obstacle::SIZE; ++i)
    for (int j = 0; j < Obstacle::SIZE; ++j) {
      if (!o.IsSolid(i, j)) continue;
      SceneObject* cube = wall->GetChild(child++);
      // Cells are 0.2 apart, with i running along x and j downwards from y 2.9. Cell i = 1, j = 2
      // belongs at x = 0.2 - 1.4 = -1.2 and y = 2.9 - 0.4 = 2.5.
      EXPECT_NEAR(glm::distance(cube->localPosition(), Vec3(0.2f * i - 1.4f, 2.9f - 0.2f * j, 0.0f)), 0.0f, 1e-5f);
      // A quaternion and its negative describe the same rotation, hence the absolute value: a dot
      // product of 1 or -1 both mean unrotated.
      EXPECT_NEAR(std::abs(glm::dot(cube->localRotation(), QuatIdentity())), 1.0f, 1e-6f);
      EXPECT_TRUE(cube->GetComponent<BoxCollider>()->isTrigger());
      EXPECT_EQ(cube->GetComponent<Rigidbody>()->constraints(), RigidbodyConstraints::FREEZE_ALL);
      EXPECT_FALSE(cube->GetComponent<Rigidbody>()->useGravity());
      EXPECT_EQ(cube->layer(), 0);
    }
  // And it stays put: frozen cubes neither fall nor drift.
  Vec3 restored = flung->localPosition();
  world().StepSeconds(0.3f);
  EXPECT_NEAR(glm::distance(flung->localPosition(), restored), 0.0f, 1e-4f);
}

// Follows one echo from start to end: halfway it is larger, half faded and on a material of its
// own; at the end it is hidden, with scale, shadows and shared materials put back, so the pool can
// hand it out again.
TEST_F(LevelLife, EchoSwellsFadesAndEndsHiddenOnTheThemesColours) {
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE, 1}, {B::FINISH}});
  Build(l);
  GameController* g = game->refs().game;
  lc().SwapObstacle(0);
  lc().GrowObstacle(1);
  // The track's only wall has been passed, so no detailed wall follows the echo and it is the last
  // child.
  SceneObject* echo = Holder(1)->GetChild(Holder(1)->childCount() - 1);
  ASSERT_TRUE(plainPool().IsTaken(echo));
  MeshRenderer* surface = echo->GetChild(0)->GetComponent<MeshRenderer>();
  MeshRenderer* body = echo->GetChild(1)->GetComponent<MeshRenderer>();
  EXPECT_FALSE(surface->castShadows);
  // Stops while the fade is running. The further 0.6 s below bring the total to 1.1 s, by which
  // time it must have ended.
  world().StepSeconds(0.5f);
  ASSERT_TRUE(echo->activeSelf());
  EXPECT_GT(echo->localScale().x, 1.2f);
  EXPECT_GT(echo->localScale().z, echo->localScale().x) << "it swells more in depth";
  ASSERT_TRUE(surface->hasOwnMaterial()) << "the fade touches this wall alone";
  EXPECT_NE(surface->sharedMaterial(), g->obstacleSurface);
  Color mid = surface->sharedMaterial()->GetColor("_main_color");
  EXPECT_GT(mid.a, 0.0f);
  EXPECT_LT(mid.a, 0.5f);
  EXPECT_GE(mid.r, g->skin.color.r - 1e-4f);
  EXPECT_EQ(surface->sharedMaterial()->renderQueue(), 3001);
  EXPECT_EQ(g->obstacleSurface->GetColor("_main_color"), g->currentPreset.obstacleSurface) << "the shared material is untouched";
  world().StepSeconds(0.6f);
  EXPECT_FALSE(echo->activeSelf());
  EXPECT_EQ(echo->localScale(), Vec3(1.0f));
  // The same pointer as the shared material is expected, not merely an equal colour, since a
  // leftover copy would miss later changes to the shared one.
  EXPECT_EQ(surface->sharedMaterial(), g->obstacleSurface);
  EXPECT_EQ(body->sharedMaterial(), g->obstacleBody);
  EXPECT_EQ(surface->sharedMaterial()->GetColor("_main_color"), g->currentPreset.obstacleSurface);
  EXPECT_EQ(body->sharedMaterial()->GetColor("_main_color"), g->currentPreset.obstacleBody);
  EXPECT_TRUE(surface->castShadows);
  EXPECT_EQ(lc().fadingCount(), 0);
}

// A level change while an echo still fades: the echo goes back whole, so the wall the pool gives
// out next is a plain wall at scale 1 on the shared materials.
TEST_F(LevelLife, LevelChangeEndsRunningFades) {
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE, 2}, {B::FINISH}});
  Build(l);
  lc().SwapObstacle(0);
  lc().GrowObstacle(1);
  lc().GrowObstacle(1);
  // Short enough that both echoes are still fading when the level changes; the next check makes
  // sure of it.
  world().StepSeconds(0.3f);
  ASSERT_EQ(lc().fadingCount(), 2);
  Build(Track({{B::START}, {B::STRAIGHT_LINE, 3}, {B::STRAIGHT_LINE, 3}, {B::FINISH}}));
  EXPECT_EQ(lc().fadingCount(), 0);
  EXPECT_EQ(lc().runningRoutines(), 0);
  GameController* g = game->refs().game;
  for (int k : {1, 2})
    for (int i = 0; i < 3; ++i) {
      SceneObject* w = lc().GetObstacleObject(k, i);
      ASSERT_TRUE(w);
      EXPECT_TRUE(w->activeSelf());
      EXPECT_EQ(w->localScale(), Vec3(1.0f));
      EXPECT_EQ(w->GetChild(0)->GetComponent<MeshRenderer>()->sharedMaterial(), g->obstacleSurface);
      EXPECT_EQ(w->GetChild(1)->GetComponent<MeshRenderer>()->sharedMaterial(), g->obstacleBody);
    }
  // Together with the 0.3 s before the change this is longer than a whole fade, so a fade that had
  // survived would have hidden its wall by now.
  world().StepSeconds(1.0f);
  for (int k : {1, 2})
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(lc().GetObstacleObject(k, i)->activeSelf()) << "no stopped fade hides it later";
}

// Passed walls of cubes stay on the track, so a long enough track uses up their pool. The
// controller must then take the passed ones back and still put a wall at the next place.
TEST_F(LevelLife, RanOutOfDetailedWallsRecallsThePassedOnes) {
  // One straight block more than the pool has walls of cubes.
  int size = detailedPool().size();
  ASSERT_GT(size, 0);
  // Track returns a const level, so a copy is stored that can be extended. The source is itself an
  // element of the deque, and stays valid while the copy is appended.
  Level& l = levels.emplace_back(Track({{B::START}}));
  for (int i = 0; i <= size; ++i) {
    Level::Block b;
    b.type = B::STRAIGHT_LINE;
    b.obstacleID = kind;
    b.ammountOfObstacles = 1;
    b.obstacle = &wallKind();
    l.blocks.push_back(b);
  }
  l.blocks.push_back({B::FINISH});
  // Each block also needs a plain wall from the start, so the plain pool must cover the whole
  // track, or the test would run short of the wrong kind.
  ASSERT_LE(size + 1, plainPool().size());
  Build(l);
  lc().SwapObstacle(0);
  SceneObject* firstDetailed = DetailedAt(1, 0.0f);
  ASSERT_TRUE(firstDetailed);
  // SwapObstacle took one wall of cubes and each pass takes one more. With a pool of 3, the passes
  // of blocks 1 and 2 bring the total to 3, and block 3 is next with none free.
  for (int k = 1; k < size; ++k) lc().GrowObstacle(k);
  ASSERT_EQ(lc().nextObstacleBlockIndex, size);
  EXPECT_EQ(detailedPool().freeCount(), 0);
  lc().GrowObstacle(size);  // the next wall needs one more
  EXPECT_EQ(lc().nextObstacleBlockIndex, size + 1);
  EXPECT_EQ(detailedPool().takenCount(), 1) << "every wall of cubes came back, one went out again";
  ASSERT_TRUE(DetailedAt(size + 1, 0.0f));
  EXPECT_EQ(DetailedAt(1, 0.0f), nullptr) << "the passed walls of cubes left the track";
  EXPECT_NEAR(glm::distance(lc().nextObstaclePosition, DetailedAt(size + 1, 0.0f)->position()), 0.0f, 1e-4f);
}

// A smash passes a wall without an echo; the next echo still copies the wall being passed, and a
// counter out of range never reaches for a child that is not there.
TEST_F(LevelLife, EchoCopiesTheWallBeingPassedAfterASmash) {
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE, 3}, {B::FINISH}});
  Build(l);
  lc().SwapObstacle(0);
  lc().SwapObstacle(1);  // wall 0 smashed in turbo
  EXPECT_EQ(lc().growObstacleCount, 1);
  // New children are appended, so the count before the call is the index of the first one added,
  // which is the echo.
  int before = Holder(1)->childCount();
  lc().GrowObstacle(1);  // wall 1 passed
  ASSERT_EQ(Holder(1)->childCount(), before + 2);  // its echo and the next wall of cubes
  // Three walls stand at local z -3, 0 and 3. A 0 here means that wall 1 was copied; an index
  // counted by echoes instead of passed walls would have given -3.
  EXPECT_NEAR(Holder(1)->GetChild(before)->localPosition().z, 0.0f, 1e-4f);

  lc().growObstacleCount = 7;  // out of step
  before = Holder(1)->childCount();
  lc().GrowObstacle(1);
  ASSERT_GT(Holder(1)->childCount(), before);
  EXPECT_NEAR(Holder(1)->GetChild(before)->localPosition().z, -3.0f, 1e-4f) << "falls back to the first wall";
  EXPECT_EQ(lc().nextObstacleBlockIndex, -1);

  // Set-up starts the counter over.
  lc().growObstacleCount = 2;
  Build(l);
  EXPECT_EQ(lc().growObstacleCount, 0);
}

// A touched rail part grows to about 1.5 times its size within a quarter of a second, fades while
// still active, and ends hidden at scale 1 on the shared material.
TEST_F(LevelLife, RailPartPopsThenFadesAway) {
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE}, {B::ASCENDING_RAILS}, {B::STRAIGHT_LINE}, {B::FINISH}});
  Build(l);
  SceneObject* part = game->refs().levelContainer->GetChild(2)->Find("Rails_ALT")->GetChild(3);
  ASSERT_TRUE(part);
  MeshRenderer* r = part->GetComponent<MeshRenderer>();
  lc().GrowRailPart(part);
  lc().GrowRailPart(part);  // touched again while fading: one fade
  EXPECT_EQ(lc().fadingCount(), 1);
  world().StepSeconds(0.25f);
  EXPECT_NEAR(part->localScale().x, 1.5f, 0.01f);
  ASSERT_TRUE(r->hasOwnMaterial());
  world().StepSeconds(1.0f);
  Color c = r->sharedMaterial()->GetColor("_main_color");
  EXPECT_LT(c.a, 0.5f);
  EXPECT_TRUE(part->activeSelf());
  // About 2.05 s have passed since the touch, counting the two steps above.
  world().StepSeconds(0.8f);
  EXPECT_FALSE(part->activeSelf());
  EXPECT_EQ(part->localScale(), Vec3(1.0f));
  EXPECT_EQ(r->sharedMaterial(), game->refs().game->railPart);
}

TEST_F(LevelLife, QueriesReadTheLevel) {
  // The pattern is added and Init run before its address is taken below, because adding to the
  // list can move its elements.
  db().gemPatterns.push_back({"THREE", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}});
  db().Init();
  Level& l = levels.emplace_back(Track({{B::START}, {B::STRAIGHT_LINE, 2}, {B::RAILS}, {B::STRAIGHT_LINE}, {B::FINISH}}));
  const GemPattern* three = &db().gemPatterns.back();
  // The straight block and the rails share the three-gem pattern, so counting both would give 6
  // where 3 is expected.
  l.blocks[1].gemPatternID = l.blocks[2].gemPatternID = int(db().gemPatterns.size()) - 1;
  l.blocks[1].gemPattern = l.blocks[2].gemPattern = three;
  l.bait = &db().baits[0];
  Build(l);
  EXPECT_EQ(lc().GemsInLevel(), 3) << "gems on the rails do not count";
  EXPECT_EQ(lc().GetBait(), &db().baits[0]);
  EXPECT_EQ(lc().GetBlockType(2), B::RAILS);
  EXPECT_TRUE(lc().HasBlock(4));
  EXPECT_FALSE(lc().HasBlock(5));
  EXPECT_EQ(lc().GetObstaclesCount(1), 2);
  EXPECT_EQ(lc().GetObstacle(1), &wallKind());
  EXPECT_EQ(lc().GetObstacle(2), nullptr);
  EXPECT_EQ(lc().GetObstacleObject(1, 5), nullptr);
  EXPECT_EQ(lc().GetBlockType(99), B::STRAIGHT_LINE) << "outside the level: a plain block, no crash";
  EXPECT_FALSE(lc().IsObstacleLastInBlock(99));
}

// A long track draws only the blocks near the character: every block that starts within the
// drawn stretch ahead (or ends within the one behind) is drawn, none a block's length past it;
// a short level is drawn whole, its pooled blocks included.
TEST_F(LevelLife, LongTrackDrawsOnlyTheBlocksNearTheCharacter) {
  std::vector<BlockDef> defs{{B::START}};
  // Turns fall at i = 3, 10, 17 and so on up to 59, so the track bends and the graph points do not
  // lie on one line.
  for (int i = 0; i < 60; ++i) defs.push_back({i % 7 == 3 ? B::TURN_LEFT : B::STRAIGHT_LINE});
  defs.push_back({B::FINISH});
  Level& l = levels.emplace_back();
  l.type = LevelType::JELLY_RUSH;
  for (const BlockDef& d : defs) l.blocks.push_back({.type = d.type});
  Build(l);
  SceneObject* container = lc().levelContainer;
  const std::vector<Vec3>& graph = lc().graph;
  ASSERT_EQ(container->childCount(), int(defs.size()));
  ASSERT_EQ(graph.size(), defs.size());
  // Track distance of each block's end point from the start.
  std::vector<float> end(graph.size(), 0.0f);
  // A block's start is the end of the block before it, so end[k - 1] serves as the start of block
  // k in the checks below.
  for (size_t k = 1; k < graph.size(); ++k) end[k] = end[k - 1] + glm::length(graph[k] - graph[k - 1]);
  float longest = 0.0f;
  for (size_t k = 1; k < graph.size(); ++k) longest = std::max(longest, end[k] - end[k - 1]);
  // Both ends and the middle of the track are tried one after another on the same level, so blocks
  // drawn for an earlier position must also be switched off again.
  for (int at : {0, 1, 30, int(graph.size()) - 1}) {
    lc().DrawBlocksNear(at);
    for (int k = 0; k < int(graph.size()); ++k) {
      const bool drawn = container->GetChild(k)->drawn();
      const float start = k > 0 ? end[size_t(k - 1)] : 0.0f;
      // The block right after the character's starts where that one ends, so ahead is 0 for it and
      // it must be drawn. Blocks between the must-draw and must-not-draw limits are left
      // unchecked, with the longest block as the margin.
      const float ahead = start - end[size_t(at)];         // to the block's start, from the character's block end
      const float behind = end[size_t(at)] - end[size_t(k)];  // from the block's end, back to it
      if (k == at) { EXPECT_TRUE(drawn) << "the character's own block"; }
      if (k > at && ahead <= LevelController::DRAWN_AHEAD) { EXPECT_TRUE(drawn) << "block " << k << " from " << at; }
      if (k > at && ahead > LevelController::DRAWN_AHEAD + longest) { EXPECT_FALSE(drawn) << "block " << k << " from " << at; }
      if (k < at && behind <= LevelController::DRAWN_BEHIND - longest) { EXPECT_TRUE(drawn) << "block " << k << " from " << at; }
      if (k < at && behind > LevelController::DRAWN_BEHIND + longest) { EXPECT_FALSE(drawn) << "block " << k << " from " << at; }
    }
  }
  // Leaves the drawn stretch in the middle of the long track, so that the short level is built
  // after blocks have been hidden.
  lc().DrawBlocksNear(30);
  const Level& shortOne = Track({{B::START}, {B::STRAIGHT_LINE}, {B::STRAIGHT_LINE}, {B::FINISH}});
  Build(shortOne);
  lc().DrawBlocksNear(0);
  for (SceneObject* block : container->children()) EXPECT_TRUE(block->drawn()) << block->name;
}

TEST_F(LevelLife, RestoringAWallWithTooFewCubesStopsAtTheLastOne) {
  // Made by hand with a single cube, not taken from a pool, so the restore runs out of children
  // before it runs out of cells.
  SceneObject* wall = world().CreateObject("Short Wall");
  SceneObject* cube = world().CreateObject("Cell", wall);
  cube->SetLocalPosition({5, 5, 5});
  cube->SetLayer(Tuning::DEBRIS_LAYER);
  LevelController::RestoreObstacle(wall, wallKind());
  EXPECT_EQ(cube->layer(), 0);
  // The cube started at y 5, and no cell lies higher than 2.9, so a height below 3 shows that it
  // was put into a cell.
  EXPECT_LT(cube->localPosition().y, 3.0f);
  // A null wall has to be accepted; there is nothing to check afterwards except that the call
  // returns.
  LevelController::RestoreObstacle(nullptr, wallKind());
}

}  // namespace
