#pragma once
// The bait runner of the bait chases: it runs ahead of the player along the path graph at a
// constant speed, ducks its model into each wall's bait hole as the wall comes near, reports its
// progress for the HUD and stops at the end of the path with its finish animation. It is not a
// physics body: its pose is set every physics step, its height on sloped rails computed.
//
// Scene structure: this component and the "Bait" trigger sit on the root; child 0 is the evasion
// holder (its local position is the dodge); its child 0 is "BaitAnim" with the animator and the
// BaitBehaviour callbacks; "BaitAnim"'s child 0 is the level's bait model when there is one.
#include <limits>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"

class Animator;
class LevelController;
class LevelDatabase;
class ParticleSystem;

class BaitController : public Component {
 public:
  static constexpr int RUN_SPEED = 12;
  static constexpr int CAUGHT_SPEED = 10;
  // A wall nearer than this starts the dodge: at 12 units/s the 0.25 s ease covers it.
  static constexpr float DODGE_DISTANCE = 3.0f;
  static constexpr float EASE_TIME = 0.25f;

  // Wired by the scene.
  const LevelDatabase* levelDatabase = nullptr;
  Animator* amimator = nullptr;
  LevelController* levelController = nullptr;
  ParticleSystem* confetti = nullptr;
  ParticleSystem* trails = nullptr;

  bool isMoving = false;
  Vec3 currentBlockEndPoint{0.0f};
  Vec3 lastBlockEndPoint{0.0f};
  bool gameStartAnimationValue = true;
  bool evading = false;
  float lastDistanceToPointSqr = std::numeric_limits<float>::infinity();
  float distanceBetweenBlocks = 0.0f;
  int gameStartAnimation = 0;
  int needToRotateY = 0;
  int currentBlock = -1;
  int speed = RUN_SPEED;

  void Start() override;
  void Init();
  void StartGame();
  void PlayParticles();
  // The rotation is not used.
  void NextBlock(const Quat& rotation);
  void Move(float distancePersentage, const Vec3& currentPos, const Quat& currentRot, Vec3& position, Quat& rotation);
  // The dodge: the model eases out to the hole's offset, holds while the block's walls pass and
  // eases back, over (obstaclesCount + 1) / 4 seconds.
  Routine EvadeObstacle(Vec3 point, int obstaclesCount);
  void FixedUpdate() override;

  // The dodge offset of a wall's bait cell: the centre of its column, the lower edge of its row.
  static Vec3 BaitPointOffset(int column, int row);

 private:
  SceneObject* Holder() const;
  SceneObject* AnimObject() const;
};
