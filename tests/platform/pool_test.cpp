/*
 * Checks how PoolService and its ObjectPools hand out and take back objects built from a World
 * template. A pool is filled when it is created, Take activates a free object, and ReturnAll
 * switches the taken ones off and puts them back under the pool's container. The tests watch this
 * through lifecycle counters on the objects, the world's instantiate count and its captured log. A
 * template has to be registered before a pool that names it can be created.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/PoolService.h"
#include "platform/core/World.h"

namespace {

struct Lifecycle : Component {
  // Per-object counters, so a test can tell a first activation from a reuse: awakes stays at 1
  // while enables rises with each take.
  int awakes = 0, enables = 0, disables = 0;
  void Awake() override { ++awakes; }
  void OnEnable() override { ++enables; }
  void OnDisable() override { ++disables; }
};

struct PoolTest : ::testing::Test {
  World world;
  // Must stay declared after world: it is built from that reference, and members are destroyed in
  // reverse order, so it goes first.
  PoolService pools{world};
  PoolTest() {
    world.log().SetStderr(false);
    // Capture is on before any pool exists, so the tests can count warnings exactly; stderr is off
    // to keep expected ones out of the output.
    world.log().SetCapture(true);
    world.RegisterTemplate("gem", [](World& w) {
      SceneObject* gem = w.CreateObject("Gem");
      gem->AddComponent<Lifecycle>();
      w.CreateObject("Sparkle", gem);
      return gem;
    });
  }
  ObjectPool* Make(const char* name, int size, bool grow) { return pools.CreatePool({name, "gem", size, grow}); }
};

TEST_F(PoolTest, FillsItsContainerWithInactiveObjectsThatWakeWhenTaken) {
  ObjectPool* pool = Make("GEM", 3, false);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pools.Find("GEM"), pool);
  EXPECT_EQ(pool->size(), 3);
  EXPECT_EQ(pool->takenCount(), 0);
  // One count per pooled gem: the Sparkle child built inside each does not add to it.
  EXPECT_EQ(world.instantiateCount(), 3u);
  ASSERT_EQ(pool->container()->childCount(), 3);
  for (SceneObject* o : pool->container()->children()) {
    EXPECT_FALSE(o->activeSelf());
    EXPECT_EQ(o->GetComponent<Lifecycle>()->awakes, 0) << "nothing awakes in the pool";
  }

  SceneObject* gem = pools.Take("GEM");
  ASSERT_NE(gem, nullptr);
  EXPECT_TRUE(gem->activeInHierarchy());
  EXPECT_EQ(gem->parent(), pool->container());
  EXPECT_EQ(gem->GetComponent<Lifecycle>()->awakes, 1);
  EXPECT_EQ(gem->GetComponent<Lifecycle>()->enables, 1);
  EXPECT_EQ(pool->takenCount(), 1);
  EXPECT_TRUE(pool->IsTaken(gem));
}

TEST_F(PoolTest, AnExhaustedPoolThatMayNotGrowGivesNothing) {
  ObjectPool* pool = Make("GEM", 2, false);
  EXPECT_NE(pools.Take("GEM"), nullptr);
  EXPECT_NE(pools.Take("GEM"), nullptr);
  EXPECT_EQ(pools.Take("GEM"), nullptr);
  EXPECT_EQ(pools.Take("GEM"), nullptr);
  EXPECT_EQ(pool->size(), 2);
  EXPECT_EQ(world.instantiateCount(), 2u);
  // Two of the four takes fail, yet only the first failure logs.
  EXPECT_EQ(world.log().captured().size(), 1u) << "one warning, not one per attempt";
}

TEST_F(PoolTest, APoolThatMayGrowMakesMoreWhenEmpty) {
  ObjectPool* pool = Make("GEM", 1, true);
  std::vector<SceneObject*> taken;
  // The first take uses the one prefilled object and the other three each make one: 1 + 3 = 4.
  for (int i = 0; i < 4; ++i) taken.push_back(pools.Take("GEM"));
  for (SceneObject* o : taken) {
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->activeInHierarchy());
  }
  EXPECT_EQ(pool->size(), 4);
  EXPECT_EQ(pool->takenCount(), 4);
  EXPECT_EQ(world.instantiateCount(), 4u);
}

TEST_F(PoolTest, ReturnAllDeactivatesAndReparentsAndTakingAgainReusesInOrder) {
  ObjectPool* pool = Make("GEM", 3, false);
  SceneObject* level = world.CreateObject("Level");
  std::vector<SceneObject*> first;
  for (int i = 0; i < 3; ++i) {
    SceneObject* o = pools.Take("GEM");
    // Moved out of the container on purpose, so that ReturnAll has a parent to restore.
    o->SetParent(level, true);
    o->SetLocalPosition({float(i), 0, 0});
    first.push_back(o);
  }
  EXPECT_EQ(level->childCount(), 3);

  pools.ReturnAll("GEM");
  EXPECT_EQ(level->childCount(), 0);
  EXPECT_EQ(pool->takenCount(), 0);
  for (SceneObject* o : first) {
    EXPECT_EQ(o->parent(), pool->container());
    EXPECT_FALSE(o->activeSelf());
    EXPECT_EQ(o->GetComponent<Lifecycle>()->disables, 1);
  }

  uint64_t made = world.instantiateCount();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pools.Take("GEM"), first[size_t(i)]) << "the same objects, in the same order";
  EXPECT_EQ(world.instantiateCount(), made) << "taking from free objects makes none";
  EXPECT_EQ(first[0]->GetComponent<Lifecycle>()->awakes, 1);
  // One enable per take: the first round and the reuse just above.
  EXPECT_EQ(first[0]->GetComponent<Lifecycle>()->enables, 2);

  pools.ReturnAll();  // every pool
  EXPECT_EQ(pool->takenCount(), 0);
  EXPECT_FALSE(pool->Return(first[0])) << "already back";
}

TEST_F(PoolTest, ObjectsDestroyedElsewhereAreForgotten) {
  ObjectPool* pool = Make("GEM", 3, false);
  SceneObject* taken = pools.Take("GEM");
  world.DestroyImmediate(taken);
  // The taken gem still sat in the container, so destroying it first leaves only free ones and
  // child 0 is one of them. Size is then 3 - 2 = 1.
  world.DestroyImmediate(pool->container()->GetChild(0));  // a free one
  EXPECT_EQ(pool->size(), 1);
  EXPECT_EQ(pool->takenCount(), 0);
  pools.ReturnAll("GEM");
  SceneObject* last = pools.Take("GEM");
  ASSERT_NE(last, nullptr);
  EXPECT_FALSE(last->destroyed());
  // The sole survivor is out, so neither destroyed object may be offered in its place.
  EXPECT_EQ(pools.Take("GEM"), nullptr);
}

TEST_F(PoolTest, BadConfigurationsAndUnknownNamesAreReportedByName) {
  ASSERT_NE(Make("GEM", 1, false), nullptr);
  struct Case {
    PoolConfig config;
    const char* message;
  };
  const Case cases[] = {
      {{"GEM", "gem", 1, false}, "pool \"GEM\": a pool of that name exists already"},
      {{"WALL", "wall", 1, false}, "pool \"WALL\": no template named \"wall\""},
      {{"NEG", "gem", -1, false}, "pool \"NEG\": initial size -1 is negative"},
      {{"", "gem", 1, false}, "the name is empty"},
  };
  for (const Case& c : cases) {
    // Cleared per case, so a message left by an earlier case cannot satisfy this one.
    world.log().ClearCaptured();
    EXPECT_EQ(pools.CreatePool(c.config), nullptr) << c.message;
    EXPECT_TRUE(world.log().Contains(c.message)) << c.message;
  }
  // Only the first GEM pool counts; the four rejected configurations leave nothing behind.
  EXPECT_EQ(pools.poolCount(), 1);

  world.log().ClearCaptured();
  EXPECT_EQ(pools.Find("NOPE"), nullptr);
  EXPECT_EQ(pools.Take("NOPE"), nullptr);
  pools.ReturnAll("NOPE");
  EXPECT_EQ(pools.Take("NOPE"), nullptr);
  // Four calls, through Find, Take and ReturnAll, share a single warning.
  ASSERT_EQ(world.log().captured().size(), 1u) << "once per unknown name";
  EXPECT_TRUE(world.log().Contains("no pool named \"NOPE\""));
}

TEST(PoolService, LivesInTheWorldsServices) {
  World world;
  world.RegisterTemplate("cube", [](World& w) { return w.CreateObject("Cube"); });
  world.services().pools = std::make_unique<PoolService>(world);
  SceneObject* parent = world.CreateObject("Containers");
  // The fifth field, which the fixture's Make leaves out, sets the parent of the pool's container.
  ObjectPool* pool = world.services().pools->CreatePool({"CUBE", "cube", 2, false, parent});
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->container()->parent(), parent);
  EXPECT_NE(world.services().pools->Take("CUBE"), nullptr);
  world.StepFrames(2);
  // The world tears down the scene, pools' objects included, with the service still present.
}

}  // namespace
