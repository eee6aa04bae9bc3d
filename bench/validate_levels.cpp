// squish-run validate's plays: every shipped level played six ways (player model, flawless bot,
// two wall hits, idle player, wide and tall shapes held) and the level rules checked. The content
// is read once, before the timing, from a copy that is then removed, so a play that read it again
// could not start. The rules the levels break are counted, not timed apart: the time is the same.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/LevelProof.h"

namespace {

void BM_ValidateShippedLevels(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path copy = fs::temp_directory_path() / ("squish-run-bench-validate-" + std::to_string(::getpid()));
  fs::remove_all(copy);
  fs::copy(SQUISH_RUN_ASSETS, copy, fs::copy_options::recursive);
  std::vector<std::string> errors;
  std::shared_ptr<Game::LoadedContent> content = Game::Load(copy.string(), errors);
  std::vector<ContentProblem> problems;
  LevelRules rules;
  bool rulesRead = LoadLevelRules(copy.string(), rules, problems);
  fs::remove_all(copy);
  if (!content || !rulesRead) {
    state.SkipWithError("the shipped content does not load");
    return;
  }
  size_t broken = 0;
  for (auto _ : state) {
    std::ostringstream table;
    broken = ProveLevels(content, rules, table).size();
    benchmark::DoNotOptimize(table);
  }
  state.counters["levels"] = double(content->content.levelDatabase.levels.size());
  state.counters["broken_rules"] = double(broken);
}

}  // namespace

BENCHMARK(BM_ValidateShippedLevels)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
