// The content checks that must keep up with content far larger than any designer writes: the
// track's self-overlap check on long tracks (targets: 8,000 blocks in under 100 ms, and time that
// grows with the length, not its square), loading a level list at its limits, and refusing a file
// nested 10,000,000 deep (target: under 0.5 s; the memory of a whole run on such a file is taken
// with /usr/bin/time -v, e.g. of `squish-run validate DIR`).
//
//   build-<name>/bench_content_checks
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "level/ContentLoader.h"
#include "level/ContentReader.h"
#include "level/LevelGenerator.h"
#include "level/PathGraph.h"
#include "platform/core/JsonCheck.h"
#include "platform/core/Random.h"

namespace {

enum Shape { STRAIGHT = 0, SERPENTINE = 1 };

// START, then straight blocks to the given count, FINISH. The serpentine runs ten blocks out, turns
// across and runs ten back beside its way out, 30 units to the side, again and again: the track
// keeps clear of itself while every stretch lies near an earlier one.
Level LongTrack(Shape shape, int blocks) {
  Level l;
  l.blocks.push_back({BlockType::START});
  int run = 0;
  bool right = true;
  while (int(l.blocks.size()) < blocks - 1) {
    l.blocks.push_back({BlockType::STRAIGHT_LINE});
    if (shape != SERPENTINE || ++run < 10 || int(l.blocks.size()) + 4 > blocks - 1) continue;
    BlockType turn = right ? BlockType::TURN_RIGHT : BlockType::TURN_LEFT;
    for (BlockType t : {turn, BlockType::STRAIGHT_LINE, turn, BlockType::STRAIGHT_LINE}) l.blocks.push_back({t});
    run = 0;
    right = !right;
  }
  l.blocks.push_back({BlockType::FINISH});
  return l;
}

void BM_SelfOverlap(benchmark::State& state) {
  const Level level = LongTrack(Shape(state.range(0)), int(state.range(1)));
  int verdict = 0;
  for (auto _ : state) {
    verdict = PathGraph::FindSelfOverlap(level);
    benchmark::DoNotOptimize(verdict);
  }
  if (verdict != -1) state.SkipWithError("the long track should keep clear of itself");
  state.counters["blocks"] = double(level.blocks.size());
}
BENCHMARK(BM_SelfOverlap)
    ->ArgNames({"serpentine", "blocks"})
    ->ArgsProduct({{STRAIGHT, SERPENTINE}, {1000, 8000, 100000}})
    ->Unit(benchmark::kMillisecond);

// The generator lays a level block by block, checking each new block against the track so far.
void BM_GenerateLongestPreset(benchmark::State& state) {
  GameContent content;
  if (!ContentLoader::LoadFolder(SQUISH_RUN_ASSETS, content).empty() || content.levelDatabase.generatorPresets.empty()) {
    state.SkipWithError("the shipped content does not load");
    return;
  }
  LevelGeneratorPreset preset = content.levelDatabase.generatorPresets.front();
  for (const LevelGeneratorPreset& p : content.levelDatabase.generatorPresets)
    if (p.name == "long mix") preset = p;
  preset.amountOfBlocks = 200;  // the most a preset may ask for
  LevelGenerator generator(&content.levelDatabase);
  uint64_t seed = 1;
  for (auto _ : state) {
    Random random(seed++);
    Level level;
    std::string error;
    benchmark::DoNotOptimize(generator.Generate(preset, random, level, error));
  }
}
BENCHMARK(BM_GenerateLongestPreset)->Unit(benchmark::kMillisecond);

// The shipped content with its level list replaced: every level as long as a level may be, every
// straight block with as many walls as a block may carry, as many levels as the list may hold.
void BM_LoadLevelsAtTheLimits(benchmark::State& state) {
  std::map<std::string, std::string> texts;
  for (const char* name : ContentLoader::FILES) {
    std::string error;
    if (!ReadTextFile(std::string(SQUISH_RUN_ASSETS) + "/" + name, texts[name], error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  std::vector<Level> levels(size_t(state.range(0)), LongTrack(STRAIGHT, ContentLoader::MAX_BLOCKS_PER_LEVEL));
  for (Level& l : levels)
    for (size_t k = 2; k + 1 < l.blocks.size(); ++k) {
      l.blocks[k].obstacleID = int(k % 4);
      l.blocks[k].ammountOfObstacles = ContentLoader::MAX_OBSTACLES_PER_BLOCK;
    }
  texts[ContentLoader::LEVELS_FILE] = ContentLoader::LevelsToJson(levels);
  size_t problems = 0;
  for (auto _ : state) {
    GameContent content;
    problems = ContentLoader::LoadTexts(texts, content).size();
    benchmark::DoNotOptimize(content);
  }
  if (problems != 0) state.SkipWithError("the levels at the limits should load");
  state.counters["levels"] = double(levels.size());
  state.counters["blocks"] = double(levels.size() * levels.front().blocks.size());
  state.counters["MB"] = double(texts[ContentLoader::LEVELS_FILE].size()) / 1e6;
}
BENCHMARK(BM_LoadLevelsAtTheLimits)->ArgName("levels")->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

// A text of arrays 10,000,000 deep, refused by both readers of content files (the level files and
// rules.json; audio.json, ads.json and the locale tables).
void BM_RefuseDeepJson(benchmark::State& state) {
  const size_t depth = 10000000;
  const std::string text = std::string(depth, '[') + std::string(depth, ']');
  const bool levelReader = state.range(0) == 0;
  std::string message;
  for (auto _ : state) {
    nlohmann::json root;
    if (levelReader) {
      std::vector<ContentProblem> problems;
      ContentReader reader("levels.json", problems);
      benchmark::DoNotOptimize(reader.Parse(text, root));
      message = problems.empty() ? "" : problems.front().Text();
    } else {
      JsonCheck check("audio.json");
      benchmark::DoNotOptimize(check.Parse(text, root));
      message = check.error();
    }
  }
  if (message.find(TOO_DEEP_MESSAGE) == std::string::npos) state.SkipWithError(("not refused: " + message).c_str());
  state.counters["MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_RefuseDeepJson)->ArgName("jsonCheck")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
