// What a frame shows of the runner and the camera: between the last two physics steps, so that
// at any frame rate the picture moves as evenly as the character does, and never across a jump.
#include <algorithm>
#include <cmath>

#include "platform/render/Camera.h"
#include "RunnerTestKit.h"

namespace runners_test {
namespace {

struct DrawnMotionTest : RunnerTest {
  void SetUp() override {
    LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"),
                                                    BlockJson("STRAIGHT_LINE"), BlockJson("STRAIGHT_LINE"),
                                                    BlockJson("FINISH")})}));
  }
  Vec3 DrawnPlayer() { return Vec3(player->object()->DrawnLocalToWorld()[3]); }
  Vec3 DrawnCamera() {
    Vec3 p;
    Quat q;
    camera->mainCamera->DrawnPose(p, q);
    return p;
  }
  // The largest change of the forward motion from one frame to the next, relative to the mean.
  static float Unevenness(const std::vector<float>& moves) {
    float mean = 0.0f, worst = 0.0f;
    for (float m : moves) mean += m / float(moves.size());
    for (size_t i = 1; i < moves.size(); ++i) worst = std::max(worst, std::abs(moves[i] - moves[i - 1]) / mean);
    return worst;
  }
};

TEST_F(DrawnMotionTest, AtAnyFrameRateEveryFrameMovesTheSameDistance) {
  drag->Drag(1.0f);  // the run starts
  // Past the camera's glide, at the steady running speed, on the straight blocks.
  world().StepSeconds(1.5f);
  ASSERT_EQ(g->gameStage, GameStage::GAME);
  ASSERT_FLOAT_EQ(player->currentSpeed, player->standartSpeed);
  for (int fps : {60, 90, 120}) {
    SCOPED_TRACE(fps);
    const float dt = 1.0f / float(fps);
    std::vector<float> playerMoves, cameraMoves, simulatedMoves;
    Vec3 lastPlayer = DrawnPlayer(), lastCamera = DrawnCamera(), lastSimulated = position();
    for (int frame = 0; frame < fps / 2; ++frame) {
      world().Tick(dt);
      playerMoves.push_back(DrawnPlayer().z - lastPlayer.z);
      cameraMoves.push_back(DrawnCamera().z - lastCamera.z);
      simulatedMoves.push_back(position().z - lastSimulated.z);
      lastPlayer = DrawnPlayer();
      lastCamera = DrawnCamera();
      lastSimulated = position();
    }
    EXPECT_LE(Unevenness(playerMoves), 0.05f);
    EXPECT_LE(Unevenness(cameraMoves), 0.05f);
    EXPECT_NEAR(playerMoves.front(), player->standartSpeed * dt, 0.05f * player->standartSpeed * dt);
    // The simulation itself moves in whole steps: some frames have none, some two.
    EXPECT_GT(Unevenness(simulatedMoves), 0.5f);
    // The frame shows at most one step behind the simulation.
    EXPECT_LE(glm::distance(DrawnPlayer(), position()), player->standartSpeed * STEP + 1e-4f);
  }
}

TEST_F(DrawnMotionTest, AJumpIsDrawnWhereItLandsNotAlongTheWay) {
  drag->Drag(1.0f);
  world().StepSeconds(1.5f);
  // Mid-step, the drawn runner trails the simulated one...
  world().Tick(0.01f);
  ASSERT_GT(glm::distance(DrawnPlayer(), position()), 0.01f);
  // ...but a revive or a level set-up is drawn where it lands.
  body()->SetPosition(position() + Vec3(0.0f, 0.0f, 1.0f));
  EXPECT_LT(glm::distance(DrawnPlayer(), position()), 1e-5f) << "a pose set between steps";
  g->NextLevel(true);
  world().Tick(0.01f);
  EXPECT_LT(glm::distance(DrawnPlayer(), position()), 1e-5f) << "a level set up";
  EXPECT_LT(glm::distance(DrawnCamera(), camera->object()->position()), 1e-5f);
}

}  // namespace
}  // namespace runners_test
