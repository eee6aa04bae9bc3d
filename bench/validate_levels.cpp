// squish-run validate's plays: every shipped level played four ways (player model, flawless bot,
// two wall hits, idle player) and the level rules checked. The content is read once, before the
// timing, from a copy that is then removed, so a play that read it again could not start.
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
  if (broken != 0) state.SkipWithError("a shipped level breaks a rule (or a play could not start)");
  state.counters["levels"] = double(content->content.levelDatabase.levels.size());
}

}  // namespace

BENCHMARK(BM_ValidateShippedLevels)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
