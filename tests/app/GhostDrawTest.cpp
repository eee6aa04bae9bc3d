// The ghost as the renderer draws it: ahead of the character it shows, in a few draw calls, and
// the frame stays within its budget; fallen behind, it leaves the picture exactly as it was; run
// as one with the character, the character hides it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/PlayCommand.h"
#include "game/GameController.h"
#include "level/ContentLoader.h"
#include "platform/core/World.h"
#include "platform/render/gl/GlRenderer.h"
#include "platform/render/gl/VirtualDisplay.h"
#include "platform/storage/BestRunStore.h"
#include "runners/GhostPath.h"
#include "runners/AutoPilot.h"
#include "runners/GhostRunner.h"
#include "runners/MouseDragHandler.h"
#include "runners/PlayerController.h"
#include "scene/Game.h"
#include "scene/RunnerTemplates.h"

namespace {

constexpr int W = 270, H = 480;

VirtualDisplay& Display() {
  static VirtualDisplay display;
  return display;
}

PlayOptions Hidden() {
  PlayOptions options;
  options.width = W;
  options.height = H;
  options.visible = false;
  options.vsync = false;
  options.quietLog = true;
  return options;
}

// The first level's best run: straight on from the start at speed units a second for 14 s.
BestRun StraightRun(const Level& first, float speed) {
  std::vector<GhostPose> steps(701);
  for (size_t k = 0; k < steps.size(); ++k)
    steps[k].position = PlayerController::START_POSITION + Vec3(0.0f, 0.0f, speed * float(k) * Time::FIXED_DELTA);
  GhostPath path;
  EXPECT_TRUE(GhostPath::FromSteps(steps, Time::FIXED_DELTA, BestRunStore::MAX_PATH_BYTES, path));
  BestRun run;
  run.level = 0;
  run.gems = 1;
  run.timeMs = 14000;
  run.skin = "CLASSIC Mint";
  run.levelHash = GhostPath::LevelHash(first);
  run.path = path.Encode();
  return run;
}

struct Frame {
  std::vector<uint8_t> rgba;
  GlRenderStats stats;
  bool ghostUp = false;
};

// A frame a second into the first level, with a best run at that speed (0: none).
Frame FrameWithGhostAt(float speed) {
  GameContent content;
  ContentLoader::LoadFolder(SQUISH_RUN_ASSETS, content);
  PlayOptions options = Hidden();
  const Level first = content.levelDatabase.levels.front();
  options.afterInstall = [&](World& world) {
    if (speed > 0.0f) world.services().bestRuns->Put(StraightRun(first, speed));
  };
  PlaySession session;
  std::string error;
  Frame frame;
  EXPECT_EQ(OpenPlaySession(options, session, error), SessionStatus::OK) << error;
  if (!session.game) return frame;
  World& world = session.game->world();
  world.StepFrames(2);
  GameController::instance->StartGame();
  world.StepFrames(60);
  EXPECT_TRUE(RenderOffscreen(session, W, H, frame.rgba, error)) << error;
  frame.stats = session.renderer->stats();
  SceneObject* body = world.Find(GhostRunner::BODY);
  frame.ghostUp = body && body->activeInHierarchy();
  return frame;
}

// The first level played by the bot at 60 frames a second, a frame drawn after `frames` of them;
// with kept, played on to the finish, whose best run it gives.
Frame PlayedFrame(const BestRun* best, int frames, BestRun* kept) {
  PlayOptions options = Hidden();
  options.afterInstall = [best](World& world) {
    if (best) world.services().bestRuns->Put(*best);
  };
  PlaySession session;
  std::string error;
  Frame frame;
  EXPECT_EQ(OpenPlaySession(options, session, error), SessionStatus::OK) << error;
  if (!session.game) return frame;
  Game& game = *session.game;
  World& world = game.world();
  world.StepFrames(2);
  SceneObject* surface = world.Find(RunnerTemplates::DRAG_SURFACE);
  MouseDragHandler* drag = surface ? surface->GetComponent<MouseDragHandler>() : nullptr;
  EXPECT_NE(drag, nullptr);
  if (!drag) return frame;
  AutoPilot pilot(*game.refs().player, *game.refs().level);
  drag->Drag(1.0f);
  auto play = [&](int n) {
    for (int i = 0; i < n && GameController::instance->gameStage == GameStage::GAME; ++i) {
      if (float dy = pilot.Step(); dy != 0.0f) drag->Drag(dy);
      world.Tick(Time::HEADLESS_FRAME);
    }
  };
  play(frames);
  EXPECT_TRUE(RenderOffscreen(session, W, H, frame.rgba, error)) << error;
  SceneObject* body = world.Find(GhostRunner::BODY);
  frame.ghostUp = body && body->activeInHierarchy();
  if (kept) {
    play(60 * 60);
    EXPECT_EQ(GameController::instance->gameStage, GameStage::FINISH);
    EXPECT_TRUE(world.services().bestRuns->Get(0, *kept));
  }
  return frame;
}

int DifferentPixels(const Frame& a, const Frame& b) {
  int n = 0;
  for (size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4)
    n += std::abs(int(a.rgba[i]) - int(b.rgba[i])) + std::abs(int(a.rgba[i + 1]) - int(b.rgba[i + 1])) +
                 std::abs(int(a.rgba[i + 2]) - int(b.rgba[i + 2])) > 12;
  return n;
}

TEST(GhostDraw, AheadItShowsInAFewDrawCallsAndBehindItLeavesThePictureAlone) {
  std::string why;
  if (!Display().Ensure(why)) GTEST_SKIP() << "no display: " << why;
  const Frame none = FrameWithGhostAt(0.0f);
  const Frame ahead = FrameWithGhostAt(16.0f);
  const Frame behind = FrameWithGhostAt(3.0f);
  ASSERT_FALSE(none.rgba.empty());
  EXPECT_TRUE(ahead.ghostUp);
  EXPECT_GT(DifferentPixels(ahead, none), 100) << "the ghost is seen";
  EXPECT_GT(ahead.stats.drawCalls, none.stats.drawCalls);
  EXPECT_LE(ahead.stats.drawCalls, none.stats.drawCalls + 3) << "a call a material: body, pattern, face";
  EXPECT_LE(ahead.stats.drawCalls, 60);
  EXPECT_EQ(ahead.stats.shadowDrawCalls, none.stats.shadowDrawCalls) << "it casts no shadow";
  EXPECT_FALSE(behind.ghostUp);
  EXPECT_EQ(DifferentPixels(behind, none), 0) << "between the camera and the character it is gone";
  EXPECT_EQ(behind.stats.drawCalls, none.stats.drawCalls);
}

TEST(GhostDraw, TheGhostOfAnEqualRunHidesBehindTheCharacter) {
  std::string why;
  if (!Display().Ensure(why)) GTEST_SKIP() << "no display: " << why;
  BestRun kept;
  const Frame first = PlayedFrame(nullptr, 150, &kept);
  ASSERT_FALSE(kept.path.empty());
  const Frame again = PlayedFrame(&kept, 150, nullptr);
  ASSERT_TRUE(again.ghostUp) << "the ghost is there, in the character's place";
  // A ghost the character's own size shows over it on some 250 pixels here; the few left are
  // the two bodies' jelly wobbles, which need not be in step.
  EXPECT_LT(DifferentPixels(again, first), 64);
}

}  // namespace
