#pragma once
// The level in play: its path graph, the block and wall queries of the runners, and the life of the
// walls. The next wall ahead of the player is swapped from its plain form to a wall of cubes (which
// a turbo smash can throw apart); a passed wall leaves an echo that swells and fades; touched rail
// parts pop and fade.
#include <functional>
#include <memory>
#include <vector>

#include "level/ColorPreset.h"
#include "level/Level.h"
#include "level/LevelDatabase.h"
#include "level/LevelVisualizer.h"
#include "level/ProjectDatabase.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/render/Material.h"

class SceneObject;

class LevelController : public Component {
 public:
  // The blocks drawn around the character's block, by distance along the track: ahead as far as
  // the camera makes out a block, behind as far as it looks back. A frame then costs the same on
  // a level of 200 blocks as on one of 7.
  static constexpr float DRAWN_AHEAD = 150.0f;
  static constexpr float DRAWN_BEHIND = 20.0f;
  // Draws the blocks within that stretch of block `block` and leaves the others out.
  void DrawBlocksNear(int block);

  static LevelController* instance;

  // Wired by the scene.
  const ProjectDatabase* projectDatabase = nullptr;
  const LevelDatabase* levelDatabase = nullptr;
  SceneObject* levelContainer = nullptr;  // child k is block k
  MaterialPtr growingObstacleMaterial;    // not used
  // The character's skin colour, where the grow effects start.
  std::function<Color()> skinColor = [] { return Color::White(); };

  const Level* level = nullptr;
  std::unique_ptr<LevelVisualizer> visualizer;  // made at the first Init
  std::vector<Vec3> graph;
  Vec3 nextObstaclePosition{0.0f};  // world position of the wall last made detailed
  int nextObstacleBlockIndex = -1;  // its block; -1 when no wall lies ahead
  // That wall itself (its wall of cubes, or its plain form when there was none); nothing when no
  // wall lies ahead.
  SceneObject* nextObstacle = nullptr;
  // Which wall of the next wall's block the player is passing, so the echo copies that wall.
  int growObstacleCount = 0;
  // How many walls of the next wall's block have been made detailed.
  int currentObstacleCount = 0;

  ~LevelController() override;

  // Level set-up: the previous level's objects go back, the path graph is computed.
  void Init(const Level& level);
  // Builds the level's objects (the preset is not used: the shared materials carry the colours).
  void VisualizeLevel(const ColorPreset& preset);
  static std::vector<Vec3> LevelToGraph(const Level& level);

  int GemsInLevel() const;
  const Bait* GetBait() const;
  // Block queries; an index outside the level reads as a plain straight block without walls.
  BlockType GetBlockType(int k) const;
  bool HasBlock(int k) const;
  bool IsOnlyStraitBetween(int k) const;
  int GetObstaclesCount(int k) const;
  const Obstacle* GetObstacle(int k) const;
  SceneObject* GetObstacleContainer(int k) const;
  SceneObject* GetObstacleObject(int k, int i) const;
  bool IsObstacleLastInBlock(int k) const;
  // Whether `wall` is the next wall ahead, the only one whose pass or smash counts: the walls
  // behind the player have counted already, and one met again (pushed back into its trigger by a
  // bounce off the next) would otherwise count once more and swap out a wall further on.
  bool IsNextObstacle(const SceneObject* wall) const { return wall && wall == nextObstacle; }

  // Makes the next wall ahead (in block k or after it) a wall of cubes.
  void SwapObstacle(int k);
  // The echo of the wall passed in block k, then SwapObstacle(k).
  void GrowObstacle(int k);
  // The echo's swell and fade, one physics step at a time.
  Routine GrowObstacle(SceneObject* obstacle);
  // Puts every cube of a reused wall of cubes back in its cell, frozen, a trigger, on the default layer.
  static void RestoreObstacle(SceneObject* obstacleObject, const Obstacle& obstacle);
  // A touched rail part pops and fades away; a part already fading is left to its first fade.
  Routine GrowRailPartCoroutine(SceneObject* railPart);
  void GrowRailPart(SceneObject* part);

  // Echoes and rail parts fading right now.
  int fadingCount() const { return int(fading_.size()); }

 private:
  // The pool of a wall's plain or detailed form, by its kept name.
  const std::string& WallPool(const Obstacle& o, bool detailed);
  std::string scratchPool_;  // a pool name without a visualizer
  bool HasWalls(int k) const;
  void MakeDetailed(SceneObject* wall, const Obstacle& obstacle);
  // A fading object, with the shared materials its renderers go back to when it is done.
  struct Fading {
    SceneObject* object = nullptr;
    MaterialPtr shared[2];
    bool echo = false;
  };
  void BeginFade(SceneObject* object, bool echo);
  void EndFade(SceneObject* object);
  static void Settle(const Fading& f);

  std::vector<Fading> fading_;
};
