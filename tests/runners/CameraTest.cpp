// The follow camera: start view, glide, chase offsets that follow the turbo, the orbit after the
// finish, and the field-of-view jumps.
#include <cmath>

#include "RunnerTestKit.h"
#include "platform/render/Camera.h"

namespace runners_test {
namespace {

struct CameraTest : RunnerTest {
  void SetUp() override { Launch(0); }
  SceneObject* cam() { return camera->object(); }
  float fov() { return camera->mainCamera->fieldOfView; }
  // Offsets of the camera from the character, in the character's axes.
  Vec3 Offset() { return glm::inverse(player->object()->rotation()) * (cam()->position() - position()); }
  // How far apart two rotations are (0 for the same rotation, either sign).
  static float Apart(const Quat& a, const Quat& b) { return std::min(glm::length(a - b), glm::length(a + b)); }
  void RunJump(float o1, float d1, float o2, float d2) { player->StartRoutine(camera->FovJump(o1, d1, o2, d2)); }
  // Until no jump runs or waits (the jumps run on the player's component).
  void StepUntilIdle() { StepUntil([&] { return !camera->changing && player->runningRoutines() == 0; }, 30.0f); }
};

TEST_F(CameraTest, StartViewThenAOneSecondGlideIntoTheChaseView) {
  // The start view is offset in world axes and turned after the character.
  player->object()->SetRotation(EulerToQuat({0.0f, 90.0f, 0.0f}));
  camera->Place(0.016f);
  EXPECT_NEAR(glm::distance(cam()->position(), position() + Vec3(7.0f, 2.0f, -7.0f)), 0.0f, 1e-4f);
  EXPECT_LT(Apart(cam()->rotation(), player->object()->rotation() * EulerToQuat({15.0f, -50.0f, 0.0f})), 1e-4f);
  // A run starts facing +z.
  player->object()->SetRotation(QuatIdentity());
  drag->Drag(1.0f);
  camera->Place(0.5f);
  EXPECT_NEAR(glm::distance(Offset(), Vec3(7.0f, 2.0f, -7.0f) + 0.5f * Vec3(-5.0f, 0.5f, -2.0f)), 0.0f, 1e-4f);
  EXPECT_LT(Apart(cam()->rotation(), EulerToQuat(Vec3(15.0f, -50.0f, 0.0f) + 0.5f * Vec3(-12.0f, 40.0f, 0.0f))), 1e-4f);
  camera->Place(0.5f);
  EXPECT_NEAR(glm::distance(Offset(), Vec3(2.0f, 2.5f, -9.0f)), 0.0f, 1e-4f) << "one second in: the chase view";
  EXPECT_LT(Apart(cam()->rotation(), EulerToQuat({3.0f, -10.0f, 0.0f})), 1e-4f);
  // From then on it follows the character's turns.
  player->object()->SetRotation(EulerToQuat({0.0f, 90.0f, 0.0f}));
  camera->Place(0.016f);
  EXPECT_NEAR(glm::distance(Offset(), Vec3(2.0f, 2.5f, -9.0f)), 0.0f, 1e-4f);
  EXPECT_LT(Apart(cam()->rotation(), player->object()->rotation() * EulerToQuat({3.0f, -10.0f, 0.0f})), 1e-4f);
}

TEST_F(CameraTest, ChasePullsBackFastAsTheTurboRisesAndComesInSlowly) {
  drag->Drag(1.0f);
  camera->Place(1.0f);  // past the glide
  g->turboLevel = 1;
  camera->Place(0.1f);
  EXPECT_FLOAT_EQ(camera->cameraOffset, 0.5f) << "half a unit per level within 0.1 s";
  g->turboLevel = 4;
  for (int i = 0; i < 4; ++i) camera->Place(0.1f);
  EXPECT_FLOAT_EQ(camera->cameraOffset, 2.0f) << "and no further";
  EXPECT_NEAR(glm::distance(Offset(), Vec3(2.0f, 2.5f, -11.0f)), 0.0f, 1e-4f);
  g->turboLevel = 0;  // a bounce
  camera->Place(1.0f);
  EXPECT_FLOAT_EQ(camera->cameraOffset, 1.0f);
  camera->Place(1.5f);
  EXPECT_FLOAT_EQ(camera->cameraOffset, 0.0f) << "back in after 2 s, not past it";
}

TEST_F(CameraTest, AfterTheFinishItCirclesTheCharacterAndHoldsStillOnGameOver) {
  drag->Drag(1.0f);
  camera->Place(1.0f);
  g->gameStage = GameStage::FINISH;
  camera->cameraOffset = 0.05f;
  camera->Place(1.0f);
  EXPECT_FLOAT_EQ(camera->cameraOffset, 0.05f) << "an offset of 0.1 or less stays";
  EXPECT_FLOAT_EQ(camera->finishRotation, 10.0f);
  const float radius = glm::distance(cam()->position(), position());
  camera->Place(0.5f);  // placed at -10 degrees round the character
  EXPECT_NEAR(glm::distance(cam()->position(), position()), radius, 1e-4f);
  Vec3 expected = EulerToQuat({0.0f, -10.0f, 0.0f}) * (Vec3(2.0f, 2.5f, -9.05f));
  EXPECT_NEAR(glm::distance(cam()->position() - position(), expected), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(camera->finishRotation, 15.0f);
  g->gameStage = GameStage::GAME_OVER;
  Vec3 at = cam()->position();
  player->object()->SetPosition(position() + Vec3(0.0f, -5.0f, 0.0f));
  camera->Place(0.5f);
  EXPECT_EQ(cam()->position(), at);
}

TEST_F(CameraTest, FieldOfViewJumpsEndOnTheExactSum) {
  struct Case {
    float o1, d1, o2, d2, end;
  };
  const Case cases[] = {{2.0f, 0.5f, -1.0f, 0.25f, 61.0f}, {-3.0f, 0.5f, 0.0f, 0.0f, 57.0f}, {-5.0f, 1.0f, 0.0f, 0.0f, 55.0f}};
  for (const Case& c : cases) {
    camera->Init();
    ASSERT_EQ(fov(), 60.0f);
    RunJump(c.o1, c.d1, c.o2, c.d2);
    Seconds(c.d1 - 0.04f);
    EXPECT_NEAR(fov(), 60.0f + c.o1, std::abs(c.o1) * 0.1f) << "the first leg";
    StepUntilIdle();
    EXPECT_EQ(fov(), c.end);
  }
}

TEST_F(CameraTest, JumpsQueueAndManyOfThemNeverDrift) {
  // Two in the same step: the second begins where the first ended.
  RunJump(2.0f, 0.5f, -1.0f, 0.25f);
  RunJump(-3.0f, 0.5f, 0.0f, 0.0f);
  Seconds(0.7f);
  EXPECT_GT(fov(), 60.9f) << "only the first is running, in its second leg";
  EXPECT_LT(fov(), 62.0f);
  StepUntilIdle();
  EXPECT_EQ(fov(), 58.0f);
  // Twenty widening jumps: exactly twenty degrees.
  camera->Init();
  for (int i = 0; i < 20; ++i) RunJump(2.0f, 0.5f, -1.0f, 0.25f);
  StepUntilIdle();
  EXPECT_EQ(fov(), 80.0f);
  // A level set-up in the middle of a jump neither stops it nor moves its end.
  camera->Init();
  RunJump(2.0f, 0.5f, -1.0f, 0.25f);
  Seconds(0.3f);
  camera->Init();
  StepUntilIdle();
  EXPECT_EQ(fov(), 61.0f);
}

}  // namespace
}  // namespace runners_test
