// A whole shipped level played by the bot headless: simulated seconds per wall-clock second, and
// heap allocations per physics step once warm (on the second replay of the same level), as it is
// played and with full turbo held all level (every wall smashed into flying cubes).
#include <benchmark/benchmark.h>

#include "BotRun.h"

namespace {

void BM_BotLevel(benchmark::State& state) {
  const int index = int(state.range(0));
  const bool turbo = state.range(1) != 0;
  BotRunFigures total;
  double physics = 0;
  for (auto _ : state) {
    BotRunFigures f = RunBotLevel(state, HeadlessOptions{}, index, turbo);
    if (!f.error.empty()) {
      state.SkipWithError(f.error.c_str());
      return;
    }
    total.simulated += f.simulated;
    total.wall += f.wall;
    total.simulatedWarm += f.simulatedWarm;
    total.wallWarm += f.wallWarm;
    total.allocations += f.allocations;
    total.steps += f.steps;
    total.finished &= f.finished;
    physics += f.physicsWarm;
    total.bodiesAtEnd = f.bodiesAtEnd;
    total.objectsAtEnd = f.objectsAtEnd;
  }
  const double n = double(state.iterations());
  state.counters["times_real_time"] = total.wall > 0 ? total.simulated / total.wall : 0.0;
  state.counters["times_real_time_warm"] = total.wallWarm > 0 ? total.simulatedWarm / total.wallWarm : 0.0;
  state.counters["physics_us_per_step_warm"] = physics / n * 1e6;
  state.counters["simulated_s"] = total.simulated / n;
  state.counters["allocs_per_step_warm"] = total.steps ? double(total.allocations) / double(total.steps) : 0.0;
  state.counters["allocs_warm"] = double(total.allocations) / n;
  state.counters["finished"] = total.finished ? 1 : 0;
  // Size of the simulation when the level ends: live bodies and Bullet objects.
  state.counters["bodies"] = total.bodiesAtEnd;
  state.counters["bt_objects"] = total.objectsAtEnd;
}
// The first level; level 38 (a bait chase into full turbo); and the largest (level 100, the most
// walls and cubes).
BENCHMARK(BM_BotLevel)
    ->ArgNames({"level", "turbo"})
    ->Args({0, 0})
    ->Args({37, 0})
    ->Args({37, 1})
    ->Args({99, 0})
    ->Args({99, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Full turbo beside the plain run of the bench's bait chase (level 38), the two played in turn in
// one game: `turbo_share` is turbo's simulated seconds per wall-clock second over the plain run's
// (1: turbo costs nothing more per simulated second), with both speeds beside it.
void BM_TurboShare(benchmark::State& state) {
  TurboShare total;
  for (auto _ : state) {
    TurboShare t = RunTurboShare(state, HeadlessOptions{}, int(state.range(0)), 10);
    if (!t.error.empty()) {
      state.SkipWithError(t.error.c_str());
      return;
    }
    total.plainSimulated += t.plainSimulated;
    total.plainWall += t.plainWall;
    total.turboSimulated += t.turboSimulated;
    total.turboWall += t.turboWall;
    total.finished &= t.finished;
  }
  state.counters["turbo_share"] = total.share();
  state.counters["plain_times_real_time"] = total.plainWall > 0 ? total.plainSimulated / total.plainWall : 0.0;
  state.counters["turbo_times_real_time"] = total.turboWall > 0 ? total.turboSimulated / total.turboWall : 0.0;
  state.counters["finished"] = total.finished ? 1 : 0;
}
BENCHMARK(BM_TurboShare)->ArgNames({"level"})->Arg(37)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
