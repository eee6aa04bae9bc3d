#pragma once
// Turns a level's record into scene objects: one block per block, laid end to end and turned with
// the track, the walls of the straight blocks, the gems of the gem patterns and, in a bait chase,
// the bait's model under "BaitAnim". In play every block, wall and gem comes from a named pool and
// goes back to it before the next level, so a warm build instantiates nothing but the bait model.
// An editor mode instantiates the templates under the container "[EDITOR]" instead.
//
// Pools: "<BLOCK TYPE>_BLOCK" (START_BLOCK, STRAIGHT_LINE_BLOCK, ...), "<wall>_OBSTACLE" (plain
// walls), "<wall>_OBSTACLE_DETAILED" (walls of cubes, used by LevelController) and "GEM".
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "level/Level.h"
#include "platform/core/Math.h"

class World;
class SceneObject;
class ProjectDatabase;
class LevelDatabase;
struct Obstacle;

class LevelVisualizer {
 public:
  static constexpr const char* GEM_POOL = "GEM";
  static constexpr const char* WALL_HOLDER = "obstacles";
  static constexpr const char* EDITOR_CONTAINER = "[EDITOR]";
  static constexpr const char* BAIT_HOLDER = "BaitAnim";
  static constexpr const char* RAIL_PARTS_SUFFIX = "_ALT";

  // Pool names.
  static std::string BlockPoolName(BlockType type);  // "STRAIGHT_LINE_BLOCK"
  static std::string PlainWallPoolName(const Obstacle& obstacle);     // "<name>_OBSTACLE"
  static std::string DetailedWallPoolName(const Obstacle& obstacle);  // "<name>_OBSTACLE_DETAILED"
  // The same names, kept for the walls of the level database, so that taking a wall mid-run
  // builds no string; any other wall's name is made into a scratch string.
  const std::string& WallPool(const Obstacle& obstacle, bool detailed);

  // Where a block of the level lies: the builder's placement rules, without building anything.
  struct Placement {
    Vec3 position{0.0f};
    int yaw = 0;  // degrees, a multiple of 90
  };
  static std::vector<Placement> PlaceBlocks(const Level& level);
  // Local z of wall j of n on a straight block: evenly spread over its 12 middle units.
  static float WallZ(int j, int n) { return -6.0f + 12.0f / float(n + 1) * float(j + 1); }

  explicit LevelVisualizer(World& world);
  ~LevelVisualizer();
  LevelVisualizer(const LevelVisualizer&) = delete;
  LevelVisualizer& operator=(const LevelVisualizer&) = delete;

  // Every block and wall placed by the last build, in placing order (in editor mode: what the last
  // gem spawn made).
  std::vector<SceneObject*> visualizeLevel;
  std::map<BlockType, std::string> blockPrefabs;  // editor-mode block templates
  const ProjectDatabase* database = nullptr;
  const LevelDatabase* levelDatabase = nullptr;
  SceneObject* target = nullptr;  // not used

  void InitDatabase(const ProjectDatabase* database, const LevelDatabase* levelDatabase);
  // Builds the level under parent: from the pools in play, from the templates in editor mode.
  void VisualizeLevel(const Level& level, SceneObject* parent, bool editor);
  // Gives every pooled object back and removes the bait model (the argument is not used).
  void DestroyLevel(const Level* level);
  void SpawnGems(const std::vector<glm::ivec3>& gems, SceneObject* parent);
  SceneObject* SpawnGem(const glm::ivec3& gem, SceneObject* parent, bool editor);
  // Shows every rail part of a reused rail block again, at scale 1.
  void RestoreRails(SceneObject* rail);

  // Editor mode.
  SceneObject* Container();
  void VisualizeLevel(const Level& level);
  void SpawnGemsEditor(const std::vector<glm::ivec3>& gems, SceneObject* parent);
  void DestroyGems();
  void DestroyEditorLevel();

 private:
  SceneObject* TakeBlock(BlockType type, bool editor);
  void PlaceWalls(const Level::Block& block, const Obstacle& obstacle, SceneObject* blockObject, bool editor);
  const Obstacle* WallOf(const Level::Block& block) const;
  void OnDestroyed(SceneObject* object);

  World& world_;
  std::shared_ptr<LevelVisualizer*> self_;  // the world's destroy observer reaches us through it
  SceneObject* container_ = nullptr;
  bool editorList_ = false;  // visualizeLevel holds editor objects, which may be destroyed
  std::array<std::string, Level::BLOCK_TYPE_COUNT> blockPools_;
  std::vector<std::string> plainPools_, detailedPools_;  // by wall index
  std::string scratchPool_;
  // Stand-ins for blocks a pool could not give, so that child k is still block k; removed with
  // the level.
  std::vector<SceneObject*> standIns_;
};
