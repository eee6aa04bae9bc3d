// The player model: human limits on when and how far it drags, and a run it gets through.
#include <cmath>

#include "RunnerTestKit.h"
#include "runners/Gates.h"
#include "runners/PlayerModel.h"

namespace runners_test {
namespace {

struct Drag {
  double at;
  float dy;
  size_t focus;
};

struct PlayerModelTest : RunnerTest {
  // A tall slot, then a wide slit: two big squeezes.
  void LaunchSlotThenSlit() {
    LaunchWith(LevelsJson({LevelJson("GEM_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"),
                                                  WallsJson(WallId("SLOT"), 1), WallsJson(WallId("SLIT"), 1),
                                                  BlockJson("FINISH")})}));
  }
  // Plays the level with the model; every drag it sent.
  std::vector<Drag> Play(const PlayerModel::Limits& limits) {
    watch = std::make_unique<GateWatch>(GatesOf(*level), limits.sightDistance, 1080.0f / 1920.0f);
    PlayerModel model(*player, *watch, limits);
    std::vector<Drag> drags;
    drag->Drag(1.0f);
    double now = 0.0;
    bool wasHit = false;
    for (int i = 0; i < int(40.0f / STEP) && g->gameStage == GameStage::GAME; ++i) {
      watch->Update(now, position(), camera->mainCamera, g->turboLevel);
      float dy = model.Frame(now, STEP);
      if (dy != 0.0f) {
        drags.push_back({now, dy, watch->focus()});
        drag->Drag(dy);
      }
      Step();
      now += STEP;
      if (player->hittingObstacle && !wasHit) ++bounces;
      wasHit = player->hittingObstacle;
    }
    return drags;
  }
  std::unique_ptr<GateWatch> watch;
};

TEST_F(PlayerModelTest, ReactsNoSoonerThanItsReactionTimeAndDragsNoFasterThanItsStrokes) {
  for (float reaction : {0.3f, 0.6f}) {
    SCOPED_TRACE(reaction);
    LaunchSlotThenSlit();
    PlayerModel::Limits limits;
    limits.reaction = reaction;
    bounces = 0;
    std::vector<Drag> drags = Play(limits);
    EXPECT_EQ(g->gameStage, GameStage::FINISH);
    EXPECT_EQ(bounces, 0);
    ASSERT_EQ(watch->gates().size(), 2u);
    for (size_t gate = 0; gate < 2; ++gate) {
      // Its first drag for each wall comes a reaction time after the wall came into view, and no later
      // than one step after that.
      const Drag* first = nullptr;
      for (const Drag& d : drags)
        if (d.focus == gate) {
          first = &d;
          break;
        }
      ASSERT_NE(first, nullptr) << "gate " << gate;
      double ready = watch->ViewTime(gate) + reaction;
      EXPECT_GE(first->at, ready - 1e-6) << "gate " << gate;
      EXPECT_LE(first->at, ready + STEP + 1e-6) << "gate " << gate;
    }
    // No 0.1 s of drags adds up to more than a stroke at its longest, error included.
    for (size_t i = 0; i < drags.size(); ++i) {
      float sum = 0.0f;
      for (size_t j = i; j < drags.size() && drags[j].at < drags[i].at + limits.strokeTime - 1e-6; ++j)
        sum += std::abs(drags[j].dy);
      EXPECT_LE(sum, limits.strokePixels * (1.0f + limits.strokeError) + 0.01f) << "from " << drags[i].at;
    }
  }
}

TEST_F(PlayerModelTest, TheSameSeedPlaysTheSameAndAnotherSeedMissesDifferently) {
  auto run = [this](uint64_t seed) {
    LaunchSlotThenSlit();
    PlayerModel::Limits limits;
    limits.seed = seed;
    std::vector<float> dys;
    for (const Drag& d : Play(limits)) dys.push_back(d.dy);
    return dys;
  };
  std::vector<float> a = run(7), b = run(7), c = run(8);
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

}  // namespace
}  // namespace runners_test
