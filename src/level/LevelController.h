#pragma once
// The level in play: its path graph, block and wall queries, and the life of the walls.
#include <vector>

#include "level/ColorPreset.h"
#include "level/Level.h"
#include "level/LevelDatabase.h"
#include "level/ProjectDatabase.h"
#include "platform/Component.h"
#include "platform/Math.h"

class SceneObject;

class LevelController : public Component {
 public:
  static LevelController* instance;

  const Level* level = nullptr;
  const ProjectDatabase* projectDatabase = nullptr;
  const LevelDatabase* levelDatabase = nullptr;
  SceneObject* levelContainer = nullptr;
  std::vector<Vec3> graph;
  Vec3 nextObstaclePosition{0.0f};
  int nextObstacleBlockIndex = -1;
  int growObstacleCount = 0;
  int currentObstacleCount = 0;

  ~LevelController() override;

  void Init(const Level& level);
  void VisualizeLevel(const ColorPreset& preset);
  static std::vector<Vec3> LevelToGraph(const Level& level);

  int GemsInLevel() const;
  const Bait* GetBait() const;
  BlockType GetBlockType(int k) const;
  bool HasBlock(int k) const;
  bool IsOnlyStraitBetween(int k) const;
  int GetObstaclesCount(int k) const;
  const Obstacle* GetObstacle(int k) const;
  SceneObject* GetObstacleContainer(int k) const;
  SceneObject* GetObstacleObject(int k, int i) const;
  bool IsObstacleLastInBlock(int k) const;
  void SwapObstacle(int k);

 private:
  // Block k carries walls: a straight block with a wall kind.
  bool HasWalls(int k) const;
  void MakeDetailed(SceneObject* wall, int k);
};
