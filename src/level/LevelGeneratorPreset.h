#pragma once
// Parameters of the level generator (squish-run levelgen); the game itself reads none of them.
#include <string>

#include "level/Level.h"

struct LevelGeneratorPreset {
  Level::LevelType levelType = Level::LevelType::JELLY_RUSH;
  int amountOfBlocks = 10;  // blocks of the track, START and FINISH included
  // Chance of each kind of block after a straight one; what is left over is another straight.
  float turnChance = 0;
  float obstacleChance = 0;          // a straight block carries walls
  float railsChance = 0;
  float ascendingRailsChance = 0;
  float descendingRailsChance = 0;
  float tramplinChance = 0;
  float multipleObstacleChance = 0;  // a block with walls has two or three of them
  float gemPatternChance = 0;        // a straight block without walls carries gems
  std::string name;
  // The places in the level list (counted from 1) that levelgen --for fills from this preset:
  // forFirst to forLast, 0 for none; with forEvery above 1 only every forEvery-th from forFirst.
  int forFirst = 0, forLast = 0, forEvery = 1;
  bool IsFor(int place) const {
    return forFirst > 0 && place >= forFirst && place <= forLast && (place - forFirst) % forEvery == 0;
  }
};
