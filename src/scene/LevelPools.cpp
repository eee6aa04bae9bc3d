/*
 * Works out how many copies of each block, wall and gem the content calls for, then makes pools of
 * those sizes. Plan takes the largest count found in a single level, not the sum over levels,
 * because one level is built at a time. Create turns that plan into pools in the world's pool
 * service.
 */
#include "scene/LevelPools.h"

#include <algorithm>

#include "level/LevelDatabase.h"
#include "level/LevelVisualizer.h"
#include "level/ProjectDatabase.h"
#include "platform/core/World.h"

std::vector<PoolConfig> LevelPools::Plan(const LevelDatabase& db, const ProjectDatabase& project) {
  std::vector<int> blocks(Level::BLOCK_TYPE_COUNT, 0), walls(db.obstacles.size(), 0);
  int gems = 0;
  for (const Level& level : db.levels) {
    // Counts for this level alone. Levels with 3 and 5 gems give a gem pool of 5, not 8.
    std::vector<int> b(blocks.size(), 0), w(walls.size(), 0);
    int g = 0;
    for (const Level::Block& block : level.blocks) {
      size_t t = size_t(block.type);
      if (t < b.size()) ++b[t];
      // The same walls and gems the builder places.
      if (block.type == BlockType::STRAIGHT_LINE && block.obstacleID >= 0 && size_t(block.obstacleID) < w.size())
        w[size_t(block.obstacleID)] += std::max(block.ammountOfObstacles, 0);
      if (block.gemPatternID >= 0 && size_t(block.gemPatternID) < db.gemPatterns.size())
        g += int(db.gemPatterns[size_t(block.gemPatternID)].gems.size());
    }
    for (size_t i = 0; i < b.size(); ++i) blocks[i] = std::max(blocks[i], b[i]);
    for (size_t i = 0; i < w.size(); ++i) walls[i] = std::max(walls[i], w[i]);
    gems = std::max(gems, g);
  }
  std::vector<PoolConfig> plan;
  for (int t = 0; t < Level::BLOCK_TYPE_COUNT; ++t) {
    BlockType type = BlockType(t);
    plan.push_back({LevelVisualizer::BlockPoolName(type), project.BlockTemplate(type), blocks[size_t(t)], false});
  }
  for (size_t i = 0; i < db.obstacles.size(); ++i) {
    const Obstacle& o = db.obstacles[i];
    // A level with 7 walls of this kind needs 14 plain copies but only 7 detailed ones.
    plan.push_back({LevelVisualizer::PlainWallPoolName(o), o.prefab, 2 * walls[i], false});
    plan.push_back({LevelVisualizer::DetailedWallPoolName(o), o.detailedPrefab, walls[i], false});
  }
  plan.push_back({LevelVisualizer::GEM_POOL, project.gem, gems, false});
  return plan;
}

bool LevelPools::Create(World& world, const std::vector<PoolConfig>& plan) {
  PoolService* pools = world.services().pools.get();
  if (!pools) {
    world.log().Error("LevelPools: the world has no pool service; the level cannot be built");
    return false;
  }
  bool ok = true;
  for (const PoolConfig& config : plan) {
    // A pool that already exists is kept at its present size, so a second call adds only what is
    // absent.
    if (pools->Find(config.name)) continue;
    ObjectPool* pool = pools->CreatePool(config);
    // One failure makes the result false for good, yet the remaining pools are still made.
    ok = ok && pool && pool->size() == config.initialSize;
  }
  return ok;
}
