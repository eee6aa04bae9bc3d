// What a frame shows of the runner and the camera: between the last two physics steps, so that
// at any frame rate the picture moves as evenly as the character does, and never across a jump.
#include <algorithm>
#include <cmath>

#include "platform/render/Camera.h"
#include "runners/CameraController.h"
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

// The shake's curve: nothing before or after it, never more than its strength, and less and less
// towards its end.
TEST(CameraShake, StaysWithinItsStrengthAndFallsAwayToNothing) {
  const float strength = 0.3f;
  float lastPeak = 1e9f;
  const int slices = 4;
  const float slice = CameraController::SHAKE_DURATION / float(slices);
  for (int k = 0; k < slices; ++k) {
    float peak = 0.0f;
    for (float t = float(k) * slice; t < float(k + 1) * slice; t += 0.001f)
      peak = std::max(peak, glm::length(CameraController::ShakeOffset(strength, t)));
    EXPECT_LE(peak, strength * 1.3f) << "slice " << k;
    EXPECT_LE(peak, lastPeak + 1e-6f) << "slice " << k << " is no stronger than the one before";
    lastPeak = peak;
  }
  EXPECT_GT(glm::length(CameraController::ShakeOffset(strength, 0.02f)), 0.1f * strength);
  for (float t : {-0.1f, CameraController::SHAKE_DURATION, 1.0f, 100.0f})
    EXPECT_EQ(CameraController::ShakeOffset(strength, t), Vec3(0.0f)) << t;
}

}  // namespace
}  // namespace runners_test

namespace runners_test {
namespace {

// A run straight into a wall too narrow for the character, unsqueezed: it hits the cells.
struct WallHitTest : RunnerTest {
  void SetUp() override {
    LaunchWith(LevelsJson({LevelJson("JELLY_RUSH", {BlockJson("START"), BlockJson("STRAIGHT_LINE"),
                                                    WallsJson(WallId("SLOT"), 1), BlockJson("FINISH")})}));
  }
  // The wall of cubes the run is heading for.
  SceneObject* Wall() {
    SceneObject* holder = level->GetObstacleContainer(level->nextObstacleBlockIndex);
    if (holder)
      for (SceneObject* w : holder->children())
        if (w->activeSelf() && w->tag == "Obstacle") return w;
    return nullptr;
  }
  static bool Standing(const SceneObject* cell) {
    const auto* b = cell->GetComponent<Rigidbody>();
    return b && b->constraints() == RigidbodyConstraints::FREEZE_ALL;
  }
  // How deep the drawn body's leading face reaches into a standing cell, from points over it;
  // points within a hair of a cell's side (grazing an opening's edge) do not count.
  float DrawnPenetration(SceneObject* wall) {
    const Mat4 toWall =
        glm::inverse(wall->localToWorld()) * player->object()->DrawnLocalToWorld();
    float deepest = 0.0f;
    for (int i = 0; i <= 8; ++i)
      for (int j = 0; j <= 8; ++j) {
        Vec3 p(toWall * Vec4(-0.5f + float(i) / 8.0f, float(j) / 8.0f, 0.5f, 1.0f));
        for (SceneObject* cell : wall->children()) {
          if (!Standing(cell)) continue;
          const Vec3 c = cell->localPosition();
          const float half = 0.1f;  // a cell is 0.2 a side
          // Coming from the wall's front (-z): the depth past the cell's front face.
          if (std::abs(p.x - c.x) < half - 0.05f && std::abs(p.y - c.y) < half - 0.05f && p.z > c.z - half)
            deepest = std::max(deepest, std::min(p.z - (c.z - half), 2.0f * half));
        }
      }
    return deepest;
  }
};

TEST_F(WallHitTest, TheDrawnCharacterStopsAtTheWallAndTheCellsItTouchesFly) {
  drag->Drag(1.0f);  // the run starts; no squeeze, so the character is too wide for the slot
  SceneObject* wall = Wall();
  ASSERT_NE(wall, nullptr);
  std::vector<SceneObject*> loose;
  std::vector<Vec3> knockedAt;
  float worst = 0.0f;
  for (int frame = 0; frame < 60 * 6 && !player->hittingObstacle; ++frame) {
    world().Tick(1.0f / 60.0f);
    worst = std::max(worst, DrawnPenetration(wall));
  }
  ASSERT_TRUE(player->hittingObstacle) << "the character ran into the wall";
  for (SceneObject* cell : wall->children())
    if (!Standing(cell)) {
      loose.push_back(cell);
      knockedAt.push_back(cell->position());
    }
  EXPECT_GE(loose.size(), 1u);
  for (int frame = 0; frame < 30; ++frame) {
    world().Tick(1.0f / 60.0f);
    worst = std::max(worst, DrawnPenetration(wall));
  }
  EXPECT_LE(worst, 0.05f + 1e-3f) << "the drawn body never sinks into the wall";
  // Half a second on: out of the struck face (not hidden behind its own wall), up and out to the
  // side past the wall's edge, not merely dropped.
  const Vec3 on = player->object()->forward(), side = player->object()->right();
  for (size_t i = 0; i < loose.size(); ++i) {
    const Vec3 moved = loose[i]->position() - knockedAt[i];
    EXPECT_LT(glm::dot(moved, on), -0.1f) << "a knocked cell flies out of the face it was struck on";
    EXPECT_GT(moved.y, 0.5f) << "a knocked cell flies up";
    EXPECT_GT(std::abs(glm::dot(moved, side)), 0.8f) << "a knocked cell flies out to the side";
  }
}

// A hit shakes the picture for a moment and never the camera: the camera is placed and drawn
// frame for frame where it is under reduced motion, where the picture does not shake at all.
TEST(WallHitShake, AHitShakesOnlyThePictureForAMomentAndNotUnderReducedMotion) {
  struct Frame {
    Vec3 placed, drawn, shown;
  };
  // Each run in a game of its own, so that both start from the same moment.
  auto run = [](bool reducedMotion) {
    struct Run : WallHitTest {
      void TestBody() override {}
    } t;
    t.SetUp();
    t.g->reducedMotion = reducedMotion;
    t.drag->Drag(1.0f);
    std::vector<Frame> frames;
    int hitFrame = -1;
    for (int frame = 0; frame < 60 * 6 && (hitFrame < 0 || frame < hitFrame + 40); ++frame) {
      t.world().Tick(1.0f / 60.0f);
      if (hitFrame < 0 && t.player->hittingObstacle) hitFrame = frame;
      Frame f;
      f.placed = t.camera->object()->position();
      Quat q;
      t.camera->mainCamera->DrawnPose(f.drawn, q);
      t.camera->mainCamera->ShownPose(f.shown, q);
      frames.push_back(f);
    }
    EXPECT_GE(hitFrame, 0) << "the character ran into the wall";
    return std::pair{frames, hitFrame};
  };
  const auto [still, stillHit] = run(true);
  const auto [shaken, shakenHit] = run(false);
  ASSERT_EQ(stillHit, shakenHit);
  ASSERT_EQ(still.size(), shaken.size());
  float biggest = 0.0f;
  int lastShaken = -1;
  for (size_t i = 0; i < shaken.size(); ++i) {
    EXPECT_EQ(shaken[i].placed, still[i].placed) << "frame " << i;
    EXPECT_EQ(shaken[i].drawn, still[i].drawn) << "frame " << i;
    EXPECT_EQ(still[i].shown, still[i].drawn) << "no shake under reduced motion, frame " << i;
    const float off = glm::distance(shaken[i].shown, shaken[i].drawn);
    biggest = std::max(biggest, off);
    if (off > 0.0f) lastShaken = int(i);
  }
  EXPECT_GT(biggest, 0.05f) << "the hit is felt";
  EXPECT_GE(lastShaken, shakenHit);
  EXPECT_LE(float(lastShaken - shakenHit) / 60.0f, CameraController::SHAKE_DURATION + 0.05f)
      << "and over within a third of a second";
}

}  // namespace
}  // namespace runners_test
