/*
 * Pins down the track geometry that PathGraph derives from a list of block types. LevelToGraph
 * walks the list with a position and a heading and gives one end point per block, the rotation
 * behind it is checked on its own, LinesUp says which types may be neighbours, and FindSelfOverlap
 * gives the index of the block that runs into earlier track, or -1. A straight block advances 20
 * units, FINISH 15, a slope 10 with one unit of height, and level rails and trampolines 5, while a
 * turn goes 5 ahead and 5 aside.
 */
#include <gtest/gtest.h>

#include <vector>

#include "level/PathGraph.h"

namespace {

// Only the type is given for each block; the remaining fields keep their defaults.
Level Track(std::initializer_list<BlockType> types) {
  Level l;
  for (BlockType t : types) l.blocks.push_back({t});
  return l;
}

void ExpectPoints(const std::vector<Vec3>& got, const std::vector<Vec3>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << "point " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-4f) << "point " << i;
    EXPECT_NEAR(got[i].z, want[i].z, 1e-4f) << "point " << i;
  }
}

using B = BlockType;

}  // namespace

TEST(PathGraph, StartAloneIsOnePointTwentyAhead) {
  ExpectPoints(PathGraph::LevelToGraph(Track({B::START})), {{0, 0, 20}});
  // An empty level gives no points here, whereas LevelGenerator::LevelToGraph gives the origin
  // cell for it.
  EXPECT_TRUE(PathGraph::LevelToGraph(Level{}).empty());
}

// The turn goes from (0, 0, 40) to (5, 0, 45) and leaves the heading at +x, so the next straight
// block adds its 20 to x and FINISH its 15.
TEST(PathGraph, ExampleTrackWithARightTurn) {
  ExpectPoints(PathGraph::LevelToGraph(Track({B::START, B::STRAIGHT_LINE, B::TURN_RIGHT, B::STRAIGHT_LINE, B::FINISH})),
               {{0, 0, 20}, {0, 0, 40}, {5, 0, 45}, {25, 0, 45}, {40, 0, 45}});
}

TEST(PathGraph, EveryBlockKindStepsByItsOwnOffset) {
  ExpectPoints(PathGraph::LevelToGraph(Track({B::START, B::STRAIGHT_LINE, B::RAILS, B::STRAIGHT_LINE, B::TRAMPLIN,
                                              B::STRAIGHT_LINE, B::TURN_LEFT, B::STRAIGHT_LINE, B::FINISH})),
               {{0, 0, 20}, {0, 0, 40}, {0, 0, 45}, {0, 0, 65}, {0, 0, 70}, {0, 0, 90}, {-5, 0, 95}, {-25, 0, 95},
                {-40, 0, 95}});
}

// The turns end at (5, 45), (30, 40), (25, 15) and (0, 20) in x and z. Point 8 is the fourth turn,
// since START is point 0 and each pass adds two blocks.
TEST(PathGraph, FourRightTurnsBringTheHeadingBackToForward) {
  Level l = Track({B::START});
  for (int i = 0; i < 4; ++i) {
    l.blocks.push_back({B::STRAIGHT_LINE});
    l.blocks.push_back({B::TURN_RIGHT});
  }
  l.blocks.push_back({B::STRAIGHT_LINE});
  std::vector<Vec3> g = PathGraph::LevelToGraph(l);
  Vec3 last = g.back() - g[g.size() - 2];
  EXPECT_NEAR(last.x, 0, 1e-4f);
  EXPECT_NEAR(last.z, 20, 1e-4f);
  // The square closes: the fourth turn ends where the first straight began.
  EXPECT_NEAR(g[8].x, 0, 1e-4f);
  EXPECT_NEAR(g[8].z, 20, 1e-4f);
}

TEST(PathGraph, AscendingThenDescendingRailsComeBackToTheStartHeight) {
  ExpectPoints(PathGraph::LevelToGraph(Track({B::START, B::ASCENDING_RAILS, B::DESCENDING_RAILS})),
               {{0, 0, 20}, {0, 1, 30}, {0, 0, 40}});
}

// START sets a fixed position instead of adding an offset, but the earlier right turn still
// counts, so the last straight block runs along x.
TEST(PathGraph, StartInTheMiddleJumpsBackButKeepsTheHeading) {
  ExpectPoints(PathGraph::LevelToGraph(Track({B::START, B::STRAIGHT_LINE, B::TURN_RIGHT, B::START, B::STRAIGHT_LINE})),
               {{0, 0, 20}, {0, 0, 40}, {5, 0, 45}, {0, 0, 20}, {20, 0, 20}});
}

// Without START the walk begins at (0, 0, 0), so the first straight block ends at 20 and FINISH at
// 35.
TEST(PathGraph, AFirstBlockOtherThanStartExtendsTheOrigin) {
  ExpectPoints(PathGraph::LevelToGraph(Track({B::STRAIGHT_LINE, B::FINISH})), {{0, 0, 20}, {0, 0, 35}});
}

// The comparisons are exact because any rounding error at a quarter turn would spread along the
// track. 450 degrees acts as 90, taking x to -z and leaving height alone, while 45 degrees needs a
// tolerance.
TEST(PathGraph, RotateIsExactForQuarterTurns) {
  Vec3 v = PathGraph::Rotate(90, {0, 0, 1});
  EXPECT_EQ(v, Vec3(1, 0, 0));
  EXPECT_EQ(PathGraph::Rotate(-90, {0, 0, 1}), Vec3(-1, 0, 0));
  EXPECT_EQ(PathGraph::Rotate(450, {1, 2, 0}), Vec3(0, 2, -1));
  Vec3 w = PathGraph::Rotate(45, {0, 0, 1});
  EXPECT_NEAR(w.x, 0.70710678f, 1e-6f);
  EXPECT_NEAR(w.z, 0.70710678f, 1e-6f);
}

TEST(PathGraphLinesUp, OnlyTheNeighbourPairsThatMatchTheBlockPlacement) {
  for (int p = 0; p < Level::BLOCK_TYPE_COUNT; ++p) {
    for (int n = 0; n < Level::BLOCK_TYPE_COUNT; ++n) {
      B prev = B(p), next = B(n);
      // The expected rule is spelled out over the full grid of pairs: START is never a follower,
      // nothing comes after FINISH, and turns, rails and trampolines need a straight block next.
      bool want;
      if (prev == B::START) want = next == B::STRAIGHT_LINE;
      else if (prev == B::STRAIGHT_LINE) want = next != B::START;
      else if (prev == B::FINISH) want = false;
      else want = next == B::STRAIGHT_LINE;
      EXPECT_EQ(PathGraph::LinesUp(prev, next), want)
          << Level::BlockTypeName(prev) << " then " << Level::BlockTypeName(next);
    }
  }
}

TEST(PathGraphOverlap, StraightTracksAndUTurnsKeepClear) {
  EXPECT_EQ(PathGraph::FindSelfOverlap(Track({B::START, B::STRAIGHT_LINE, B::STRAIGHT_LINE, B::FINISH})), -1);
  // Two right turns: the legs run back side by side 30 units apart.
  EXPECT_EQ(PathGraph::FindSelfOverlap(Track({B::START, B::STRAIGHT_LINE, B::TURN_RIGHT, B::STRAIGHT_LINE,
                                              B::TURN_RIGHT, B::STRAIGHT_LINE, B::STRAIGHT_LINE, B::FINISH})),
            -1);
  // Short blocks between straight ones are neighbours, not a collision.
  EXPECT_EQ(PathGraph::FindSelfOverlap(Track({B::START, B::STRAIGHT_LINE, B::RAILS, B::STRAIGHT_LINE, B::TRAMPLIN,
                                              B::STRAIGHT_LINE, B::FINISH})),
            -1);
}

TEST(PathGraphOverlap, ALoopThatClosesIsFoundWhereItMeetsTheTrack) {
  Level loop = Track({B::START});
  for (int i = 0; i < 4; ++i) {
    loop.blocks.push_back({B::STRAIGHT_LINE});
    loop.blocks.push_back({B::TURN_RIGHT});
  }
  loop.blocks.push_back({B::STRAIGHT_LINE});
  int k = PathGraph::FindSelfOverlap(loop);
  EXPECT_GE(k, 6);  // the third turn heads back towards the start
  // Block 9 covers the same stretch as block 1, from (0, 0, 20) to (0, 0, 40), so the collision
  // must be reported by then.
  EXPECT_LE(k, 9);
  // Checking only from a later block on still sees the collision there, and none before it.
  EXPECT_EQ(PathGraph::FindSelfOverlap(loop, k), k);
  Level upTo = loop;
  // Keeps blocks 0 to k - 1. Finding no overlap in them proves that k was the first block to
  // collide.
  upTo.blocks.resize(size_t(k));
  EXPECT_EQ(PathGraph::FindSelfOverlap(upTo), -1);
}
