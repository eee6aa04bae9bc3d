// A whole shipped level played by the bot headless: simulated seconds per wall-clock second, and
// heap allocations per physics step once the level is under way.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <sstream>

#include "app/Driver.h"
#include "game/GameController.h"
#include "platform/KeyValueStore.h"
#include "platform/bullet/BulletPhysics.h"

static std::atomic<long> gAllocations{0};
static std::atomic<bool> gCounting{false};

void* operator new(std::size_t n) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Plays level `index` from its set-up to its finish (or five simulated minutes).
void BM_BotLevel(benchmark::State& state) {
  int index = int(state.range(0));
  double simulated = 0.0, wall = 0.0;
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
    driver.game().world().services().store->SetInt("Level", index);
    GameController* g = driver.game().refs().game;
    driver.SetBotActive(true);
    driver.Frames(2);  // start-up, level set-up and the first drag
    state.ResumeTiming();
    auto begin = std::chrono::steady_clock::now();
    World& world = driver.game().world();
    uint64_t firstStep = world.time().fixedStepCount;
    int frames = 0;
    while (g->gameStage != GameStage::FINISH && frames < 60 * 300) {
      // Warm after the first seconds: pools of vectors have grown, the first wall is up.
      bool count = frames >= 180;
      if (count && !gCounting) {
        gAllocations = 0;
        firstStep = world.time().fixedStepCount;
        gCounting = true;
      }
      driver.Frames(1);
      ++frames;
    }
    gCounting = false;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    simulated += frames / 60.0;
    allocations += gAllocations.load();
    steps += long(world.time().fixedStepCount - firstStep);
    finished &= g->gameStage == GameStage::FINISH;
    if (auto* bullet = dynamic_cast<BulletPhysics*>(world.physics())) {
      bodiesAtEnd = bullet->bodyCount();
      objectsAtEnd = bullet->collisionObjectCount();
    }
  }
  state.counters["times_real_time"] = wall > 0 ? simulated / wall : 0.0;
  state.counters["simulated_s"] = simulated / double(state.iterations());
  state.counters["allocs_per_step"] = steps ? double(allocations) / double(steps) : 0.0;
  state.counters["finished"] = finished ? 1 : 0;
  // Size of the simulation when the level ends: live bodies and Bullet objects.
  state.counters["bodies"] = bodiesAtEnd;
  state.counters["bt_objects"] = objectsAtEnd;
}
BENCHMARK(BM_BotLevel)->Arg(0)->Arg(28)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
