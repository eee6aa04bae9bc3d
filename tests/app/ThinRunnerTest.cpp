// A runner squeezed thin on the rails drops between the bars. Near their end it can come to rest
// against the side of the next block before it has dropped far enough to fall, held there by its
// own push. Wherever it ends up (fallen, or up on the next block and on), a point it never got to
// does not count as passed, so it never finishes the level where it stands.
#include "level/ContentLoader.h"
#include "runners/RunnerTestKit.h"

namespace runners_test {
namespace {

// A shipped wall kind that the widest shape gets through, so the run can stay wide to the rails.
int WideWall() {
  GameContent content;
  EXPECT_TRUE(ContentLoader::LoadFolder(SQUISH_RUN_ASSETS, content).empty());
  const std::vector<Obstacle>& walls = content.levelDatabase.obstacles;
  for (size_t i = 0; i < walls.size(); ++i)
    if (AutoPilot::Clearance(walls[i], CHARACTER_MAX_SCALE) > 0.05f) return int(i);
  ADD_FAILURE() << "no shipped wall lets the widest shape through";
  return 0;
}

struct Squeeze {
  int wallsBefore;  // blocks of walls before the rails: the turbo, and so the speed, on them
  float before;     // how far before the rails' end the squeeze comes
};

struct ThinOnRails : RunnerTest, ::testing::WithParamInterface<Squeeze> {};

TEST_P(ThinOnRails, NeverPassesAPointItDidNotGetTo) {
  const Squeeze c = GetParam();
  std::vector<std::string> blocks{BlockJson("START"), BlockJson("STRAIGHT_LINE")};
  for (int i = 0; i < c.wallsBefore; ++i) blocks.push_back(WallsJson(WideWall(), 1));
  const int rails = int(blocks.size());
  for (const char* b : {"RAILS", "STRAIGHT_LINE", "STRAIGHT_LINE", "FINISH"}) blocks.push_back(BlockJson(b));
  LaunchWith(LevelsJson({LevelJson("GEM_RUSH", blocks)}));
  auto flat = [](Vec3 v) { return Vec3(v.x, 0.0f, v.z); };
  const Vec3 railsEnd = flat(level->graph[size_t(rails)]);
  drag->Drag(-300.0f);  // starts the run wide enough to ride the bars
  ASSERT_TRUE(StepUntil([&] { return glm::distance(flat(position()), railsEnd) < c.before; }, 20.0f));
  ASSERT_EQ(g->gameStage, GameStage::GAME) << "it rode the bars";
  ASSERT_EQ(player->currentBlock, rails);
  drag->Drag(300.0f);
  for (int i = 0; i < int(8.0f / STEP) && g->gameStage == GameStage::GAME; ++i) {
    const Vec3 at = flat(position());
    const int block = player->currentBlock;
    Step();
    // A point is passed on the way: the runner is near it, or has run on a step's length at least.
    if (player->currentBlock > block) {
      const Vec3 point = flat(level->graph[size_t(block)]);
      EXPECT_TRUE(glm::distance(at, point) < 1.0f || glm::distance(flat(position()), at) > 0.05f)
          << "point " << block << " counted as passed by a runner standing " << glm::distance(at, point)
          << " from it";
    }
  }
  // Held fast with nothing to carry it on, it drops between the bars at last.
  EXPECT_NE(g->gameStage, GameStage::GAME) << "it stands at " << position().z << " for good";
  if (g->gameStage == GameStage::FINISH)
    EXPECT_LT(glm::distance(flat(position()), flat(level->graph.back())), 1.0f) << "finished away from the end";
}

INSTANTIATE_TEST_SUITE_P(SqueezedBeforeTheEnd, ThinOnRails,
                         // The first falls at once, the second and fourth get up onto the next block, the
                         // others come to rest against its side.
                         ::testing::Values(Squeeze{0, 3.0f}, Squeeze{0, 2.0f}, Squeeze{1, 2.2f}, Squeeze{1, 1.8f},
                                           Squeeze{2, 2.2f}, Squeeze{2, 1.8f}));

}  // namespace
}  // namespace runners_test
