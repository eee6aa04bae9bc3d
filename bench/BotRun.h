#pragma once
// A level played by the bot headless, as the bot-level and scale benchmarks measure it: set up,
// played to its finish and its level-complete screen played out, then replayed twice. The first
// play is cold; the first replay lets every pool, list and table reach the size a run of this
// level needs; the second replay is warm: it is timed, and its heap allocations are counted, its
// level-complete screen included. With turbo held, the character runs at full turbo from its
// first step to the finish (every wall smashed), the most debris a level can make.
#include <chrono>
#include <sstream>
#include <string>

#include "CountingMalloc.h"
#include "app/Driver.h"
#include "game/GameController.h"
#include "level/SharedNumbers.h"
#include "platform/core/World.h"
#include "platform/physics/bullet/BulletMemory.h"
#include "platform/physics/bullet/BulletPhysics.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/MemoryKeyValueStore.h"
#include "runners/PlayerController.h"
#include "scene/Game.h"

struct BotRunFigures {
  double simulated = 0, wall = 0;          // the cold play
  double simulatedWarm = 0, wallWarm = 0;  // the warm replay
  double physicsWarm = 0;                  // of which in the physics steps
  long allocations = 0, steps = 0;         // in the warm replay
  double bodiesAtEnd = 0, objectsAtEnd = 0;
  bool finished = true;
  std::string error;
};

namespace botrun {

// Frames of the level-complete screen after a finish: its banners, bait row and buttons.
constexpr int RESULT_FRAMES = 60 * 5;

inline void HoldTurbo(Game& game) {
  GameController* g = game.refs().game;
  PlayerController* player = game.refs().player;
  if (g->gameStage != GameStage::GAME || !player) return;
  if (g->turboLevel != FULL_TURBO) {
    g->turboLevel = FULL_TURBO;
    g->ChangeTurbo();
  }
  player->turboTime = PlayerController::TURBO_DURATION;
}

// Frames until the level is finished (or five simulated minutes have passed); the frames played.
// A fall is revived at once, as a watched revive video would. Never inlined, so that an
// instruction count can be taken of the plays alone (see the README).
[[gnu::noinline]] inline int PlayToFinish(Driver& driver, bool turbo) {
  Game& game = driver.game();
  GameController* g = game.refs().game;
  int frames = 0;
  while (g->gameStage != GameStage::FINISH && frames < 60 * 300) {
    if (g->gameStage == GameStage::GAME_OVER) g->Revive();
    if (turbo) HoldTurbo(game);
    driver.Frames(1);
    ++frames;
  }
  return frames;
}

}  // namespace botrun

// Plays level `index` of the content in options; timing is paused around everything but the plays.
template <class State>
BotRunFigures RunBotLevel(State& state, const HeadlessOptions& options, int index, bool turbo) {
  using namespace botrun;
  BotRunFigures f;
  state.PauseTiming();
  std::ostringstream out;
  Driver driver(options, out);
  InstallBot(driver);
  if (!driver.Launch(f.error)) {
    state.ResumeTiming();
    return f;
  }
  KeyValueStore& store = *driver.game().world().services().store;
  store.SetInt("Level", index);
  GameController* g = driver.game().refs().game;
  driver.SetBotActive(true);
  driver.Frames(2);  // start-up, level set-up and the first drag
  state.ResumeTiming();
  World& world = driver.game().world();

  auto begin = std::chrono::steady_clock::now();
  int frames = PlayToFinish(driver, turbo);
  f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  f.simulated = frames / 60.0;
  f.finished &= g->gameStage == GameStage::FINISH;
  state.PauseTiming();
  driver.Frames(RESULT_FRAMES);  // the level-complete screen plays out, as a player sees it
  g->NextLevel(true);            // the same level again, set up from the pools
  PlayToFinish(driver, turbo);
  f.finished &= g->gameStage == GameStage::FINISH;
  driver.Frames(RESULT_FRAMES);
  // The headless store records every write for tests; the record starts afresh (keeping its
  // room) so that it does not grow in the measured run, as the saved store of the game has none.
  if (auto* memory = dynamic_cast<MemoryKeyValueStore*>(&store)) memory->ClearWrites();
  g->NextLevel(true);
  state.ResumeTiming();

  uint64_t firstStep = world.time().fixedStepCount;
  uint64_t firstSlabs = GetBulletMemoryStats().slabs;
  double physicsBefore = world.physicsStepSeconds();
  gAllocations = 0;
  gCounting = true;
  begin = std::chrono::steady_clock::now();
  frames = PlayToFinish(driver, turbo);
  f.wallWarm = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  f.physicsWarm = world.physicsStepSeconds() - physicsBefore;
  uint64_t playSteps = world.time().fixedStepCount - firstStep;
  state.PauseTiming();
  driver.Frames(RESULT_FRAMES);  // its level-complete screen too
  state.ResumeTiming();
  gCounting = false;
  // Fresh slabs for Bullet's block pool come from the system too: counted as allocations.
  f.allocations = gAllocations.load() + long(GetBulletMemoryStats().slabs - firstSlabs);
  f.steps = long(world.time().fixedStepCount - firstStep);
  f.physicsWarm = playSteps ? f.physicsWarm / double(playSteps) : 0.0;  // per step of the play
  f.simulatedWarm = frames / 60.0;
  f.finished &= g->gameStage == GameStage::FINISH;
  if (auto* bullet = dynamic_cast<BulletPhysics*>(world.physics())) {
    f.bodiesAtEnd = bullet->bodyCount();
    f.objectsAtEnd = bullet->collisionObjectCount();
  }
  return f;
}

// Full turbo's cost beside a plain run of the same level, measured so that the machine's own ups
// and downs touch both alike: one game, warmed by a plain and a turbo play, then `pairs` warm plays
// of each in turn (plain, turbo, plain, ...), each with its level-complete screen, untimed.
struct TurboShare {
  double plainSimulated = 0, plainWall = 0, turboSimulated = 0, turboWall = 0;
  bool finished = true;
  std::string error;
  // Full turbo's speed (simulated seconds per wall-clock second) as a share of the plain run's.
  double share() const {
    if (plainWall <= 0 || turboWall <= 0 || plainSimulated <= 0) return 0.0;
    return (turboSimulated / turboWall) / (plainSimulated / plainWall);
  }
};

template <class State>
TurboShare RunTurboShare(State& state, const HeadlessOptions& options, int index, int pairs) {
  using namespace botrun;
  TurboShare t;
  state.PauseTiming();
  std::ostringstream out;
  Driver driver(options, out);
  InstallBot(driver);
  if (!driver.Launch(t.error)) {
    state.ResumeTiming();
    return t;
  }
  KeyValueStore& store = *driver.game().world().services().store;
  store.SetInt("Level", index);
  GameController* g = driver.game().refs().game;
  driver.SetBotActive(true);
  driver.Frames(2);
  auto play = [&](bool turbo, double& simulated, double& wall) {
    if (auto* memory = dynamic_cast<MemoryKeyValueStore*>(&store)) memory->ClearWrites();
    state.ResumeTiming();
    auto begin = std::chrono::steady_clock::now();
    int frames = PlayToFinish(driver, turbo);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.PauseTiming();
    simulated += frames / 60.0;
    t.finished &= g->gameStage == GameStage::FINISH;
    driver.Frames(RESULT_FRAMES);
    g->NextLevel(true);
  };
  double ignored = 0, ignoredWall = 0;
  play(false, ignored, ignoredWall);  // cold
  play(true, ignored, ignoredWall);   // the pools grow to what turbo's debris needs
  for (int i = 0; i < pairs; ++i) {
    play(false, t.plainSimulated, t.plainWall);
    play(true, t.turboSimulated, t.turboWall);
  }
  state.ResumeTiming();
  return t;
}

