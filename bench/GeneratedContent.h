#pragma once
// A content folder whose level list is one generated bait chase of a given number of blocks (what
// `squish-run levelgen` builds, from the "expert" preset stretched to that length), beside a copy
// of the shipped content: long levels for the benchmarks that measure how cost grows with length.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "level/ContentLoader.h"
#include "level/LevelGenerator.h"
#include "platform/core/Random.h"

// The folder made (under the system's temporary folder), or an empty string with error set.
inline std::string GeneratedContentFolder(int blocks, std::string& error) {
  namespace fs = std::filesystem;
  GameContent content;
  std::vector<ContentProblem> problems = ContentLoader::LoadFolder(SQUISH_RUN_ASSETS, content);
  if (!problems.empty()) {
    error = problems.front().Text();
    return "";
  }
  const auto& presets = content.levelDatabase.generatorPresets;
  if (presets.empty()) {
    error = "the shipped content has no generator presets";
    return "";
  }
  LevelGeneratorPreset preset = presets.front();
  for (const LevelGeneratorPreset& p : presets)
    if (p.name == "expert") preset = p;
  preset.amountOfBlocks = blocks;
  LevelGenerator generator(&content.levelDatabase);
  Level level;
  bool made = false;
  // A long track may fold onto itself for some seeds: the first seed that lays it out.
  for (uint64_t seed = 1; seed <= 20 && !made; ++seed) {
    Random random(seed);
    made = generator.Generate(preset, random, level, error);
  }
  if (!made) return "";
  std::error_code ec;
  fs::path folder = fs::temp_directory_path() / ("squish-run-bench-" + std::to_string(blocks) + "-blocks");
  fs::remove_all(folder, ec);
  fs::copy(SQUISH_RUN_ASSETS, folder, fs::copy_options::recursive, ec);
  if (ec) {
    error = "cannot copy the content to " + folder.string() + ": " + ec.message();
    return "";
  }
  std::ofstream(folder / "levels.json") << ContentLoader::LevelsToJson({level});
  return folder.string();
}
