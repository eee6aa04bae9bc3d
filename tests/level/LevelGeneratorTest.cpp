/*
 * Tests the level generator from its grid helpers up to whole levels. The helpers give the cells a
 * block takes for a heading and a previous cell, test them against cells already laid, and append
 * them. Generated levels are random, so they are held to rules over many seeds instead of being
 * compared with fixed results, and chances of 0 or 1 are used where an exact outcome is wanted.
 * Generate draws from a Random passed in by the caller, so successive calls continue one sequence
 * and a fresh seed restarts it.
 */
#include <gtest/gtest.h>

#include <map>

#include "level/LevelDatabase.h"
#include "level/LevelGenerator.h"
#include "level/PathGraph.h"
#include "platform/core/Random.h"

namespace {

using B = BlockType;

// Positive yaw turns forward, which is +z, towards +x, so a right turn adds 90 degrees and a left
// turn subtracts 90.
Quat Yaw(float degrees) { return EulerToQuat({0, degrees, 0}); }

// The size check comes first because a failed ASSERT leaves this helper before the loop could
// index past the shorter vector. The tolerance absorbs rounding from rotating with quaternions.
void ExpectCells(const std::vector<Vec3>& got, const std::vector<Vec3>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << "cell " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-4f) << "cell " << i;
    EXPECT_NEAR(got[i].z, want[i].z, 1e-4f) << "cell " << i;
  }
}

// The entries are left at their defaults because only the table sizes matter here: they limit wall
// identifiers to 0 to 3, gem patterns to 0 to 2 and baits to 0 or 1.
LevelDatabase Tables() {
  LevelDatabase db;
  db.obstacles.resize(4);
  db.gemPatterns.resize(3);
  db.baits.resize(2);
  return db;
}

// The chances are positional, so their order matters when reading a call: Preset(12, 0, 0, 0, 0,
// 0, 1, 1, 0) asks for walls, more than one at a time, and nothing else.
LevelGeneratorPreset Preset(int blocks, float turn, float rails, float up, float down, float tramplin, float walls,
                            float multiple, float gems) {
  LevelGeneratorPreset p;
  p.amountOfBlocks = blocks;
  p.turnChance = turn;
  p.railsChance = rails;
  p.ascendingRailsChance = up;
  p.descendingRailsChance = down;
  p.tramplinChance = tramplin;
  p.obstacleChance = walls;
  p.multipleObstacleChance = multiple;
  p.gemPatternChance = gems;
  return p;
}

// The generator's own check: each block laid after the last cell so far stays clear of the cells
// laid before it.
void ExpectCellsKeepClear(const Level& level) {
  // The origin cell stands for START, which is why the loop begins at block 1.
  std::vector<Vec3> cells{Vec3(0, 0, 0)};
  int yaw = 0;
  for (size_t k = 1; k < level.blocks.size(); ++k) {
    B t = level.blocks[k].type;
    std::vector<Vec3> block = LevelGenerator::GetPositionVector(t, Yaw(float(yaw)), cells.back());
    // The check has to run before the cells are added, or the block would collide with itself.
    EXPECT_TRUE(LevelGenerator::PositionCheck(block, cells)) << "block " << k;
    LevelGenerator::AddVectorsToGraph(block, cells);
    // The heading changes only after the turn itself is laid, so the turn uses the old heading and
    // its follower the new one.
    if (t == B::TURN_RIGHT) yaw += 90;
    if (t == B::TURN_LEFT) yaw -= 90;
  }
}

}  // namespace

TEST(LevelGeneratorCells, EachBlockTypeTakesItsCells) {
  struct Case {
    B type;
    std::vector<Vec3> cells;
  };
  const Case cases[] = {
      {B::START, {{0, 0, 1}}},
      {B::RAILS, {{0, 0, 1}}},
      {B::TRAMPLIN, {{0, 0, 1}}},
      {B::STRAIGHT_LINE, {{0, 0, 1}, {0, 0, 2}}},
      {B::FINISH, {{0, 0, 1}, {0, 0, 2}}},
      {B::TURN_LEFT, {{0, 0, 1}, {-1, 0, 2}}},
      {B::TURN_RIGHT, {{0, 0, 1}, {1, 0, 2}}},
      {B::DESCENDING_RAILS, {{0, 0, 1}, {0, -1, 2}}},
      {B::ASCENDING_RAILS, {{0, 0, 1}, {0, 1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Level::BlockTypeName(c.type));
    ExpectCells(LevelGenerator::GetPositionVector(c.type, Yaw(0), {0, 0, 0}), c.cells);
  }
  // Facing +x after a right turn, laid after (3, 1, 4).
  ExpectCells(LevelGenerator::GetPositionVector(B::TURN_RIGHT, Yaw(90), {3, 1, 4}), {{4, 1, 4}, {5, 1, 3}});
  // Yaw turns the offsets but leaves height alone: (0, 0, 1) and (0, 1, 2) become (-1, 0, 0) and
  // (-2, 1, 0).
  ExpectCells(LevelGenerator::GetPositionVector(B::ASCENDING_RAILS, Yaw(-90), {0, 0, 0}), {{-1, 0, 0}, {-2, 1, 0}});
}

// The height limit is exclusive, so 2.9 apart collides and 3.0 apart is clear, above or below.
// Sideways, an offset of 0.49 in both x and z still counts as the same spot, while 0.5 in x does
// not.
TEST(LevelGeneratorCells, PositionCheckCollidesWithinThreeUnitsOfHeightOnTheSameSpot) {
  std::vector<Vec3> graph{{0, 0, 0}, {0, 0, 1}};
  EXPECT_FALSE(LevelGenerator::PositionCheck({{0, 2.9f, 1}}, graph));
  EXPECT_TRUE(LevelGenerator::PositionCheck({{0, 3.0f, 1}}, graph));
  EXPECT_FALSE(LevelGenerator::PositionCheck({{0.49f, -2.5f, 0.49f}}, graph));
  EXPECT_TRUE(LevelGenerator::PositionCheck({{0.5f, 0, 1}}, graph));
  EXPECT_TRUE(LevelGenerator::PositionCheck({{1, 0, 0}, {1, 0, 1}}, graph));
  // With no cells on either side there is nothing to hit, so the check passes.
  EXPECT_TRUE(LevelGenerator::PositionCheck({}, graph));
  EXPECT_TRUE(LevelGenerator::PositionCheck({{0, 0, 0}}, {}));
}

TEST(LevelGeneratorCells, AddVectorsAppendsInOrder) {
  std::vector<Vec3> graph{{0, 0, 0}};
  LevelGenerator::AddVectorsToGraph({{1, 0, 0}, {2, 0, 0}}, graph);
  ExpectCells(graph, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
}

// The anchor is picked by block number and not by the last cell laid, unlike in
// ExpectCellsKeepClear. There the straight block would follow (1, 0, 3) and start at (2, 0, 3);
// here it follows (0, 0, 2) and starts at (1, 0, 2).
TEST(LevelGeneratorCells, CoarseGraphAnchorsBlockKAtCellKMinusOne) {
  Level l;
  for (B t : {B::START, B::RAILS, B::TURN_RIGHT, B::STRAIGHT_LINE}) l.blocks.push_back({t});
  // Block 1 after cell 0, block 2 after cell 1, block 3 after cell 2 (the turn's first cell,
  // facing +x): single-cell blocks chain, a two-cell block is overlapped by its follower.
  ExpectCells(LevelGenerator::LevelToGraph(l),
              {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 0, 3}, {1, 0, 2}, {2, 0, 2}});
  Level empty;
  ExpectCells(LevelGenerator::LevelToGraph(empty), {{0, 0, 0}});
}

TEST(LevelGenerate, OutputAlwaysLinesUpKeepsClearAndStaysInItsTables) {
  LevelDatabase db = Tables();
  LevelGenerator gen(&db);
  const LevelGeneratorPreset presets[] = {
      Preset(7, 0.15f, 0.1f, 0, 0, 0, 0.6f, 0, 0.9f),
      Preset(15, 0.3f, 0.1f, 0.08f, 0.08f, 0.1f, 0.8f, 0.55f, 0.6f),
      Preset(30, 0.6f, 0.1f, 0.1f, 0.1f, 0.1f, 1, 1, 1),
      Preset(40, 1, 0, 0, 0, 0, 0.5f, 0.5f, 0.5f),
      Preset(25, 0, 0, 0.5f, 0.5f, 0, 0.5f, 0, 0.5f),
  };
  for (const LevelGeneratorPreset& preset : presets) {
    for (uint64_t seed = 1; seed <= 60; ++seed) {
      // The five presets have different block counts, so the count and seed in the trace are
      // enough to identify and repeat a failing level.
      SCOPED_TRACE("blocks " + std::to_string(preset.amountOfBlocks) + " seed " + std::to_string(seed));
      Random random(seed);
      Level level;
      std::string error;
      ASSERT_TRUE(gen.Generate(preset, random, level, error)) << error;
      ASSERT_EQ(int(level.blocks.size()), preset.amountOfBlocks);
      EXPECT_EQ(level.blocks.front().type, B::START);
      EXPECT_EQ(level.blocks.back().type, B::FINISH);
      EXPECT_GE(level.baitID, 0);
      EXPECT_LT(level.baitID, 2);
      // Net climb so far, up minus down, checked after each block, so a track may climb again once
      // it has descended.
      int height = 0;
      for (size_t k = 1; k < level.blocks.size(); ++k) {
        const Level::Block& b = level.blocks[k];
        // LinesUp refuses START as a follower and anything after FINISH, so this also keeps both
        // from turning up in the middle of a track.
        EXPECT_TRUE(PathGraph::LinesUp(level.blocks[k - 1].type, b.type)) << "block " << k;
        if (b.type == B::ASCENDING_RAILS) ++height;
        if (b.type == B::DESCENDING_RAILS) --height;
        EXPECT_LE(std::abs(height), LevelGenerator::MAX_HEIGHT_STEPS);
        if (b.obstacleID >= 0) {
          EXPECT_EQ(b.type, B::STRAIGHT_LINE);
          EXPECT_LT(b.obstacleID, 4);
          EXPECT_GE(b.ammountOfObstacles, 1);
          EXPECT_LE(b.ammountOfObstacles, 3);
          EXPECT_LT(b.gemPatternID, 0);  // walls or gems, not both
        } else {
          EXPECT_EQ(b.ammountOfObstacles, 0);
        }
        if (b.gemPatternID >= 0) {
          EXPECT_EQ(b.type, B::STRAIGHT_LINE);
          EXPECT_LT(b.gemPatternID, 3);
        }
      }
      EXPECT_EQ(level.blocks[1].obstacleID, -1);  // the run gets up to speed first
      // Two separate checks: this one works on the distances of PathGraph, the next on the
      // generator's own cells.
      EXPECT_EQ(PathGraph::FindSelfOverlap(level), -1);
      ExpectCellsKeepClear(level);
    }
  }
}

// Drawing five levels from one Random also covers the state carried from call to call, not just
// the first level after seeding.
TEST(LevelGenerate, SamePresetAndSeedGiveTheSameLevels) {
  LevelDatabase db = Tables();
  LevelGenerator gen(&db);
  LevelGeneratorPreset p = Preset(20, 0.3f, 0.1f, 0.1f, 0.1f, 0.1f, 0.8f, 0.5f, 0.6f);
  auto run = [&](uint64_t seed) {
    Random random(seed);
    std::vector<std::vector<int>> out;
    for (int i = 0; i < 5; ++i) {
      Level l;
      std::string error;
      EXPECT_TRUE(gen.Generate(p, random, l, error));
      // Flattened for comparison: the bait, then four numbers per block, so 20 blocks give 81
      // entries.
      std::vector<int> flat{l.baitID};
      for (const auto& b : l.blocks) flat.insert(flat.end(), {int(b.type), b.obstacleID, b.ammountOfObstacles, b.gemPatternID});
      out.push_back(flat);
    }
    return out;
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));
}

TEST(LevelGenerate, ChancesDecideTheBlocks) {
  LevelDatabase db = Tables();
  LevelGenerator gen(&db);
  Random random(3);
  Level l;
  std::string error;

  // Nothing but straight blocks, no walls, no gems.
  ASSERT_TRUE(gen.Generate(Preset(12, 0, 0, 0, 0, 0, 0, 0, 0), random, l, error));
  for (size_t k = 1; k + 1 < l.blocks.size(); ++k) {
    EXPECT_EQ(l.blocks[k].type, B::STRAIGHT_LINE);
    EXPECT_EQ(l.blocks[k].obstacleID, -1);
    EXPECT_EQ(l.blocks[k].gemPatternID, -1);
  }

  // Always a trampoline where one may stand: straight and trampoline alternate.
  ASSERT_TRUE(gen.Generate(Preset(11, 0, 0, 0, 0, 1, 0, 0, 0), random, l, error));
  // Of the 11 blocks, 1 to 9 are looked at. Block 9 is odd and so straight, which lets FINISH line
  // up behind it.
  for (size_t k = 1; k + 1 < l.blocks.size(); ++k)
    EXPECT_EQ(l.blocks[k].type, k % 2 ? B::STRAIGHT_LINE : B::TRAMPLIN) << k;

  // Walls on every straight block but the first, always more than one.
  ASSERT_TRUE(gen.Generate(Preset(12, 0, 0, 0, 0, 0, 1, 1, 0), random, l, error));
  // Starts at block 2 because block 1 is kept free of walls even at a wall chance of 1.
  for (size_t k = 2; k + 1 < l.blocks.size(); ++k) {
    EXPECT_GE(l.blocks[k].obstacleID, 0) << k;
    EXPECT_GE(l.blocks[k].ammountOfObstacles, 2) << k;
  }

  // Rails that keep climbing stay level past the height limit.
  ASSERT_TRUE(gen.Generate(Preset(21, 0, 0, 1, 0, 0, 0, 0, 0), random, l, error));
  int up = 0, level = 0;
  for (const auto& b : l.blocks) {
    up += b.type == B::ASCENDING_RAILS;
    level += b.type == B::RAILS;
  }
  EXPECT_EQ(up, LevelGenerator::MAX_HEIGHT_STEPS);
  // Of 21 blocks, the inner ones are 1 to 19 and rails can stand only on the even ones, 2 to 18,
  // which makes 9 places. Those that do not climb become level rails, although the chance for
  // level rails is 0.
  EXPECT_EQ(level, 9 - LevelGenerator::MAX_HEIGHT_STEPS);
}

// The requested count of 2 is raised to 3. The middle block must be straight because nothing else
// may follow START, so the turn chance has no effect, and the bait index stays 0 even with no
// baits to index.
TEST(LevelGenerate, EmptyTablesGiveBareTracks) {
  LevelDatabase db;
  LevelGenerator gen(&db);
  Random random(1);
  Level l;
  std::string error;
  ASSERT_TRUE(gen.Generate(Preset(2, 0.5f, 0, 0, 0, 0, 1, 1, 1), random, l, error));
  ASSERT_EQ(l.blocks.size(), 3u);  // at least START, one straight, FINISH
  EXPECT_EQ(l.blocks[1].type, B::STRAIGHT_LINE);
  EXPECT_EQ(l.baitID, 0);
}
