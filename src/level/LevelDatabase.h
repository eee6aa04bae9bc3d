#pragma once
// The game's content: levels, walls, baits, gem patterns, colour themes and skins. Loaded once at
// start-up (ContentLoader), resolved by Init and read-only afterwards.
#include <string>
#include <vector>

#include "level/Bait.h"
#include "level/ColorPreset.h"
#include "level/GemPattern.h"
#include "level/Level.h"
#include "level/LevelGeneratorPreset.h"
#include "level/LevelWorld.h"
#include "level/Obstacle.h"
#include "level/Skin.h"

class LevelDatabase {
 public:
  std::vector<Level> levels;  // played in order, started over after the last
  std::vector<Obstacle> obstacles;
  std::vector<Bait> baits;
  std::vector<GemPattern> gemPatterns;
  std::vector<LevelGeneratorPreset> generatorPresets;
  ColorPreset turboPreset;
  ColorPreset gemRushPreset;
  ColorPreset defaultPreset;
  std::vector<ColorPreset> colorPresets;  // one drawn per bait chase
  std::vector<Skin> skins;
  std::vector<std::string> skinGroups;
  std::vector<int> skinGroupCosts;  // parallel to skinGroups
  // In level order, each starting where the one before ends; empty when the content names none.
  std::vector<LevelWorld> worlds;
  // The JELLY_RUSH levels of `levels` in list order; built by Init, pointing into `levels`.
  std::vector<const Level*> jellyRushes;

  LevelDatabase() = default;
  // The resolved references point into the tables, so a copy resolves its own again.
  LevelDatabase(const LevelDatabase& other);
  LevelDatabase& operator=(const LevelDatabase& other);
  LevelDatabase(LevelDatabase&&) noexcept = default;
  LevelDatabase& operator=(LevelDatabase&&) noexcept = default;

  // Resolves every level's bait and its blocks' walls and gem patterns and builds jellyRushes.
  // An empty table counts as absent; an identifier outside its table stays unresolved. Can run
  // again after the tables change.
  void Init();

  // levels[id], or nullptr when id is outside the list.
  const Level* GetLevel(int id) const;
  Level* GetLevel(int id);

  // The index in `worlds` of the world a level index belongs to: the one whose range holds it, the
  // last one for an index past every range, the first for a negative one; -1 without worlds.
  int GetWorldIndex(int levelIndex) const;
  // That world, or the default one (no sky of its own: the look of a game without worlds).
  const LevelWorld& GetWorld(int levelIndex) const;
  static const LevelWorld& DefaultWorld();

 private:
  void ClearReferences();

  bool initialised_ = false;
};
