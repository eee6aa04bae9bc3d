#include "level/LevelController.h"

#include "level/GemPattern.h"
#include "level/PathGraph.h"
#include "platform/SceneObject.h"

LevelController* LevelController::instance = nullptr;

LevelController::~LevelController() {
  if (instance == this) instance = nullptr;
}

std::vector<Vec3> LevelController::LevelToGraph(const Level& l) { return PathGraph::LevelToGraph(l); }

void LevelController::Init(const Level& l) {
  instance = this;
  level = &l;
  graph = LevelToGraph(l);
  nextObstacleBlockIndex = -1;
}

void LevelController::VisualizeLevel(const ColorPreset&) {
  // The level's scene objects come with the level builder.
}

int LevelController::GemsInLevel() const {
  int n = 0;
  for (const Level::Block& b : level->blocks)
    if (b.type == BlockType::STRAIGHT_LINE && b.gemPattern) n += int(b.gemPattern->gems.size());
  return n;
}

const Bait* LevelController::GetBait() const { return level ? level->bait : nullptr; }

BlockType LevelController::GetBlockType(int k) const { return level->blocks[size_t(k)].type; }

bool LevelController::HasBlock(int k) const { return k < int(level->blocks.size()); }

bool LevelController::IsOnlyStraitBetween(int k) const {
  int n = nextObstacleBlockIndex;
  if (n < k) return false;
  if (n == k) return true;
  for (int b = k; b < n; ++b)
    if (GetBlockType(b) != BlockType::STRAIGHT_LINE) return false;
  return true;
}

bool LevelController::HasWalls(int k) const {
  const Level::Block* b = level->GetLevelBlock(k);
  return b && b->type == BlockType::STRAIGHT_LINE && b->obstacleID != -1;
}

int LevelController::GetObstaclesCount(int k) const {
  return HasWalls(k) ? level->blocks[size_t(k)].ammountOfObstacles : 0;
}

const Obstacle* LevelController::GetObstacle(int k) const {
  return HasWalls(k) ? level->blocks[size_t(k)].obstacle : nullptr;
}

SceneObject* LevelController::GetObstacleContainer(int k) const {
  if (!HasWalls(k) || !levelContainer) return nullptr;
  SceneObject* block = levelContainer->GetChild(k);
  return block ? block->Find("obstacles") : nullptr;
}

SceneObject* LevelController::GetObstacleObject(int k, int i) const {
  SceneObject* holder = GetObstacleContainer(k);
  if (!holder || holder->childCount() == 0) return nullptr;
  return holder->GetChild(i);
}

bool LevelController::IsObstacleLastInBlock(int k) const {
  return level->blocks[size_t(k)].ammountOfObstacles == currentObstacleCount;
}

void LevelController::SwapObstacle(int k) {
  const Level::Block* b = level->GetLevelBlock(k);
  if (b && b->type == BlockType::STRAIGHT_LINE && currentObstacleCount != b->ammountOfObstacles) {
    if (SceneObject* wall = GetObstacleObject(k, currentObstacleCount)) {
      ++currentObstacleCount;
      MakeDetailed(wall, k);
      nextObstacleBlockIndex = k;
      return;
    }
  }
  for (int next = k + 1; next < int(level->blocks.size()); ++next) {
    if (SceneObject* wall = GetObstacleObject(next, 0)) {
      MakeDetailed(wall, next);
      nextObstacleBlockIndex = next;
      currentObstacleCount = 1;
      return;
    }
  }
  nextObstacleBlockIndex = -1;
}

void LevelController::MakeDetailed(SceneObject* wall, int) {
  // The wall of cubes replaces the plain wall with the level builder; until then the plain wall
  // itself is the target.
  nextObstaclePosition = wall->position();
}
