// The level's templates, pools and build, on a headless game with the shipped content.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/HeadlessGame.h"
#include "game/GameController.h"
#include "level/LevelController.h"
#include "level/LevelVisualizer.h"
#include "level/PathGraph.h"
#include "platform/core/PoolService.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "scene/LevelPools.h"
#include "scene/LevelTemplates.h"
#include "scene/Tuning.h"

namespace {

using B = BlockType;

// Shorthand for one block of a hand-written track, as Track takes it. An index of -1 means none,
// so {B::START} alone gives a block with no walls and no gems.
struct BlockDef {
  BlockType type;
  int obstacleID = -1;
  int walls = 0;
  int gemPatternID = -1;
};

// GoogleTest makes a new fixture for each test, so every test starts its own game and may add
// content to the database or change the scene without touching the others.
struct LevelBuild : ::testing::Test {
  std::unique_ptr<Game> game;
  // A deque, because adding at its end leaves references to earlier elements valid: a level
  // returned by Track stays where it is when a later Track call adds another.
  std::deque<Level> levels;  // kept alive while the controller points at them

  // A failed ASSERT here makes GoogleTest skip the test body, so the helpers below can dereference
  // game without a check of their own.
  void SetUp() override {
    std::vector<std::string> errors;
    game = CreateHeadlessGame({}, errors);
    ASSERT_TRUE(game) << (errors.empty() ? "" : errors.front());
    world().StepFrames(1);  // the launch builds the saved level
  }
  World& world() { return game->world(); }
  LevelDatabase& db() { return game->content().levelDatabase; }
  LevelController& controller() { return *game->refs().level; }
  SceneObject* container() { return game->refs().levelContainer; }
  PoolService& pools() { return *world().services().pools; }

  // Turns the shorthand into a Level owned by the fixture and returns a reference to it. The
  // blocks point at entries of the database's lists, so a test that adds a pattern has to do so
  // before it calls this.
  const Level& Track(std::initializer_list<BlockDef> blocks, LevelType type = LevelType::GEM_RUSH) {
    Level& l = levels.emplace_back();
    l.type = type;
    for (const BlockDef& s : blocks) {
      Level::Block b;
      b.type = s.type;
      b.obstacleID = s.obstacleID;
      b.ammountOfObstacles = s.walls;
      b.gemPatternID = s.gemPatternID;
      // The wall kind is linked for straight blocks with an index of 0 or more; on other block
      // types the index is copied but the pointer stays unset. The gem pattern below is linked
      // whatever the block type.
      if (s.type == B::STRAIGHT_LINE && s.obstacleID >= 0) b.obstacle = &db().obstacles[size_t(s.obstacleID)];
      if (s.gemPatternID >= 0) b.gemPattern = &db().gemPatterns[size_t(s.gemPatternID)];
      l.blocks.push_back(b);
    }
    return l;
  }
  // Runs the play build. VisualizeLevel is given colours but no level, so Init has to hand the
  // level over first.
  void Build(const Level& l) {
    controller().Init(l);
    controller().VisualizeLevel(ColorPreset{});
  }
  // The level with the most blocks, walls and gems.
  const Level& Largest() {
    const Level* best = &db().levels[0];
    auto weight = [](const Level& l) {
      size_t w = l.blocks.size();
      for (const auto& b : l.blocks) w += size_t(b.ammountOfObstacles) + (b.gemPattern ? b.gemPattern->gems.size() : 0);
      return w;
    };
    for (const Level& l : db().levels)
      if (weight(l) > weight(*best)) best = &l;
    return *best;
  }
};

// Heading in degrees, got by turning the forward axis +z with the object and measuring it from +z
// towards +x. Forward along +z gives 0 and forward along +x gives 90, the same sense as the yaw in
// the placements.
float YawOf(const SceneObject* o) {
  Vec3 f = o->rotation() * Vec3(0, 0, 1);
  return WrapDegrees(std::atan2(f.x, f.z) * kRadToDeg);
}

void ExpectNear(const Vec3& got, const Vec3& want, const std::string& what, float tolerance = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Collects the tagged descendants depth first, parents before their children and siblings in
// order, so indices into the result are stable. The root itself is not tested, and the search goes
// on below a match.
std::vector<SceneObject*> Tagged(SceneObject* root, const std::string& tag) {
  std::vector<SceneObject*> out;
  for (SceneObject* c : root->children()) {
    if (c->tag == tag) out.push_back(c);
    for (SceneObject* d : Tagged(c, tag)) out.push_back(d);
  }
  return out;
}

// A box collider in world space, for point tests.
struct WorldBox {
  // Centre and half size are in the owning object's units. Taking the point through this matrix
  // first means that a turned or scaled object needs no special case in the tests below.
  Mat4 toLocal;
  Vec3 centre, half;
  bool trigger;
  std::string tag;
  // Where p lies in the box's own frame, from its centre.
  Vec3 Local(const Vec3& p) const { return Vec3(toLocal * Vec4(p, 1.0f)) - centre; }
  // Comparing absolute offsets with the half sizes tests both sides of each axis at once. The
  // slack widens the box a little so that a point on its face counts; pass 0 to have no margin.
  bool Contains(const Vec3& p, float slack = 1e-3f) const {
    Vec3 q = glm::abs(Local(p));
    return q.x <= half.x + slack && q.y <= half.y + slack && q.z <= half.z + slack;
  }
  // p lies on the box's top face (within 2 cm of its height).
  bool Supports(const Vec3& p) const {
    // Height is compared with the top face alone, so a point deep inside a thick box is not
    // supported by it, although Contains would accept it.
    Vec3 q = Local(p);
    return std::abs(q.x) <= half.x + 1e-3f && std::abs(q.z) <= half.z + 1e-3f && std::abs(q.y - half.y) < 0.02f;
  }
};

// Takes a snapshot of the boxes: the matrices are copied now, so call it after the build and again
// after anything has moved.
std::vector<WorldBox> Colliders(SceneObject* root) {
  std::vector<BoxCollider*> found;
  root->GetComponentsInChildren(found);
  std::vector<WorldBox> out;
  for (BoxCollider* c : found)
    out.push_back({c->object()->worldToLocal(), c->center(), 0.5f * c->size(), c->isTrigger(), c->object()->tag});
  return out;
}

// Points along a level's path with the heading there: straight lines between the path points,
// quarter circles through the turns; t runs over the middle of each piece, never a block's end.
struct PathSample {
  Vec3 at;
  // Degrees, not wrapped: three right turns in a row give 270, not -90.
  float yaw;
  BlockType type;
  int block;
};

// Walks the blocks in order, where graph[k] is the point at which block k ends and so the start of
// block k + 1. It needs one graph point per block, in the same order as the blocks.
std::vector<PathSample> SamplePath(const Level& level, const std::vector<Vec3>& graph, float spacing = 0.25f) {
  std::vector<PathSample> out;
  Vec3 from(0, 0, 0);
  int heading = 0;
  for (size_t k = 0; k < level.blocks.size(); ++k) {
    BlockType t = level.blocks[k].type;
    if (t == B::START) from = {0, 0, 0};  // the start platform's pivot, 20 before its point
    bool turn = t == B::TURN_LEFT || t == B::TURN_RIGHT;
    float side = t == B::TURN_RIGHT ? 1.0f : -1.0f;
    // A turn is measured along its quarter circle, not along the chord between its two path
    // points. With a radius of 5 that is about 7.85, which at the default spacing makes 31
    // samples.
    float length = turn ? 0.5f * 3.14159265f * Tuning::TURN_RADIUS : glm::length(graph[k] - from);
    // At least one sample, so a piece shorter than the spacing is still looked at.
    int n = std::max(1, int(length / spacing));
    for (int i = 0; i < n; ++i) {
      // The half step keeps samples off both ends. A piece 10 long at a spacing of 0.25 has 40
      // samples, the first 0.125 from its start and the last 0.125 from its end.
      float u = (float(i) + 0.5f) / float(n);
      if (turn) {
        float phi = u * 0.5f * 3.14159265f;
        // The arc in the frame of the turn's entry: (0, 0, 0) at phi 0 and (side * radius, 0,
        // radius) at 90 degrees. Side is 1 to the right and -1 to the left, and it bends the yaw
        // the same way.
        Vec3 local(side * Tuning::TURN_RADIUS * (1.0f - std::cos(phi)), 0, Tuning::TURN_RADIUS * std::sin(phi));
        out.push_back({from + PathGraph::Rotate(heading, local), float(heading) + side * phi * kRadToDeg, t, int(k)});
      } else {
        out.push_back({from + (graph[k] - from) * u, float(heading), t, int(k)});
      }
    }
    // The heading changes after the block has been sampled, since the arc above is laid out from
    // the heading at its entry.
    if (t == B::TURN_LEFT) heading -= 90;
    if (t == B::TURN_RIGHT) heading += 90;
    from = graph[k];
  }
  return out;
}

// Offset of x across the way for a given heading, positive to the right. At yaw 0 that is +x
// itself.
Vec3 Across(float yaw, float x) { return EulerToQuat({0, yaw, 0}) * Vec3(x, 0, 0); }

// One solid box with its top under p is enough. Triggers are left out because they hold nobody up.
bool SupportedAt(const std::vector<WorldBox>& boxes, const Vec3& p) {
  for (const WorldBox& b : boxes)
    if (!b.trigger && b.Supports(p)) return true;
  return false;
}

// Counts the volumes instead of stopping at the first, so that an overlap shows up as 2 and a gap
// as 0. With no slack, neighbours that merely meet are not both counted for a point just beside
// their joint.
int VolumesAt(const std::vector<WorldBox>& boxes, const Vec3& p) {
  int n = 0;
  for (const WorldBox& b : boxes)
    if (b.trigger && b.tag == "Game Over" && b.Contains(p, 0.0f)) ++n;
  return n;
}

bool IsRails(BlockType t) { return t == B::RAILS || t == B::ASCENDING_RAILS || t == B::DESCENDING_RAILS; }

}  // namespace

// ---- placement -------------------------------------------------------------------------------

TEST_F(LevelBuild, ExampleTrackLiesWhereThePlacementRulesPutIt) {
  // The start ends at z 20. A straight is 20 long with its pivot in the middle, hence 30, and ends
  // at 40, where the turn has its pivot. The turn goes 5 forward and 5 to the right, to (5, 0,
  // 45). From there the second straight runs along +x, with its middle at 15 and its end at 25,
  // and the finish has its pivot 15 further on, at 40.
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE}, {B::TURN_RIGHT}, {B::STRAIGHT_LINE}, {B::FINISH}});
  Build(l);
  struct Want {
    Vec3 position;
    float yaw;
    const char* pool;
  } want[] = {{{0, 0, 0}, 0, "START_BLOCK"},
              {{0, 0, 30}, 0, "STRAIGHT_LINE_BLOCK"},
              {{0, 0, 40}, 0, "TURN_RIGHT_BLOCK"},
              {{15, 0, 45}, 90, "STRAIGHT_LINE_BLOCK"},
              {{40, 0, 45}, 90, "FINISH_BLOCK"}};
  ASSERT_EQ(container()->childCount(), 5);
  for (int k = 0; k < 5; ++k) {
    SceneObject* block = container()->GetChild(k);
    ExpectNear(block->position(), want[k].position, "block " + std::to_string(k));
    EXPECT_NEAR(YawOf(block), want[k].yaw, 1e-3f) << "block " << k;
    // Asks the pool whether it has lent out this very object, which a copy instantiated from the
    // same template would not satisfy.
    EXPECT_TRUE(pools().Find(want[k].pool)->IsTaken(block)) << "block " << k << " comes from " << want[k].pool;
  }
  // The same table is checked against the placements computed from the level alone, so the rules
  // and the scene they produce cannot drift apart.
  std::vector<LevelVisualizer::Placement> placed = LevelVisualizer::PlaceBlocks(l);
  ASSERT_EQ(placed.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    ExpectNear(placed[size_t(k)].position, want[k].position, "placement " + std::to_string(k));
    EXPECT_EQ(placed[size_t(k)].yaw, int(want[k].yaw));
  }
  // One point per block, where the way leaves it. These are block ends, not pivots: the first
  // straight has its pivot at z 30 and its point at z 40.
  std::vector<Vec3> path = {{0, 0, 20}, {0, 0, 40}, {5, 0, 45}, {25, 0, 45}, {40, 0, 45}};
  ASSERT_EQ(controller().graph.size(), path.size());
  for (size_t k = 0; k < path.size(); ++k) ExpectNear(controller().graph[k], path[k], "path point " + std::to_string(k));
  // Every block and wall placed is listed in placing order.
  EXPECT_EQ(controller().visualizer->visualizeLevel.size(), 5u);
}

// The expected offsets divide the stretch from -6 to 6 around the block's middle into equal steps
// of 12 / (walls + 1): two walls step by 4 and stand at -2 and 2, three step by 3 and stand at -3,
// 0 and 3.
TEST_F(LevelBuild, WallsSpreadEvenlyOverTheStraightBlocksMiddle) {
  struct Case {
    int walls;
    std::vector<float> z;
  } cases[] = {{1, {0}}, {2, {-2, 2}}, {3, {-3, 0, 3}}};
  // The wall kind with the largest pools has room for three walls.
  int id = 0;
  for (size_t i = 0; i < db().obstacles.size(); ++i)
    if (pools().Find(db().obstacles[i].name + "_OBSTACLE")->size() > pools().Find(db().obstacles[size_t(id)].name + "_OBSTACLE")->size())
      id = int(i);
  const Obstacle& kind = db().obstacles[size_t(id)];
  for (const Case& c : cases) {
    const Level& l = Track({{B::START}, {B::STRAIGHT_LINE, id, c.walls}, {B::FINISH}});
    Build(l);
    // Child 0 is the start, so child 1 is the straight block. Its walls hang under a holder of
    // their own, and the offsets are measured from that.
    SceneObject* holder = container()->GetChild(1)->Find("obstacles");
    ASSERT_TRUE(holder) << c.walls << " walls";
    ASSERT_EQ(holder->childCount(), c.walls);
    for (int j = 0; j < c.walls; ++j) {
      SceneObject* wall = holder->GetChild(j);
      ExpectNear(wall->localPosition(), {0, 0, c.z[size_t(j)]}, "wall " + std::to_string(j) + " of " + std::to_string(c.walls));
      EXPECT_TRUE(wall->activeInHierarchy());
      EXPECT_TRUE(pools().Find(kind.name + "_OBSTACLE")->IsTaken(wall));
    }
  }
  // A block reused without walls keeps its empty holder, which the queries do not count.
  const Level& bare = Track({{B::START}, {B::STRAIGHT_LINE}, {B::FINISH}});
  Build(bare);
  SceneObject* holder = container()->GetChild(1)->Find("obstacles");
  // The holder may be there or not, depending on whether the block that the pool hands out carried
  // walls before. In both cases GetObstacleContainer has to answer null.
  if (holder) {
    EXPECT_EQ(holder->childCount(), 0);
  }
  EXPECT_EQ(controller().GetObstacleContainer(1), nullptr);
}

TEST_F(LevelBuild, GemsSitAtTheirPatternPositionsAndComeBackVisible) {
  // Added before Track runs, because the block keeps a pointer into this list and growing the list
  // could move its entries.
  db().gemPatterns.push_back({"TEST", {{0, 0, 0}, {2, 1, 3}}});
  db().Init();
  int pattern = int(db().gemPatterns.size()) - 1;
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE, -1, 0, pattern}, {B::FINISH}});
  Build(l);
  std::vector<SceneObject*> gems = Tagged(container()->GetChild(1), "Gem");
  ASSERT_EQ(gems.size(), 2u);
  // Between the two gems, x rises by 1.125 for 2 steps, y by 0.5 for 1 step, and z falls by 3 for
  // 3 steps. So a higher third index puts a gem nearer to the block's entry.
  ExpectNear(gems[0]->localPosition(), {-0.75f, 0.25f, 4.0f}, "gem (0, 0, 0)");
  ExpectNear(gems[1]->localPosition(), {0.375f, 0.75f, 1.0f}, "gem (2, 1, 3)");
  // A picked-up gem (renderer off, child 1 hidden) is whole again in the next build.
  for (SceneObject* g : gems) {
    g->GetComponent<MeshRenderer>()->SetEnabled(false);
    g->GetChild(1)->SetActive(false);
  }
  // Builds the same level again, so the hidden gems go back and the block is fitted out anew. A
  // count of 2 at the end also shows that the old gems do not pile up with the new ones.
  Build(l);
  for (SceneObject* g : Tagged(container()->GetChild(1), "Gem")) {
    EXPECT_TRUE(g->GetComponent<MeshRenderer>()->enabled());
    EXPECT_TRUE(g->GetChild(1)->activeSelf());
  }
  EXPECT_EQ(controller().GemsInLevel(), 2);
}

TEST_F(LevelBuild, BaitModelOnlyInBaitChases) {
  SceneObject* baitAnim = game->refs().baitAnim;
  ASSERT_TRUE(baitAnim);
  Build(Track({{B::START}, {B::STRAIGHT_LINE}, {B::FINISH}}, LevelType::JELLY_RUSH));
  ASSERT_EQ(baitAnim->childCount(), 1);
  EXPECT_EQ(baitAnim->GetChild(0)->name, db().baits[0].prefab);
  ExpectNear(baitAnim->GetChild(0)->localPosition(), {0, 0, 0}, "bait model");
  // The rise of exactly one further down covers more than the bait: it also means that the second
  // build instantiated no block, since those come from the pools.
  uint64_t before = world().instantiateCount();
  Build(Track({{B::START}, {B::STRAIGHT_LINE}, {B::FINISH}}, LevelType::JELLY_RUSH));
  EXPECT_EQ(world().instantiateCount(), before + 1) << "a new model";
  EXPECT_EQ(baitAnim->childCount(), 1) << "the old model goes before the new one comes";
  // A level of another type has to clear the model left by the one before it, not merely refrain
  // from adding its own.
  Build(Track({{B::START}, {B::STRAIGHT_LINE}, {B::FINISH}}, LevelType::GEM_RUSH));
  EXPECT_EQ(baitAnim->childCount(), 0);
}

TEST_F(LevelBuild, ReusedRailBlockHasItsPartsBack) {
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE}, {B::RAILS}, {B::STRAIGHT_LINE}, {B::FINISH}});
  Build(l);
  SceneObject* rails = container()->GetChild(2);
  // The pointer to the parts is kept across the second build. That is valid because the test
  // asserts that the pool returns the same rail block.
  SceneObject* parts = rails->Find(LevelTemplates::RAIL_PARTS);
  ASSERT_TRUE(parts);
  ASSERT_GT(parts->childCount(), 0);
  for (SceneObject* p : parts->children()) EXPECT_EQ(p->tag, "Rail Part");
  // Two parts fade out, one is caught half-way by the level change.
  controller().GrowRailPart(parts->GetChild(0));
  controller().GrowRailPart(parts->GetChild(1));
  // Long enough for both parts to end their fade and be switched off, which the next two lines
  // confirm.
  world().StepSeconds(2.2f);
  EXPECT_FALSE(parts->GetChild(0)->activeSelf());
  EXPECT_FALSE(parts->GetChild(1)->activeSelf());
  controller().GrowRailPart(parts->GetChild(2));
  world().StepSeconds(0.1f);
  // Proves that the third part really is in mid-growth when the level changes; without that, the
  // scale check after the rebuild could pass with nothing to reset.
  EXPECT_GT(parts->GetChild(2)->localScale().x, 1.2f);
  Build(l);
  ASSERT_EQ(container()->GetChild(2), rails) << "the pool gives the same block back";
  for (SceneObject* p : parts->children()) {
    // Covers both ways a part can be left over: switched off after a finished fade, and still
    // active but enlarged. The untouched parts go through the same checks.
    EXPECT_TRUE(p->activeSelf());
    ExpectNear(p->localScale(), Vec3(1.0f), "part scale");
    EXPECT_EQ(p->GetComponent<MeshRenderer>()->sharedMaterial(), game->refs().game->railPart)
        << "a part that faded draws with the theme's rail colour again";
  }
}

// ---- the track under the runner ------------------------------------------------------------------

// Along every shipped level the track carries a runner of the start width (its edges 0.55 from the
// centre line) at the path's height, rails carry only a wide one (1.6 wide) and leave the start
// width nothing to stand on, and exactly one "Game Over" volume lies below every point of the way.
TEST_F(LevelBuild, TrackIsContinuousAlongEveryShippedLevel) {
  for (size_t li = 0; li < db().levels.size(); ++li) {
    const Level& level = db().levels[li];
    Build(level);
    // Taken after this level's build, since the boxes hold the world matrices of the moment.
    std::vector<WorldBox> boxes = Colliders(container());
    int failures = 0;
    for (const PathSample& s : SamplePath(level, controller().graph)) {
      std::string where = "level " + std::to_string(li) + " block " + std::to_string(s.block) + " (" +
                          Level::BlockTypeName(s.type) + ") at (" + std::to_string(s.at.x) + ", " +
                          std::to_string(s.at.y) + ", " + std::to_string(s.at.z) + ")";
      bool rails = IsRails(s.type);
      // Half the width of the runner who must be carried here: 0.8 for one 1.6 wide on rails, 0.55
      // at the start width elsewhere.
      const float edge = rails ? 0.8f : 0.55f;
      // Both edges need ground. The counter goes up only when a check fails, because && stops
      // before it otherwise, and the first five failures of a level are reported in full.
      for (float x : {-edge, edge})
        if (!SupportedAt(boxes, s.at + Across(s.yaw, x)) && failures++ < 5) {
          ADD_FAILURE() << "no ground " << x << " across, " << where;
        }
      for (float x : {-0.55f, -0.4f, 0.0f, 0.4f, 0.55f}) {
        // The track's edges at 0.55 were tested just above, so off the rails this pass looks for
        // holes nearer the centre line. On rails all five points are tested.
        if (!rails && std::abs(x) > 0.5f) continue;
        // One comparison serves both cases: on rails a supported point is the failure, and
        // elsewhere an unsupported one is.
        if (SupportedAt(boxes, s.at + Across(s.yaw, x)) == rails && failures++ < 5) {
          ADD_FAILURE() << (rails ? "rails hold a runner of the start width " : "a hole in the track ") << x
                        << " across, " << where;
        }
      }
      // Four below the path, and exactly one volume is wanted there: with none a fall would go
      // unnoticed, and two would report one fall twice.
      int volumes = VolumesAt(boxes, s.at + Vec3(0, -4, 0));
      if (volumes != 1 && failures++ < 5) {
        ADD_FAILURE() << volumes << " Game Over volumes below " << where;
      }
    }
    // Stops at the first level with failures, so that one cause shared by many levels does not
    // fill the log.
    if (failures) break;
  }
}

// Checks with simulated bodies what the track test checks by geometry. The widths 1.4 and 1.3 lie
// close on either side of the gap between the bars.
TEST_F(LevelBuild, RailsCarryAWideCharacterAndDropANarrowOneIntoTheFallVolume) {
  if (!Physics::Of(world())) GTEST_SKIP() << "no physics backend";
  // Records the tag behind each trigger entered, so the test can tell afterwards whether the body
  // reached the fall volume.
  struct Probe : Component {
    std::vector<std::string> tags;
    void OnTriggerEnter(const Contact& c) override { tags.push_back(c.otherTag()); }
  };
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE}, {B::RAILS}, {B::STRAIGHT_LINE}, {B::FINISH}});
  Build(l);
  // Path point 1 is the end of the first straight and so the entry of the rails. The heading is
  // still 0 there, so further along the way is simply +z.
  Vec3 onRails = controller().graph[1] + Vec3(0, 0, 2.5f);  // the middle of the rails
  struct Case {
    float width;
    bool rides;
  } cases[] = {{1.6f, true}, {1.4f, true}, {1.3f, false}, {CHARACTER_START_SCALE.x, false}, {0.5f, false}};
  for (const Case& c : cases) {
    SceneObject* body = world().CreateObject("Test Character");
    // Width and height share a fixed sum, as they do for the runner: with a sum of 2, a width of
    // 1.6 leaves a height of 0.4. The body starts with its bottom 0.05 above the bars.
    float height = CHARACTER_SCALE_SUM - c.width;
    body->SetLocalScale({c.width, height, 1.0f});
    body->SetPosition(onRails + Vec3(0, 0.5f * height + 0.05f, 0));
    body->AddComponent<BoxCollider>();
    // With rotation frozen the box cannot tip sideways, so its width alone decides whether it
    // falls through.
    body->AddComponent<Rigidbody>()->SetConstraints(RigidbodyConstraints::FREEZE_ROTATION);
    Probe* probe = body->AddComponent<Probe>();
    world().StepSeconds(1.5f);
    bool fell = std::find(probe->tags.begin(), probe->tags.end(), "Game Over") != probe->tags.end();
    if (c.rides) {
      // The path is at height 0 here, so a resting body has its centre at half its height, 0.2 for
      // the width of 1.6.
      EXPECT_NEAR(body->position().y, 0.5f * height, 0.05f) << "width " << c.width << " rests on the bars";
      EXPECT_FALSE(fell) << "width " << c.width;
    } else {
      EXPECT_LT(body->position().y, -2.0f) << "width " << c.width << " falls between the bars";
      EXPECT_TRUE(fell) << "width " << c.width << " ends in the fall volume";
    }
    // Removed at once, because the next case puts its body in the same place and the two would
    // collide.
    world().DestroyImmediate(body);
  }
}

// ---- templates ----------------------------------------------------------------------------------

// Whether p lies in one of the mesh's triangles that face along `facing`.
bool OnAFaceTowards(const Mesh& m, const Vec3& p, const Vec3& facing) {
  for (size_t t = 0; t < m.triangleCount(); ++t) {
    const Vec3 &a = m.positions[m.indices[3 * t]], &b = m.positions[m.indices[3 * t + 1]], &c = m.positions[m.indices[3 * t + 2]];
    // The normal follows from the order of the corners, so a triangle wound the wrong way faces
    // backwards and does not count for the side asked about.
    const Vec3 n = glm::cross(b - a, c - a);
    const Vec3 unit = glm::normalize(n);
    // Passes over triangles that are turned away from the wanted direction and those whose plane
    // does not hold p.
    if (glm::dot(unit, facing) < 0.999f || std::abs(glm::dot(p - a, unit)) > 1e-4f) continue;
    // On the triangle, or on its edge (where two of a quad's triangles meet), within rounding.
    const float u = glm::dot(glm::cross(b - a, p - a), unit), v = glm::dot(glm::cross(c - b, p - b), unit),
                w = glm::dot(glm::cross(a - c, p - c), unit);
    // Each value is positive when p lies on the inner side of one edge, so p is inside when none
    // is clearly negative.
    if (u >= -1e-5f && v >= -1e-5f && w >= -1e-5f) return true;
  }
  return false;
}

// The area of the mesh's triangles that face along `facing`.
double AreaTowards(const Mesh& m, const Vec3& facing) {
  double area = 0.0;
  for (size_t t = 0; t < m.triangleCount(); ++t) {
    const Vec3 &a = m.positions[m.indices[3 * t]], &b = m.positions[m.indices[3 * t + 1]], &c = m.positions[m.indices[3 * t + 2]];
    const Vec3 n = glm::cross(b - a, c - a);
    // The cross product's length is twice the triangle's area. Triangles that overlap are both
    // added, so doubled faces make the sum too large.
    if (glm::dot(glm::normalize(n), facing) > 0.999f) area += 0.5 * glm::length(n);
  }
  return area;
}

// The plain wall's meshes, made of as few pieces as they can be, show every face of the cells
// that a wall of cubes would show, and nothing more: the front and back of every solid cell, and
// the sides towards open cells (not the bottom, which stands on the track).
TEST_F(LevelBuild, PlainWallMeshesShowTheFacesOfTheirCells) {
  const float cell = 0.2f, depth = Tuning::WALL_THICKNESS;
  for (const Obstacle& o : db().obstacles) {
    MeshPtr surface = LevelTemplates::WallSurfaceMesh(o), body = LevelTemplates::WallBodyMesh(o);
    ASSERT_TRUE(surface->IsValid() && body->IsValid()) << o.name;
    struct Side {
      Vec3 normal;
      // Step to the neighbour this side looks at. Rows count downwards, so dj = -1 is the cell
      // above and goes with the normal (0, 1, 0). A step of 0, 0 marks the front and back, which
      // are never covered by a neighbour.
      int di, dj;
      const Mesh* mesh;
      float area;  // of one cell's face
    };
    const Side sides[] = {{{0, 0, -1}, 0, 0, surface.get(), cell * cell}, {{0, 0, 1}, 0, 0, body.get(), cell * cell},
                          {{-1, 0, 0}, -1, 0, body.get(), cell * depth},  {{1, 0, 0}, 1, 0, body.get(), cell * depth},
                          {{0, 1, 0}, 0, -1, body.get(), cell * depth},   {{0, -1, 0}, 0, 1, body.get(), cell * depth}};
    int solid = 0;
    for (const Side& side : sides) {
      int shown = 0;
      for (int i = 0; i < Obstacle::SIZE; ++i)
        for (int j = 0; j < Obstacle::SIZE; ++j) {
          if (!o.IsSolid(i, j)) continue;
          // A cell on the rim asks about a neighbour outside the grid, such as i = -1 for the left
          // side of column 0, so IsSolid has to accept such indices.
          const bool open = side.di == 0 && side.dj == 0 ? true : !o.IsSolid(i + side.di, j + side.dj);
          if (!open || (side.dj == 1 && j + 1 == Obstacle::SIZE)) continue;
          ++shown;
          // Cell centre plus half a cell, or half the wall's thickness, along the normal. Cell 0,0
          // is centred at (-1.4, 2.9, 0), so the middle of its left face is at (-1.5, 2.9, 0).
          const Vec3 centre = Vec3(cell * i - 1.4f, 2.9f - cell * j, 0.0f) +
                              side.normal * Vec3(0.5f * cell, 0.5f * cell, 0.5f * depth);
          EXPECT_TRUE(OnAFaceTowards(*side.mesh, centre, side.normal))
              << o.name << " cell " << i << "," << j << " facing " << side.normal.x << side.normal.y << side.normal.z;
        }
      // The points above show that no face is missing. An equal total area adds that there are no
      // extra faces and no doubled ones.
      EXPECT_NEAR(AreaTowards(*side.mesh, side.normal), shown * side.area, 1e-4)
          << o.name << " facing " << side.normal.x << side.normal.y << side.normal.z;
      if (side.di == 0 && side.dj == 0) solid = shown;
    }
    // Separate front and back squares alone would take 4 triangles per solid cell. Staying under 2
    // per cell, with the sides included, shows that neighbouring cells are merged into larger
    // pieces.
    EXPECT_LT(surface->triangleCount() + body->triangleCount(), size_t(2 * solid)) << o.name << ": fewer pieces than cells";
  }
}

TEST_F(LevelBuild, WallTemplatesMatchTheirGrids) {
  GameController* g = game->refs().game;
  // Set from the first cube met and kept over all wall kinds, so the comparison further down spans
  // the kinds and not just one wall.
  const Mesh* cubeMesh = nullptr;
  for (const Obstacle& o : db().obstacles) {
    SceneObject* plain = world().Instantiate(o.prefab);
    SceneObject* detailed = world().Instantiate(o.detailedPrefab);
    ASSERT_TRUE(plain && detailed) << o.name;
    // The plain wall: surface and body renderers as children 0 and 1 on the shared materials, and
    // nothing to collide with, so an echo made of it touches nobody.
    ASSERT_GE(plain->childCount(), 2);
    EXPECT_EQ(plain->GetChild(0)->GetComponent<MeshRenderer>()->sharedMaterial(), g->obstacleSurface) << o.name;
    EXPECT_EQ(plain->GetChild(1)->GetComponent<MeshRenderer>()->sharedMaterial(), g->obstacleBody) << o.name;
    std::vector<BoxCollider*> plainColliders;
    plain->GetComponentsInChildren(plainColliders, true);
    EXPECT_TRUE(plainColliders.empty()) << o.name;
    // The wall of cubes: one cube per solid cell, column by column, at the cell's centre.
    EXPECT_EQ(detailed->tag, "Obstacle");
    BoxCollider* pass = detailed->GetComponent<BoxCollider>();
    ASSERT_TRUE(pass && pass->isTrigger()) << o.name;
    // The near face of the trigger must be more than one FASTEST_STEP behind the back of the wall,
    // so that a body moving no faster cannot first reach the cubes and the trigger in the same
    // step.
    EXPECT_GT(pass->center().z - 0.5f * pass->size().z, 0.5f * Tuning::WALL_THICKNESS + FASTEST_STEP)
        << "the pass trigger lies more than a step behind the cubes";
    int solid = 0, child = 0;
    for (int i = 0; i < Obstacle::SIZE; ++i)
      for (int j = 0; j < Obstacle::SIZE; ++j) {
        if (!o.IsSolid(i, j)) continue;
        ++solid;
        // Children are taken in the order of the loops, columns outside and rows inside, so a
        // template that added its cubes in another order would fail the position check.
        SceneObject* cube = detailed->GetChild(child++);
        ASSERT_TRUE(cube) << o.name;
        ExpectNear(cube->localPosition(), {0.2f * i - 1.4f, 2.9f - 0.2f * j, 0.0f}, o.name + " cell", 1e-5f);
        EXPECT_EQ(cube->tag, "Obstacle Part");
        EXPECT_EQ(cube->layer(), 0);
        BoxCollider* box = cube->GetComponent<BoxCollider>();
        Rigidbody* rb = cube->GetComponent<Rigidbody>();
        ASSERT_TRUE(box && rb);
        EXPECT_TRUE(box->isTrigger());
        // Frozen and without gravity, the cubes stand still as triggers although each has a body
        // of its own.
        EXPECT_EQ(rb->constraints(), RigidbodyConstraints::FREEZE_ALL);
        EXPECT_FALSE(rb->useGravity());
        std::vector<MeshRenderer*> renderers;
        cube->GetComponents(renderers);
        ASSERT_EQ(renderers.size(), 2u);
        if (!cubeMesh) cubeMesh = renderers[0]->mesh().get();
        EXPECT_EQ(renderers[0]->mesh().get(), cubeMesh) << "every cube of every wall shares one mesh";
        EXPECT_EQ(renderers[0]->sharedMaterial(), g->obstacleBody);
        EXPECT_EQ(renderers[1]->sharedMaterial(), g->obstacleSurface);
      }
    // Matches the number of solid cells, so the wall has no child besides its cubes.
    EXPECT_EQ(detailed->childCount(), solid) << o.name;
    world().DestroyImmediate(plain);
    world().DestroyImmediate(detailed);
  }
}

// A pool holds a wall of cubes for every wall of the longest level, and most never come next in a
// run: until it is first taken a pooled wall holds no cubes. Taken, it has the template's cubes,
// laid and fitted out as a wall made from the template directly; given back and taken again, it
// keeps the same ones.
TEST_F(LevelBuild, PooledWallsOfCubesGetTheirCubesWhenFirstTaken) {
  // Counts the pooled walls looked at, so that the test cannot pass on pools that were all empty.
  size_t pooled = 0;
  for (const Obstacle& o : db().obstacles) {
    ObjectPool* pool = pools().Find(o.name + "_OBSTACLE_DETAILED");
    ASSERT_TRUE(pool) << o.name;
    for (SceneObject* wall : pool->container()->children()) {
      EXPECT_EQ(wall->childCount(), 0) << o.name << ": a wall nobody took holds cubes";
      ++pooled;
    }
    // A kind with an empty pool has nothing to take, so the comparison with the template is left
    // out for it.
    if (pool->size() == 0) continue;
    // The yardstick: a wall instantiated from the template and not by way of the pool.
    SceneObject* made = world().Instantiate(o.detailedPrefab);
    SceneObject* taken = pool->Take();
    ASSERT_TRUE(made && taken) << o.name;
    ASSERT_GT(made->childCount(), 0) << o.name;
    ASSERT_EQ(taken->childCount(), made->childCount()) << o.name;
    // A copy of the child pointers, so the check after the second take compares identities and
    // would notice cubes that were made afresh in equal number.
    std::vector<SceneObject*> cubes(taken->children());
    for (int i = 0; i < made->childCount(); ++i) {
      const SceneObject* a = made->GetChild(i);
      const SceneObject* b = taken->GetChild(i);
      EXPECT_EQ(b->localPosition(), a->localPosition()) << o.name << " cube " << i;
      EXPECT_EQ(b->tag, a->tag);
      EXPECT_EQ(b->layer(), a->layer());
      EXPECT_TRUE(b->activeInHierarchy());
      ASSERT_EQ(b->components().size(), a->components().size()) << o.name << " cube " << i;
      // Compares the dynamic type of each component in order, which also covers the order of the
      // two renderers.
      for (size_t c = 0; c < a->components().size(); ++c)
        EXPECT_EQ(typeid(*b->components()[c]), typeid(*a->components()[c])) << o.name << " cube " << i;
      const Rigidbody* body = b->GetComponent<Rigidbody>();
      ASSERT_TRUE(body);
      EXPECT_EQ(body->constraints(), RigidbodyConstraints::FREEZE_ALL);
      EXPECT_FALSE(body->useGravity());
      EXPECT_TRUE(b->GetComponent<BoxCollider>()->isTrigger());
    }
    pools().ReturnAll(pool->name());
    EXPECT_EQ(pool->Take(), taken) << o.name;
    EXPECT_EQ(taken->children(), cubes) << o.name << ": taken again, the wall keeps its cubes";
    // Gives the wall back so that the pool is left with nothing taken by this test.
    pools().ReturnAll(pool->name());
    world().DestroyImmediate(made);
  }
  EXPECT_GT(pooled, 0u);
}

// A character of width scale w (height 2 - w) on the centre line passes a wall when its box meets
// none of the cubes' boxes.
TEST_F(LevelBuild, EveryShippedWallLetsSomeSqueezeThrough) {
  auto fits = [&](const Obstacle& o, float w) {
    float h = CHARACTER_SCALE_SUM - w;
    // The colliders are smaller than the drawn cells by the inset on each side, and it is the
    // colliders that the runner has to miss.
    float cell = Tuning::CELL_SIZE - 2.0f * Tuning::CELL_COLLIDER_INSET;
    for (int i = 0; i < Obstacle::SIZE; ++i)
      for (int j = 0; j < Obstacle::SIZE; ++j) {
        if (!o.IsSolid(i, j)) continue;
        float cx = 0.2f * i - 1.4f, cy = 2.9f - 0.2f * j;
        // The character covers -w/2 to w/2 across and 0 to h in height. For w = 1 and a box of
        // 0.2, cubes centred less than 0.6 from the middle block it if they reach below a height
        // of 1. Merely touching counts as passing.
        if (std::abs(cx) < 0.5f * (w + cell) && cy - 0.5f * cell < h && cy + 0.5f * cell > 0.0f) return false;
      }
    return true;
  };
  for (const Obstacle& o : db().obstacles) {
    bool any = false;
    // Tries widths in steps of 0.01. The small allowance on the limit makes up for rounding in the
    // repeated additions, so that the greatest width is tried as well.
    for (float w = CHARACTER_MIN_SCALE; w <= CHARACTER_MAX_SCALE + 1e-4f; w += 0.01f) any = any || fits(o, w);
    EXPECT_TRUE(any) << o.name << " has no squeeze that passes";
  }
  // Returns null for a name the content does not have, and the checks for that wall are then left
  // out.
  auto named = [&](const char* name) -> const Obstacle* {
    for (const Obstacle& o : db().obstacles)
      if (o.name == name) return &o;
    return nullptr;
  };
  // As the walls' notes say: SQUARE takes widths 0.6 to 1.4, BIG_GATE any.
  if (const Obstacle* square = named("SQUARE")) {
    EXPECT_TRUE(fits(*square, 0.6f));
    EXPECT_TRUE(fits(*square, 1.0f));
    EXPECT_TRUE(fits(*square, 1.4f));
    EXPECT_FALSE(fits(*square, 0.5f));
    EXPECT_FALSE(fits(*square, 1.5f));
  }
  if (const Obstacle* gate = named("BIG_GATE")) {
    EXPECT_TRUE(fits(*gate, CHARACTER_MIN_SCALE));
    EXPECT_TRUE(fits(*gate, CHARACTER_MAX_SCALE));
  }
}

TEST_F(LevelBuild, GemAndTrampolineTemplatesCarryTheirContacts) {
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE, -1, 0, 0}, {B::TRAMPLIN}, {B::STRAIGHT_LINE}, {B::FINISH}});
  Build(l);
  std::vector<SceneObject*> gems = Tagged(container()->GetChild(1), "Gem");
  // At least two gems, since the checks for a shared mesh and material compare each gem with the
  // first.
  ASSERT_GE(gems.size(), 2u);
  for (SceneObject* gem : gems) {
    MeshRenderer* r = gem->GetComponent<MeshRenderer>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mesh(), gems[0]->GetComponent<MeshRenderer>()->mesh());
    EXPECT_EQ(r->sharedMaterial(), gems[0]->GetComponent<MeshRenderer>()->sharedMaterial());
    ASSERT_TRUE(gem->GetComponent<BoxCollider>());
    EXPECT_TRUE(gem->GetComponent<BoxCollider>()->isTrigger());
    ASSERT_GE(gem->childCount(), 2);
    EXPECT_TRUE(gem->GetChild(0)->GetComponent<ParticleSystem>()) << "child 0 is the pick-up effect";
  }
  std::vector<SceneObject*> pads = Tagged(container()->GetChild(2), "Tramplin");
  ASSERT_EQ(pads.size(), 1u);
  BoxCollider* pad = pads[0]->GetComponent<BoxCollider>();
  ASSERT_TRUE(pad);
  EXPECT_TRUE(pad->isTrigger());
  // The runner's box (bottom on the surface) passes through it.
  Vec3 middle = container()->GetChild(2)->position() + Vec3(0, 0.5f, 0.5f * Tuning::TRAMPLIN_LENGTH);
  EXPECT_TRUE((WorldBox{pads[0]->worldToLocal(), pad->center(), 0.5f * pad->size(), true, "Tramplin"}).Contains(middle));
}

// ---- pools --------------------------------------------------------------------------------------

TEST_F(LevelBuild, PoolsAreNamedAfterTheirContentAndFilledAtStartUp) {
  // Works out the plan again from the same content and holds the pools of the running game against
  // it.
  std::vector<PoolConfig> plan = LevelPools::Plan(db(), game->content().projectDatabase);
  for (int t = 0; t < Level::BLOCK_TYPE_COUNT; ++t)
    EXPECT_TRUE(pools().Find(std::string(Level::BlockTypeName(BlockType(t))) + "_BLOCK")) << t;
  for (const Obstacle& o : db().obstacles) {
    EXPECT_TRUE(pools().Find(o.name + "_OBSTACLE")) << o.name;
    EXPECT_TRUE(pools().Find(o.name + "_OBSTACLE_DETAILED")) << o.name;
  }
  for (const PoolConfig& c : plan) {
    ObjectPool* p = pools().Find(c.name);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->size(), c.initialSize) << c.name;
    // Pools do not grow in play, so the planned sizes have to cover the most demanding level.
    EXPECT_FALSE(p->canGrow()) << c.name;
  }
  ObjectPool* straight = pools().Find("STRAIGHT_LINE_BLOCK");
  // One level is built at a time, so the pool needs the highest count of any single level and not
  // the sum: levels with 4, 9 and 6 straights would need 9.
  int most = 0;
  for (const Level& l : db().levels)
    most = std::max(most, int(std::count_if(l.blocks.begin(), l.blocks.end(),
                                            [](const Level::Block& b) { return b.type == B::STRAIGHT_LINE; })));
  EXPECT_EQ(straight->size(), most);
}

// Every shipped level is built and played through its walls (each made detailed, each passed with
// an echo) without a pool running dry and without a template being instantiated, but for the bait.
TEST_F(LevelBuild, NoShippedLevelRunsAPoolDry) {
  for (size_t li = 0; li < db().levels.size(); ++li) {
    const Level& level = db().levels[li];
    // Cleared for each level, so that a message about an empty pool belongs to the level named in
    // the failure.
    world().log().ClearCaptured();
    uint64_t before = world().instantiateCount();
    Build(level);
    int walls = 0;
    for (const auto& b : level.blocks)
      if (b.type == B::STRAIGHT_LINE && b.obstacleID >= 0) walls += b.ammountOfObstacles;
    controller().SwapObstacle(0);
    int passed = 0;
    // The limit on passed ends the loop if the next wall never becomes -1. The count is then one
    // too many, and the comparison below fails instead of the test hanging.
    while (controller().nextObstacleBlockIndex != -1 && passed <= walls) {
      controller().GrowObstacle(controller().nextObstacleBlockIndex);
      ++passed;
    }
    EXPECT_EQ(passed, walls) << "level " << li;
    // No time is stepped between the walls, so no echo has had a chance to end. All of them are
    // out at once, which is the heaviest demand on the pools.
    EXPECT_EQ(controller().fadingCount(), walls) << "level " << li << ": every passed wall has its echo";
    EXPECT_FALSE(world().log().Contains("is empty")) << "level " << li;
    EXPECT_EQ(world().instantiateCount() - before, level.type == LevelType::JELLY_RUSH ? 1u : 0u) << "level " << li;
  }
}

TEST_F(LevelBuild, EditorPreviewUsesTemplatesAndGoesWithThePlayBuild) {
  const Level& l = Track({{B::START}, {B::STRAIGHT_LINE, 2, 2, 0}, {B::FINISH}});
  uint64_t before = world().instantiateCount();
  int takenBefore = pools().Find("START_BLOCK")->takenCount();
  // Goes to the visualizer directly and not through the controller's Init and build, which is what
  // sets the preview apart from the play build.
  controller().visualizer->VisualizeLevel(l);
  SceneObject* editor = world().Find("[EDITOR]");
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->childCount(), 3);
  // A lower bound, since the gems on the block may add instances of their own to the three blocks
  // and two walls.
  EXPECT_GE(world().instantiateCount() - before, 3u + 2u) << "blocks and walls are new instances";
  EXPECT_EQ(pools().Find("START_BLOCK")->takenCount(), takenBefore) << "the preview takes nothing from the pools";
  Build(l);
  EXPECT_EQ(world().Find("[EDITOR]"), nullptr);
  EXPECT_EQ(container()->childCount(), 3);
  // Gems previewed on a block of their own, then removed with it.
  LevelVisualizer& v = *controller().visualizer;
  // With null for the block, the gems get a block made for them. The list then holds that block
  // first and the gems after it, and nothing that the play build had listed.
  v.SpawnGemsEditor(db().gemPatterns[0].gems, nullptr);
  ASSERT_EQ(v.visualizeLevel.size(), db().gemPatterns[0].gems.size() + 1);
  SceneObject* block = v.visualizeLevel[0];
  EXPECT_EQ(block->parent(), v.Container());
  EXPECT_EQ(Tagged(block, "Gem").size(), db().gemPatterns[0].gems.size());
  // Counted just before the removal, so the drop shows that the objects are gone from the world
  // and not merely from the list.
  size_t objects = world().objectCount();
  v.DestroyGems();
  EXPECT_TRUE(v.visualizeLevel.empty());
  EXPECT_LT(world().objectCount(), objects);
  v.DestroyEditorLevel();
  EXPECT_EQ(world().Find("[EDITOR]"), nullptr);
}
