#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "level/PathGraph.h"
#include "platform/core/Random.h"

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

// Where a track first runs into itself, by its definition, pair by pair: each block covers the
// stretch from the point before it to its own (the finish reaching 10 past its point), sampled
// every unit or less; a block runs into an earlier one where one of its samples lies more than 24
// back along the track, closer than 8 across the ground and less than 3 apart in height.
int MeetingPairByPair(const Level& level, int firstBlock) {
  struct Sample {
    Vec3 p;
    float along;
  };
  std::vector<Vec3> graph = PathGraph::LevelToGraph(level);
  std::vector<Sample> samples;
  float along = 0;
  int yaw = 0;
  for (size_t k = 0; k < graph.size(); ++k) {
    BlockType type = level.blocks[k].type;
    Vec3 from = k == 0 || type == B::START ? Vec3(0, 0, 0) : graph[k - 1], to = graph[k];
    if (type == B::FINISH) to += PathGraph::Rotate(yaw, {0, 0, 10});
    if (type == B::TURN_RIGHT) yaw += 90;
    if (type == B::TURN_LEFT) yaw -= 90;
    Vec3 d = to - from;
    float length = glm::length(d);
    int steps = std::max(1, int(std::ceil(length / 1.0f)));
    size_t earlier = samples.size();
    for (int i = 0; i <= steps; ++i) {
      float t = float(i) / float(steps);
      Sample s{from + d * t, along + length * t};
      for (size_t j = 0; j < earlier && int(k) >= firstBlock; ++j) {
        const Sample& o = samples[j];
        float dx = s.p.x - o.p.x, dz = s.p.z - o.p.z;
        if (s.along - o.along > 24.0f && dx * dx + dz * dz < 64.0f && std::abs(s.p.y - o.p.y) < 3.0f) return int(k);
      }
      samples.push_back(s);
    }
    along += length;
  }
  return -1;
}

void Append(Level& l, BlockType type, int count = 1) {
  for (int i = 0; i < count; ++i) l.blocks.push_back({type});
}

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

// The same verdicts as the definition, pair by pair, on tracks that run into themselves and tracks
// that keep clear: by hand, climbing over themselves just enough or not quite, drawn at random,
// and tens of thousands of blocks long (where comparing every pair would take the better part of
// an hour, their verdicts follow from the layout).
TEST(PathGraphOverlap, VerdictsOnATableOfTracks) {
  struct Case {
    std::string name;
    Level level;
    int firstBlock;
    int expected;
  };
  std::vector<Case> cases;
  auto byDefinition = [&](std::string name, Level l, int firstBlock = 0) {
    int expected = MeetingPairByPair(l, firstBlock);
    cases.push_back({std::move(name), std::move(l), firstBlock, expected});
    return expected;
  };

  byDefinition("straight", Track({B::START, B::STRAIGHT_LINE, B::STRAIGHT_LINE, B::FINISH}));
  byDefinition("u-turn", Track({B::START, B::STRAIGHT_LINE, B::TURN_RIGHT, B::STRAIGHT_LINE, B::TURN_RIGHT,
                                B::STRAIGHT_LINE, B::STRAIGHT_LINE, B::FINISH}));
  Level loop = Track({B::START});
  for (int i = 0; i < 4; ++i) {
    Append(loop, B::STRAIGHT_LINE);
    Append(loop, B::TURN_RIGHT);
  }
  Append(loop, B::STRAIGHT_LINE, 2);
  int closes = byDefinition("square loop", loop);
  EXPECT_GE(closes, 0);
  byDefinition("square loop, from where it closes", loop, closes);
  byDefinition("square loop, after it closes", loop, closes + 1);
  // Out, across on rails that climb, back, and across the way out again: three rails up pass a
  // full headroom over it, two do not.
  for (int climbs : {2, 3}) {
    Level over = Track({B::START});
    Append(over, B::STRAIGHT_LINE, 3);
    Append(over, B::TURN_RIGHT);
    Append(over, B::ASCENDING_RAILS, climbs);
    Append(over, B::TURN_RIGHT);
    Append(over, B::STRAIGHT_LINE, 2);
    Append(over, B::TURN_RIGHT);
    Append(over, B::STRAIGHT_LINE, 3);
    Append(over, B::FINISH);
    int k = byDefinition("over the way out after climbing " + std::to_string(climbs), over);
    if (climbs == 3) {
      EXPECT_EQ(k, -1) << "three rails up pass a full headroom over the way out";
    } else {
      EXPECT_GE(k, 0) << "two rails up run into the way out";
    }
  }
  Random random(11);
  for (int i = 0; i < 150; ++i) {
    Level l = Track({B::START});
    for (int n = random.Range(4, 60); n > 0; --n) Append(l, BlockType(random.Range(1, Level::BLOCK_TYPE_COUNT)));
    byDefinition("random " + std::to_string(i), l, random.Range(0, 2) ? 0 : random.Range(0, int(l.blocks.size())));
  }

  // Thousands of straight blocks, and a track that runs out for 30000 of them, comes back 30 to the
  // side for 10000 and then turns across its way out: the straight block after that turn is the
  // first to come within 8 of it, and so is the next one when only that one is checked.
  Level straight = Track({B::START});
  Append(straight, B::STRAIGHT_LINE, 50000);
  Append(straight, B::FINISH);
  cases.push_back({"50000 straight", straight, 0, -1});
  const int out = 30000, back = 10000;
  Level across = Track({B::START});
  Append(across, B::STRAIGHT_LINE, out);
  for (BlockType t : {B::TURN_RIGHT, B::STRAIGHT_LINE, B::TURN_RIGHT}) Append(across, t);
  Append(across, B::STRAIGHT_LINE, back);
  for (BlockType t : {B::TURN_RIGHT, B::STRAIGHT_LINE, B::STRAIGHT_LINE, B::FINISH}) Append(across, t);
  const int crossing = out + 4 + back + 1;
  cases.push_back({"out and back across", across, 0, crossing});
  cases.push_back({"out and back across, from the crossing", across, crossing, crossing});
  cases.push_back({"out and back across, after the crossing", across, crossing + 1, crossing + 1});
  Level beside = across;
  beside.blocks.resize(size_t(crossing));
  cases.push_back({"out and back beside", beside, 0, -1});

  int meeting = 0, clear = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(PathGraph::FindSelfOverlap(c.level, c.firstBlock), c.expected)
        << c.name << " (" << c.level.blocks.size() << " blocks, from block " << c.firstBlock << ")";
    ++(c.expected >= 0 ? meeting : clear);
  }
  // The table holds plenty of both verdicts.
  EXPECT_GE(meeting, 20);
  EXPECT_GE(clear, 20);
}
