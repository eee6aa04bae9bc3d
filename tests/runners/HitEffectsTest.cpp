// What a run's moments look like: a bounce shakes the picture and flashes the struck cubes, the
// effects take nothing from the game's randomness and change nothing the run reads, and under
// reduced motion there is neither shake nor flash.
#include <memory>

#include "RunnerTestKit.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "runners/HitEffects.h"

namespace runners_test {
namespace {

struct HitEffectsTest : RunnerTest {
  void SetUp() override { Launch(0); }

  static std::vector<const Material*> Looks(SceneObject* cell) {
    std::vector<MeshRenderer*> renderers;
    cell->GetComponents(renderers);
    std::vector<const Material*> out;
    for (MeshRenderer* r : renderers) out.push_back(r->sharedMaterial().get());
    return out;
  }
  float Shake() { return glm::length(camera->mainCamera->viewShake); }
};

TEST_F(HitEffectsTest, ABounceShakesThePictureAndFlashesTheStruckCubesWhiteForAMoment) {
  struct Case {
    const char* what;
    bool reducedMotion;
  };
  for (const Case c : {Case{"as usual", false}, Case{"under reduced motion", true}}) {
    SCOPED_TRACE(c.what);
    g->NextLevel(true);
    Step();
    g->reducedMotion = c.reducedMotion;
    drag->Drag(1.0f);
    SceneObject* wall = NextWall();
    ASSERT_NE(wall, nullptr);
    ASSERT_GE(wall->childCount(), 3);
    SceneObject *a = wall->GetChild(0), *b = wall->GetChild(1), *untouched = wall->GetChild(2);
    const auto aBefore = Looks(a), bBefore = Looks(b), untouchedBefore = Looks(untouched);
    ASSERT_FALSE(aBefore.empty());
    Step(10);
    ASSERT_EQ(Shake(), 0.0f);
    Touch(a);
    Touch(b);
    Step(2);
    ASSERT_TRUE(player->hittingObstacle);
    EXPECT_EQ(Looks(untouched), untouchedBefore) << "only what was struck";
    if (c.reducedMotion) {
      EXPECT_EQ(Shake(), 0.0f);
      EXPECT_EQ(Looks(a), aBefore);
      EXPECT_EQ(Looks(b), bBefore);
    } else {
      EXPECT_GT(Shake(), 0.0f);
      for (SceneObject* struck : {a, b}) {
        std::vector<MeshRenderer*> renderers;
        struck->GetComponents(renderers);
        for (MeshRenderer* r : renderers) {
          const Material& m = *r->sharedMaterial();
          EXPECT_TRUE(m.shading() == Shading::UNLIT && m.GetColor(Material::MAIN_COLOR).r > 0.95f &&
                      m.GetColor(Material::MAIN_COLOR).b > 0.9f)
              << "white";
        }
      }
    }
    // The flash and the shake are gone soon after; the cubes look as they did.
    Seconds(std::max(HitEffects::FLASH_SECONDS, CameraController::SHAKE_DURATION) + 0.05f);
    EXPECT_EQ(Shake(), 0.0f);
    EXPECT_EQ(Looks(a), aBefore);
    EXPECT_EQ(Looks(b), bBefore);
  }
}

TEST_F(HitEffectsTest, ACubeTakenAwayWhileWhiteIsForgotten) {
  drag->Drag(1.0f);
  SceneObject* wall = NextWall();
  ASSERT_NE(wall, nullptr);
  Step(10);
  Touch(wall->GetChild(0));
  Step(2);
  auto* effects = world().Find("Hit Effects")->GetComponent<HitEffects>();
  ASSERT_GT(effects->flashingCount(), 0);
  world().DestroyImmediate(wall);
  EXPECT_EQ(effects->flashingCount(), 0);
  Step(10);  // nothing is put back on a renderer that is gone
}

// The effects' particle systems are seeded from constants: making them leaves the game's
// generator where it was, so what the game draws next is what it would have drawn without them.
TEST(HitEffectsSeeds, MakingTheEffectsDrawsNothingFromTheGamesGenerator) {
  World with(7), without(7);
  {
    World::LoadScope load(with);
    HitEffects::Build(with, nullptr, nullptr, nullptr);
  }
  with.StepFrames(1);
  without.StepFrames(1);
  EXPECT_EQ(with.random().NextU32(), without.random().NextU32());
}

// A run with every effect going is the same run as one without them: same place, same moment,
// same walls hit, the game's generator at the same point.
TEST(HitEffectsRun, TheEffectsChangeNothingTheRunReads) {
  struct Result {
    Vec3 position;
    int frame = 0;
    int bounces = 0;
    int gems = 0;
    bool fullTurbo = false;
    uint32_t nextRandom = 0;
  };
  auto play = [](bool effects) {
    struct Run : RunnerTest {
      void TestBody() override {}
    } run;
    run.Launch(29);  // a bait chase that reaches full turbo, catches the bait and smashes walls
    if (!effects) {
      run.player->hitEffects = nullptr;
      run.world().Find("Hit Effects")->SetActive(false);
    }
    Result r;
    // The bot plays it through: walls passed, gems, the bait caught, full turbo, walls smashed.
    run.drag->Drag(1.0f);
    for (int i = 0; i < int(40.0f / STEP) && run.g->gameStage == GameStage::GAME; ++i) {
      run.BotStep();
      r.fullTurbo |= run.g->turboLevel == FULL_TURBO;
    }
    r.gems = run.player->catchedGems;
    // Then the level again with nobody steering: the character runs into walls.
    run.g->NextLevel(true);
    run.Step();
    run.drag->Drag(1.0f);
    bool wasHit = false;
    for (int i = 0; i < int(8.0f / STEP) && run.g->gameStage == GameStage::GAME; ++i) {
      run.Step();
      if (run.player->hittingObstacle && !wasHit) ++r.bounces;
      wasHit = run.player->hittingObstacle;
    }
    r.position = run.position();
    r.frame = int(run.world().time().time / STEP + 0.5);
    r.nextRandom = run.world().random().NextU32();
    return r;
  };
  const Result with = play(true), without = play(false);
  EXPECT_GT(with.bounces, 0);
  EXPECT_GT(with.gems, 0);
  EXPECT_TRUE(with.fullTurbo);
  EXPECT_EQ(with.gems, without.gems);
  EXPECT_EQ(with.bounces, without.bounces);
  EXPECT_EQ(with.position, without.position);
  EXPECT_EQ(with.frame, without.frame);
  EXPECT_EQ(with.nextRandom, without.nextRandom);
}

}  // namespace
}  // namespace runners_test
