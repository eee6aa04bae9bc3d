// How the headless game's cost grows with a level's length: a generated bait chase of 7, 25, 50,
// 100 and 200 blocks played by the bot, as it plays and with full turbo held all level. Simulated
// seconds per wall-clock second and the physics' share of a step, both of the warm replay.
#include <benchmark/benchmark.h>

#include "BotRun.h"
#include "GeneratedContent.h"

namespace {

void BM_Scale(benchmark::State& state) {
  const int blocks = int(state.range(0));
  const bool turbo = state.range(1) != 0;
  HeadlessOptions options;
  std::string error;
  options.contentDir = GeneratedContentFolder(blocks, error);
  if (options.contentDir.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  double simulated = 0, wall = 0, physics = 0;
  long allocations = 0, steps = 0;
  bool finished = true;
  for (auto _ : state) {
    BotRunFigures f = RunBotLevel(state, options, 0, turbo);
    if (!f.error.empty()) {
      state.SkipWithError(f.error.c_str());
      return;
    }
    simulated += f.simulatedWarm;
    wall += f.wallWarm;
    physics += f.physicsWarm;
    allocations += f.allocations;
    steps += f.steps;
    finished &= f.finished;
  }
  state.counters["times_real_time_warm"] = wall > 0 ? simulated / wall : 0.0;
  state.counters["physics_us_per_step"] = physics / double(state.iterations()) * 1e6;
  state.counters["step_us"] = simulated > 0 ? wall / (simulated / 0.02) * 1e6 : 0.0;  // the whole game's
  state.counters["simulated_s"] = simulated / double(state.iterations());
  state.counters["allocs_per_step_warm"] = steps ? double(allocations) / double(steps) : 0.0;
  state.counters["finished"] = finished ? 1 : 0;
}
BENCHMARK(BM_Scale)
    ->ArgNames({"blocks", "turbo"})
    ->ArgsProduct({{7, 25, 50, 100, 200}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
