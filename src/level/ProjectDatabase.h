#pragma once
// The object templates of blocks, gems and walls, by the names the scene registers them under,
// and the two wall materials. The game takes its objects from pools filled from these templates.
#include <string>

#include "level/Level.h"

class ProjectDatabase {
 public:
  std::string gem = "Gem";
  std::string pillar = "Pillar";  // not used by the game
  std::string start = "StartBlock";
  std::string finish = "FinishBlock";
  std::string straitLine = "StraightLineBlock";
  std::string turnLeft = "TurnLeftBlock";
  std::string turnRight = "TurnRightBlock";
  std::string rails = "RailsBlock";
  std::string ascendingRails = "AscendingRailsBlock";
  std::string descendingRails = "DescendingRailsBlock";
  std::string tramplin = "TramplinBlock";
  std::string obstacleBlock = "ObstacleBlock";  // not used by the game
  std::string obstacleBodyMaterial = "obstacleBody";        // not used by the game
  std::string obstacleSurfaceMaterial = "obstacleSurface";  // not used by the game

  // Nothing to prepare.
  void Init() {}

  // The template of a block type (START -> start, ...); empty for a value outside the enum.
  const std::string& BlockTemplate(Level::BlockType type) const;
};
