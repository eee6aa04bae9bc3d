// Level set-up with warm pools: the previous level's objects go back and the largest shipped level
// is built again from the pools (LevelController::Init and VisualizeLevel, as GameController does).
// Target: below 2 ms, and no template instantiated but the bait's model of a bait chase. The
// counters report the instantiations per set-up (bait model included) and the objects placed.
//
//   build-<name>/bench_level_setup
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "level/LevelController.h"
#include "platform/core/World.h"

namespace {

struct Setup {
  std::unique_ptr<Game> game;
  const Level* level = nullptr;
  size_t walls = 0, gems = 0;
};

enum Pick { MOST_OBJECTS = 0, MOST_WALLS = 1 };

// The largest shipped level: the one that places the most pooled objects (blocks, walls and gems),
// or the one with the most blocks and walls (a long bait chase, which also makes its bait model).
Setup MakeGame(Pick pick = MOST_OBJECTS) {
  Setup s;
  std::vector<std::string> errors;
  s.game = CreateHeadlessGame({}, errors);
  if (!s.game) return s;
  s.game->world().StepFrames(1);
  size_t best = 0;
  for (const Level& l : s.game->content().levelDatabase.levels) {
    size_t walls = 0, gems = 0;
    for (const Level::Block& b : l.blocks) {
      if (b.type == BlockType::STRAIGHT_LINE && b.obstacle) walls += size_t(b.ammountOfObstacles);
      if (b.gemPattern) gems += b.gemPattern->gems.size();
    }
    size_t size = l.blocks.size() + walls + (pick == MOST_OBJECTS ? gems : 0);
    if (size > best) {
      best = size;
      s.level = &l;
      s.walls = walls;
      s.gems = gems;
    }
  }
  return s;
}

void BM_LevelSetupWarm(benchmark::State& state) {
  Setup s = MakeGame(Pick(state.range(0)));
  if (!s.game || !s.level) {
    state.SkipWithError("the headless game did not start");
    return;
  }
  LevelController& lc = *s.game->refs().level;
  World& world = s.game->world();
  lc.Init(*s.level);  // warm: every pool has given out and taken back this level once
  lc.VisualizeLevel(ColorPreset{});
  uint64_t before = world.instantiateCount();
  int64_t setups = 0;
  for (auto _ : state) {
    lc.Init(*s.level);
    lc.VisualizeLevel(ColorPreset{});
    ++setups;
  }
  double made = double(world.instantiateCount() - before) / double(setups);
  uint64_t allowed = s.level->type == LevelType::JELLY_RUSH ? 1 : 0;  // the bait's model
  if (world.instantiateCount() - before > allowed * uint64_t(setups))
    state.SkipWithError("a level set-up instantiated a pooled template");
  state.counters["instantiated"] = made;
  state.counters["blocks"] = double(s.level->blocks.size());
  state.counters["walls"] = double(s.walls);
  state.counters["gems"] = double(s.gems);
}
BENCHMARK(BM_LevelSetupWarm)->ArgName("mostWalls")->Arg(MOST_OBJECTS)->Arg(MOST_WALLS)->Unit(benchmark::kMicrosecond);

// Start-up of a headless game: the scene, every template registered and every pool filled.
void BM_GameStartUp(benchmark::State& state) {
  for (auto _ : state) {
    Setup s = MakeGame();
    if (!s.game) {
      state.SkipWithError("the headless game did not start");
      return;
    }
    state.counters["objects"] = double(s.game->world().objectCount());
  }
}
BENCHMARK(BM_GameStartUp)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
