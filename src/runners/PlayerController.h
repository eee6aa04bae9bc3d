#pragma once
// The player's runner. Every physics step it carries the character's body along the level's path
// graph, one block end point after the next, at a speed that follows the turbo level; it turns the
// character through turn blocks, counts a full turbo down, stretches the projection guide to the
// next wall and reports the progress to the HUD. Dragging squeezes the character taller or wider.
//
// The contacts live here too: gems, walls passed or smashed, wall cells hit (the bounce), rail
// parts, trampolines, the bait and the "Game Over" volumes, each handled one physics step after
// the physics reported it. Height is never driven: rails, trampolines and falls are the physics'.
#include <limits>
#include <vector>

#include "level/SharedNumbers.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"

struct AudioSettings;
class Animator;
class BoxCollider;
class CameraController;
class HitEffects;
class LevelController;
class ParticleSystem;
class Rigidbody;
class SceneObject;

class PlayerController : public Component {
 public:
  // Wired by the scene.
  const AudioSettings* audioSettings = nullptr;
  LevelController* levelController = nullptr;
  Vec3 currentBlockEndPoint{0.0f};
  Rigidbody* rb = nullptr;
  ParticleSystem* turboTrailParticleSystem = nullptr;
  ParticleSystem* rombParticleSystem = nullptr;
  ParticleSystem* finishParticleSystem = nullptr;
  ParticleSystem* turboBurstParticleSystem = nullptr;
  ParticleSystem* turboBurstParticleSystem1 = nullptr;
  ParticleSystem* turboBurstParticleSystem2 = nullptr;
  ParticleSystem* turboBurstParticleSystem3 = nullptr;
  Animator* playerAnimator = nullptr;
  SceneObject* projection = nullptr;
  CameraController* cameraController = nullptr;
  HitEffects* hitEffects = nullptr;  // drawn only: told of hits, passes and gems
  float scalingSpeed = 100.0f;

  // Run state.
  int catchedGems = 0;
  bool start = false;
  bool tramplin = false;
  bool vibrating = false;
  bool hittingObstacle = false;
  float standartSpeed = STANDARD_SPEED;
  float currentSpeed = 0.0f;
  float minScaleX = CHARACTER_MIN_SCALE, maxScaleX = CHARACTER_MAX_SCALE;
  float minScaleY = CHARACTER_MIN_SCALE, maxScaleY = CHARACTER_MAX_SCALE;
  float distanceBetweenBlocks = 0.0f;
  static constexpr float TURBO_DURATION = 10.0f;
  float turboTime = 0.0f;
  int needToRotateY = 0;
  int currentBlock = -1;
  float lastDistanceToPointSqr = std::numeric_limits<float>::infinity();

  // The start place of every level (its squeeze is CHARACTER_START_SCALE).
  static constexpr Vec3 START_POSITION{0.0f, 0.0f, 2.0f};
  // Length of a turn block's quarter circle (radius 5): the yaw turns by needToRotateY over it.
  static constexpr float TURN_ARC = 7.8539815f;
  // Physics layer of the cells a hit or a smash knocks loose.
  static constexpr int DEBRIS_LAYER = 9;

  void Init();
  // The rotation is not used; kept for the callers' symmetry with the bait.
  void NextBlock(const Quat& rotation);
  // The pose after one physics step, or the share distancePersentage of one, from the given pose.
  void Move(float distancePersentage, const Vec3& currentPos, const Quat& currentRot, Vec3& position, Quat& rotation);
  void Rescale(float delta);
  void InitProjection();
  void UpdateParitcle();
  void PlayParticle();
  void Revive();
  // Knocks every cell of a wall loose, flinging them sideways from its centre line and upwards.
  void ExplodeObstacle(SceneObject* parent);
  // Ends the bounce 0.2 s from now.
  Routine WaitForNull();

  // The heading a block end leaves a runner on: the nearest quarter, a remainder of exactly 10
  // degrees still rounding down (85 -> 90, 100 -> 90, 100.5 -> 180, 358 -> 360).
  static float SnapYaw(float yaw);

  // The path's last point has been passed.
  bool PathFinished() const;
  // A revive in the path's last block: the level finishes at the first step back in GAME.
  bool finishOnResume() const { return finishOnResume_; }

  void Awake() override;
  void OnDestroy() override;
  void FixedUpdate() override;
  void OnTriggerEnter(const Contact& contact) override;
  void OnCollisionEnter(const Contact& contact) override;

 private:
  // Objects a routine still has to reach after a wait; forgotten when the world destroys them, so a
  // routine never touches a deleted object.
  int Watch(SceneObject* object);
  SceneObject* Watched(int slot) const;
  void Unwatch(int slot);

  Routine HandleContact(int slot);
  Routine HideGemExtra(int slot);
  void OnGem(SceneObject* gem);
  void OnWall(SceneObject* wall);
  void OnCell(SceneObject* cell);
  void OnBait(SceneObject* bait);
  void OnTramplin();
  void ShortVibration();
  void LongVibration();
  void Vibrate(bool longOne);
  void PlaySound(const char* slot, float volume, float pitch);
  void StartFovJump(float offset1, float duration1, float offset2, float duration2);
  void FinishPath();
  static void Knock(SceneObject* cell);
  // Puts knocked cubes (the object itself, or its children) to rest once they have fallen away.
  void RetireDebris(SceneObject* knocked, bool cells);

  std::vector<SceneObject*> watched_;
  std::vector<int> freeWatch_;
  int destroyObserver_ = 0;
  bool finishOnResume_ = false;
  bool carrying_ = false;  // Move is carrying the rest of a step on from a point it reached
  // Where the last step within a block started and what it asked for, to tell a body that went
  // past its point from one that did not get on.
  Vec3 lastStepFrom_{0.0f};
  Vec3 lastStep_{0.0f};
  bool MovedOn(const Vec3& position) const;
};
