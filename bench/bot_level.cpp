// A whole shipped level played by the bot headless: simulated seconds per wall-clock second, and
// heap allocations per physics step once warm (on the second replay of the same level).
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>

#include "CountingMalloc.h"
#include "app/Driver.h"
#include "game/GameController.h"
#include "platform/physics/bullet/BulletMemory.h"
#include "platform/physics/bullet/BulletPhysics.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/MemoryKeyValueStore.h"

namespace {

// Frames of the level-complete screen after a finish: its banners, bait row and buttons.
constexpr int RESULT_FRAMES = 60 * 5;

// Frames until the level is finished (or five simulated minutes have passed); the frames played.
int PlayToFinish(Driver& driver, GameController* g) {
  int frames = 0;
  while (g->gameStage != GameStage::FINISH && frames < 60 * 300) {
    driver.Frames(1);
    ++frames;
  }
  return frames;
}

// Plays level `index` from its set-up to its finish and lets the level-complete screen play out,
// then replays it the same way twice. The first play is cold and timed as such; the first replay
// lets every pool, list and table reach the size a run of this level needs; the second replay is
// warm: it is timed, and its heap allocations are counted, its level-complete screen included.
void BM_BotLevel(benchmark::State& state) {
  int index = int(state.range(0));
  double simulated = 0.0, wall = 0.0, simulatedWarm = 0.0, wallWarm = 0.0;
  long allocations = 0, steps = 0;
  double bodiesAtEnd = 0, objectsAtEnd = 0;
  bool finished = true;
  for (auto _ : state) {
    state.PauseTiming();
    std::ostringstream out;
    Driver driver(HeadlessOptions{}, out);
    InstallBot(driver);
    std::string error;
    if (!driver.Launch(error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    KeyValueStore& store = *driver.game().world().services().store;
    store.SetInt("Level", index);
    GameController* g = driver.game().refs().game;
    driver.SetBotActive(true);
    driver.Frames(2);  // start-up, level set-up and the first drag
    state.ResumeTiming();
    World& world = driver.game().world();

    auto begin = std::chrono::steady_clock::now();
    int frames = PlayToFinish(driver, g);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    simulated += frames / 60.0;
    finished &= g->gameStage == GameStage::FINISH;
    state.PauseTiming();
    driver.Frames(RESULT_FRAMES);  // the level-complete screen plays out, as a player sees it
    g->NextLevel(true);            // the same level again, set up from the pools
    PlayToFinish(driver, g);
    finished &= g->gameStage == GameStage::FINISH;
    driver.Frames(RESULT_FRAMES);
    // The headless store records every write for tests; the record starts afresh (keeping its
    // room) so that it does not grow in the measured run, as the saved store of the game has none.
    if (auto* memory = dynamic_cast<MemoryKeyValueStore*>(&store)) memory->ClearWrites();
    g->NextLevel(true);
    state.ResumeTiming();

    uint64_t firstStep = world.time().fixedStepCount;
    uint64_t firstSlabs = GetBulletMemoryStats().slabs;
    gAllocations = 0;
    gCounting = true;
    begin = std::chrono::steady_clock::now();
    frames = PlayToFinish(driver, g);
    wallWarm += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.PauseTiming();
    driver.Frames(RESULT_FRAMES);  // its level-complete screen too
    state.ResumeTiming();
    gCounting = false;
    // Fresh slabs for Bullet's block pool come from the system too: counted as allocations.
    allocations += gAllocations.load() + long(GetBulletMemoryStats().slabs - firstSlabs);
    steps += long(world.time().fixedStepCount - firstStep);
    simulatedWarm += frames / 60.0;
    finished &= g->gameStage == GameStage::FINISH;
    if (auto* bullet = dynamic_cast<BulletPhysics*>(world.physics())) {
      bodiesAtEnd = bullet->bodyCount();
      objectsAtEnd = bullet->collisionObjectCount();
    }
  }
  state.counters["times_real_time"] = wall > 0 ? simulated / wall : 0.0;
  state.counters["times_real_time_warm"] = wallWarm > 0 ? simulatedWarm / wallWarm : 0.0;
  state.counters["simulated_s"] = simulated / double(state.iterations());
  state.counters["allocs_per_step_warm"] = steps ? double(allocations) / double(steps) : 0.0;
  state.counters["allocs_warm"] = double(allocations) / double(state.iterations());
  state.counters["finished"] = finished ? 1 : 0;
  // Size of the simulation when the level ends: live bodies and Bullet objects.
  state.counters["bodies"] = bodiesAtEnd;
  state.counters["bt_objects"] = objectsAtEnd;
}
BENCHMARK(BM_BotLevel)->Arg(0)->Arg(58)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
