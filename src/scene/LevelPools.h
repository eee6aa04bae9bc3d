#pragma once
// The pools the level builder takes its objects from, sized from the content: each holds what the
// largest level needs of it, so that no level runs one dry and a level change instantiates nothing.
//
//   "<BLOCK TYPE>_BLOCK"          the most blocks of that type in one level
//   "<wall>_OBSTACLE"             twice the most walls of that kind in one level: the plain walls,
//                                 and one echo for every wall passed
//   "<wall>_OBSTACLE_DETAILED"    the most walls of that kind in one level: every wall is made of
//                                 cubes once it is next, and stays so until the level ends
//   "GEM"                         the most gems in one level
#include <vector>

#include "platform/core/PoolService.h"

class World;
class LevelDatabase;
class ProjectDatabase;

class LevelPools {
 public:
  static std::vector<PoolConfig> Plan(const LevelDatabase& levels, const ProjectDatabase& project);
  // Makes and fills the pools; false (with the reasons in the log) when one could not be made.
  static bool Create(World& world, const std::vector<PoolConfig>& plan);
};
