#include "level/LevelDatabase.h"

#include <climits>

LevelDatabase::LevelDatabase(const LevelDatabase& other) { *this = other; }

LevelDatabase& LevelDatabase::operator=(const LevelDatabase& other) {
  if (this == &other) return *this;
  levels = other.levels;
  obstacles = other.obstacles;
  baits = other.baits;
  gemPatterns = other.gemPatterns;
  generatorPresets = other.generatorPresets;
  turboPreset = other.turboPreset;
  gemRushPreset = other.gemRushPreset;
  defaultPreset = other.defaultPreset;
  colorPresets = other.colorPresets;
  skins = other.skins;
  skinGroups = other.skinGroups;
  skinGroupCosts = other.skinGroupCosts;
  worlds = other.worlds;
  // The copied levels still point at the other database's tables until resolved again.
  ClearReferences();
  if (other.initialised_) Init();
  return *this;
}

void LevelDatabase::ClearReferences() {
  jellyRushes.clear();
  initialised_ = false;
  for (Level& level : levels) {
    level.bait = nullptr;
    for (Level::Block& block : level.blocks) {
      block.obstacle = nullptr;
      block.gemPattern = nullptr;
    }
  }
}

void LevelDatabase::Init() {
  // Start clean so that a second run never keeps a reference into a table that has changed.
  ClearReferences();
  initialised_ = true;
  for (Level& level : levels) {
    // Without a bait table nothing of the level is resolved, as in the stored asset's rules.
    if (!baits.empty()) {
      level.bait = level.baitID >= 0 && level.baitID < int(baits.size()) ? &baits[size_t(level.baitID)] : nullptr;
      for (Level::Block& block : level.blocks) {
        if (block.type == BlockType::STRAIGHT_LINE && !obstacles.empty() && block.obstacleID >= 0)
          block.obstacle = block.obstacleID < int(obstacles.size()) ? &obstacles[size_t(block.obstacleID)] : nullptr;
        if (block.gemPatternID >= 0 && !gemPatterns.empty())
          block.gemPattern =
              block.gemPatternID < int(gemPatterns.size()) ? &gemPatterns[size_t(block.gemPatternID)] : nullptr;
      }
    }
    if (level.type == LevelType::JELLY_RUSH) jellyRushes.push_back(&level);
  }
}

const Level* LevelDatabase::GetLevel(int id) const {
  if (id < 0 || id >= int(levels.size())) return nullptr;
  return &levels[size_t(id)];
}

Level* LevelDatabase::GetLevel(int id) {
  if (id < 0 || id >= int(levels.size())) return nullptr;
  return &levels[size_t(id)];
}

int LevelDatabase::GetWorldIndex(int levelIndex) const {
  if (worlds.empty()) return -1;
  if (levelIndex < worlds.front().firstLevel) return 0;
  for (size_t i = 0; i < worlds.size(); ++i)
    if (worlds[i].Holds(levelIndex)) return int(i);
  // Past the last range (or in a gap, which loaded content never has): the world before it.
  int found = 0;
  for (size_t i = 0; i < worlds.size(); ++i)
    if (worlds[i].firstLevel <= levelIndex) found = int(i);
  return found;
}

const LevelWorld& LevelDatabase::GetWorld(int levelIndex) const {
  int i = GetWorldIndex(levelIndex);
  return i < 0 ? DefaultWorld() : worlds[size_t(i)];
}

const LevelWorld& LevelDatabase::DefaultWorld() {
  static const LevelWorld world = [] {
    LevelWorld w;
    w.name = "Default";
    w.lastLevel = INT_MAX;
    return w;
  }();
  return world;
}
