// One rendered frame of the game at 540 x 960 into an offscreen framebuffer, a second into the run:
// the first level, the largest shipped level (most wall cubes), and that level with every wall in
// its breakable form of one cube per cell and every block drawn (the worst case for instancing);
// each without multisampling, as the window draws (the headline figures), and with 4x
// multisampling; the same without multisampling with the lit pass handed over whole; a shipped
// level by its number (29). Then generated levels of 7 to 200 blocks, without multisampling: a
// frame should cost the same whatever the level's length. Then a phone's screen, 390 x 844 points
// at pixel ratios 2 and 3, the scene at fixed resolution scales and at the one the renderer picks
// from its frame times. Then the first level with the ghost of a best run ahead of the character.
// Each measured frame is waited for to its end (glFinish), as the window's
// swap waits, after one frame outside the timing that builds what a game builds once. The frame's
// draw calls and triangles are counters. Without a display it starts a private Xvfb, so on a
// machine without a GPU it measures Mesa's software renderer (llvmpipe). `--png DIR` also writes
// each measured frame to DIR.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/PlayCommand.h"
#include "game/GameController.h"
#include "level/LevelController.h"
#include "platform/core/World.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderScale.h"
#include "platform/render/gl/GlRenderTarget.h"
#include "platform/render/gl/GlRenderer.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/render/gl/PngWriter.h"
#include "platform/render/gl/VirtualDisplay.h"
#include "platform/storage/BestRunStore.h"
#include "platform/storage/KeyValueStore.h"
#include "runners/GhostPath.h"
#include "runners/PlayerController.h"
#include "scene/Game.h"
#include "GeneratedContent.h"

namespace {

constexpr int WIDTH = 540, HEIGHT = 960;
std::string gPngFolder;

int SolidCells(const Obstacle& o) {
  int n = 0;
  for (int c = 0; c < Obstacle::SIZE; ++c)
    for (int r = 0; r < Obstacle::SIZE; ++r) n += o.IsSolid(c, r) ? 1 : 0;
  return n;
}

int Weight(const Level& level) {
  int cubes = 0;
  for (const auto& b : level.blocks)
    if (b.obstacle && b.type == BlockType::STRAIGHT_LINE) cubes += b.ammountOfObstacles * SolidCells(*b.obstacle);
  return cubes + int(level.blocks.size());
}

// Every block of the level drawn, however far along the track: with every wall as cubes, the
// worst case for instancing.
void DrawEveryBlock() {
  if (LevelController* level = LevelController::instance)
    for (SceneObject* block : level->levelContainer->children()) block->SetDrawn(true);
}

// Every wall of the level in its breakable form, one cube per solid cell: more than the game
// ever shows at once (it swaps one wall ahead at a time).
void MakeEveryWallCubes() {
  LevelController* level = LevelController::instance;
  if (!level) return;
  level->SwapObstacle(0);
  for (int guard = 0; guard < 1000 && level->nextObstacleBlockIndex >= 0; ++guard)
    level->SwapObstacle(level->nextObstacleBlockIndex);
}

// Opens the game on the content of options and measures frames a second into the run, of that
// size, the scene at a resolution scale (0: the one the renderer picks from its frame times).
void MeasureFrames(benchmark::State& state, PlayOptions& options, bool cubes, int samples, const std::string& name,
                   int width = WIDTH, int height = HEIGHT, float scale = 1.0f, bool wholePass = false) {
  PlaySession session;
  std::string error;
  if (OpenPlaySession(options, session, error) != SessionStatus::OK) {
    state.SkipWithError(error.c_str());
    return;
  }
  Game& game = *session.game;
  // A second into the run: the camera follows the character down the track.
  game.world().StepFrames(30);
  game.refs().game->StartGame();
  if (cubes) MakeEveryWallCubes();
  game.world().StepFrames(60);
  if (cubes) DrawEveryBlock();

  GlRenderTarget target;
  if (!target.Create(width, height, samples)) {
    state.SkipWithError("no offscreen framebuffer");
    return;
  }
  const Vec2 size{float(width), float(height)};
  if (wholePass) session.renderer->SetPassPart(0);
  if (scale > 0.0f) {
    session.renderer->SetFixedScale(scale);
    // One frame before the timing: the first builds the driver's shader variants and paints the
    // pictures, once per game, which a frame the player waits for does not do.
    target.Bind();
    session.renderer->Render(game.world(), size);
    glFinish();
  } else {
    session.renderer->SetAdaptiveScale(true);
    // Long enough for the scale to settle before the timing starts.
    for (int i = 0; i < 12 * RenderScale::WINDOW; ++i) {
      target.Bind();
      session.renderer->Render(game.world(), size);
      glFinish();
    }
  }
  // The same moment every iteration (the game is not advanced), so every run measures the same
  // picture and its counters do not depend on how many iterations a run takes.
  // Where a frame's time goes: sending it (the frame's own work and the driver's set-up of every
  // draw), and then waiting for the last of it to be filled.
  using Clock = std::chrono::steady_clock;
  double sendMs = 0.0, waitMs = 0.0;
  int frames = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    target.Bind();
    session.renderer->Render(game.world(), size);
    target.Resolve();
    const Clock::time_point sent = Clock::now();
    glFinish();
    sendMs += std::chrono::duration<double, std::milli>(sent - start).count();
    waitMs += std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    ++frames;
  }
  state.counters["send_ms"] = sendMs / std::max(frames, 1);
  state.counters["wait_ms"] = waitMs / std::max(frames, 1);
  const GlRenderStats& s = session.renderer->stats();
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["triangles"] = double(s.triangles);
  state.counters["shadow_draws"] = s.shadowDrawCalls;
  state.counters["ui_draws"] = s.uiDrawCalls;
  state.counters["mesh_instances"] = s.meshInstances;
  state.counters["culled"] = s.culled;
  state.counters["lit_splits"] = s.litPassSplits;
  state.counters["level"] = game.refs().game->currentLevel;
  state.counters["scale"] = s.resolutionScale;
  state.SetLabel(std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
  if (!gPngFolder.empty()) {
    std::vector<uint8_t> rgba = GlRenderer::ReadPixels(width, height);
    std::string path = gPngFolder + "/render_frame_" + name + ".png";
    if (!PngWriter::Write(path, width, height, rgba, error)) state.SkipWithError(error.c_str());
  }
  GlRenderTarget::BindWindow();
}

PlayOptions Offscreen() {
  PlayOptions options;
  options.visible = false;
  options.vsync = false;
  options.quietLog = true;
  return options;
}

// A frame of the level at that index (0 the first), chosen before the game starts.
void RenderFrameOfLevel(benchmark::State& state, PlayOptions& options, int index, const std::string& name, bool cubes,
                        int samples, bool wholePass) {
  options.afterInstall = [index](World& world) {
    if (index > 0) world.services().store->SetInt("Level", index);
  };
  MeasureFrames(state, options, cubes, samples,
                name + (cubes ? "_cubes" : "") + (samples > 1 ? "_msaa" : "") + (wholePass ? "_whole" : ""), WIDTH,
                HEIGHT, 1.0f, wholePass);
}

void RenderFrame(benchmark::State& state, bool largest, bool cubes, int samples, bool wholePass) {
  PlayOptions options = Offscreen();
  // The first level, or the level with the most wall cubes.
  int chosen = 0;
  if (largest) {
    GameContent content;
    ContentLoader::LoadFolder(options.contentDir, content);
    for (size_t i = 0; i < content.levelDatabase.levels.size(); ++i)
      if (Weight(content.levelDatabase.levels[i]) > Weight(content.levelDatabase.levels[size_t(chosen)])) chosen = int(i);
  }
  RenderFrameOfLevel(state, options, chosen, largest ? "largest" : "first", cubes, samples, wholePass);
}

void BM_RenderFrame(benchmark::State& state) {
  RenderFrame(state, state.range(0) != 0, state.range(1) != 0, int(state.range(2)), false);
}
BENCHMARK(BM_RenderFrame)
    ->ArgNames({"largest", "cubes", "msaa"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 4})
    ->Args({1, 0, 4})
    ->Args({1, 1, 4})
    ->Unit(benchmark::kMillisecond);

// The same frames without multisampling, with the lit pass handed over whole, as to a GPU: on
// the software renderer, against the parts it is given, side by side in one run.
void BM_RenderFrameWholePass(benchmark::State& state) {
  RenderFrame(state, state.range(0) != 0, state.range(1) != 0, 0, true);
}
BENCHMARK(BM_RenderFrameWholePass)
    ->ArgNames({"largest", "cubes"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// A shipped level by its number as the player sees it, without multisampling.
void BM_RenderFrameLevel(benchmark::State& state) {
  PlayOptions options = Offscreen();
  const int number = int(state.range(0));
  RenderFrameOfLevel(state, options, number - 1, "level_" + std::to_string(number), false, 0, false);
}
BENCHMARK(BM_RenderFrameLevel)->ArgName("level")->Arg(29)->Unit(benchmark::kMillisecond);

// A generated level of that many blocks, without multisampling.
void BM_RenderLongLevel(benchmark::State& state) {
  const int blocks = int(state.range(0));
  PlayOptions options = Offscreen();
  std::string error;
  options.contentDir = GeneratedContentFolder(blocks, error);
  if (options.contentDir.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  MeasureFrames(state, options, false, 0, std::to_string(blocks) + "_blocks");
}
BENCHMARK(BM_RenderLongLevel)->ArgName("blocks")->Arg(7)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// A phone's screen on the first level, without multisampling of its own (the renderer's, from
// 0.75 up, is the only one): the scene at a fixed resolution scale in percent, or at 0 the scale
// the renderer picks for a budget of 1/60 s (the counter `scale` says where it settled).
void BM_RenderFramePhone(benchmark::State& state) {
  const int ratio = int(state.range(0));
  const int percent = int(state.range(1));
  PlayOptions options = Offscreen();
  MeasureFrames(state, options, false, 0, "phone_x" + std::to_string(ratio) + "_" + std::to_string(percent), 390 * ratio,
                844 * ratio, float(percent) / 100.0f);
}
BENCHMARK(BM_RenderFramePhone)
    ->ArgNames({"ratio", "scale_percent"})
    ->ArgsProduct({{2, 3}, {100, 75, 50, 0}})
    ->Unit(benchmark::kMillisecond);

// The first level with a best run whose ghost is a few units ahead of the character a second
// into the run (straight on from the start at 16 units a second, the character runs about 10):
// the ghost's draw calls on top of the frame's.
void BM_RenderFrameGhost(benchmark::State& state) {
  PlayOptions options = Offscreen();
  GameContent content;
  ContentLoader::LoadFolder(options.contentDir, content);
  std::vector<GhostPose> steps(701);
  for (size_t k = 0; k < steps.size(); ++k)
    steps[k].position = PlayerController::START_POSITION + Vec3(0.0f, 0.0f, 16.0f * float(k) * Time::FIXED_DELTA);
  GhostPath path;
  GhostPath::FromSteps(steps, Time::FIXED_DELTA, BestRunStore::MAX_PATH_BYTES, path);
  BestRun run;
  run.gems = 1;
  run.timeMs = 14000;
  run.skin = "CLASSIC Bubblegum";
  run.levelHash = GhostPath::LevelHash(content.levelDatabase.levels.front());
  run.path = path.Encode();
  options.afterInstall = [run](World& world) { world.services().bestRuns->Put(run); };
  MeasureFrames(state, options, false, 0, "first_ghost");
}
BENCHMARK(BM_RenderFrameGhost)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Without a display, a private virtual one: the frame is then drawn by Mesa's software renderer.
  VirtualDisplay display;
  std::string error;
  if (!display.Ensure(error)) {
    std::fprintf(stderr, "bench_render_frame: %s\n", error.c_str());
    return 2;
  }
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--png") && i + 1 < argc) {
      gPngFolder = argv[++i];
      continue;
    }
    rest.push_back(argv[i]);
  }
  int count = int(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
