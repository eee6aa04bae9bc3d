/*
 * Moves the bait along the level's path graph, one block per graph point, and dodges walls on the
 * way. Init puts it at the origin, StartGame selects block 0, and once isMoving is set FixedUpdate
 * asks Move for a new pose and applies it to the root. Move calls NextBlock when an end point is
 * reached and recurses to spend the rest of the step. The dodge runs beside this as a routine that
 * shifts just the holder. Init has to come before StartGame, because it clears the end points of
 * the previous run.
 */
#include "runners/BaitController.h"

#include <cmath>
#include <string>

#include <glm/gtx/norm.hpp>

#include "game/GameController.h"
#include "level/LevelController.h"
#include "level/LevelDatabase.h"
#include "level/Obstacle.h"
#include "level/SharedNames.h"
#include "platform/core/Log.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/render/Animator.h"
#include "platform/render/ParticleSystem.h"
#include "platform/services/Easing.h"
#include "runners/PlayerController.h"

namespace {

Quat YawRotation(float yaw) { return EulerToQuat(Vec3(0.0f, yaw, 0.0f)); }
float Yaw(const Quat& q) { return QuatToEuler(q).y; }

float HorizontalDistance(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

std::string Text(const Vec3& v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

}  // namespace

// Cells are 0.2 units apart, with column 7 on the centre line and row 14 at height 0: column 9,
// row 10 gives (0.4, 0.8, 0).
Vec3 BaitController::BaitPointOffset(int column, int row) {
  return Vec3(0.2f * float(column) - 1.4f, 2.8f - 0.2f * float(row), 0.0f);
}

SceneObject* BaitController::Holder() const { return object()->GetChild(0); }

SceneObject* BaitController::AnimObject() const {
  SceneObject* holder = Holder();
  return holder ? holder->GetChild(0) : nullptr;
}

// StartGame computes the hash itself while it is still 0, so it may run before Start.
void BaitController::Start() { gameStartAnimation = Animator::StringToHash(Names::GAME_START); }

void BaitController::Init() {
  object()->SetPosition(Vec3(0.0f));
  object()->SetRotation(QuatIdentity());
  if (SceneObject* holder = Holder()) holder->SetPosition(Vec3(0.0f));
  if (SceneObject* anim = AnimObject()) {
    anim->SetPosition(Vec3(0.0f));
    anim->SetLocalScale(Vec3(1.0f));
  }
  needToRotateY = 0;
  // NextBlock increments before it reads, so -1 makes block 0 the first one.
  currentBlock = -1;
  speed = RUN_SPEED;
  // The run starts at the origin; NextBlock copies this into lastBlockEndPoint as the start of
  // block 0.
  currentBlockEndPoint = Vec3(0.0f);
  lastBlockEndPoint = Vec3(0.0f);
  isMoving = false;
  lastDistanceToPointSqr = std::numeric_limits<float>::infinity();
  if (GameController::instance) GameController::instance->catchedBait = false;
}

void BaitController::StartGame() {
  lastDistanceToPointSqr = std::numeric_limits<float>::infinity();
  gameStartAnimationValue = true;
  GameController* game = GameController::instance;
  const Level* level = game && levelDatabase ? levelDatabase->GetLevel(game->currentLevel) : nullptr;
  if (!level || level->type != LevelType::JELLY_RUSH) return;
  // The run itself begins when the animation reaches "Bait Start Jump" (BaitBehaviour).
  if (gameStartAnimation == 0) gameStartAnimation = Animator::StringToHash(Names::GAME_START);
  if (amimator) amimator->SetBool(gameStartAnimation, true);
  currentBlock = -1;
  NextBlock(object()->rotation());
}

void BaitController::PlayParticles() {
  speed = CAUGHT_SPEED;
  if (confetti) confetti->Play();
  if (trails) trails->Play();
}

// Blocks and graph points share one index: block k ends at graph[k], so the graph needs a point
// for each block. Past the last block this clears isMoving, which Move checks after the call
// before it goes on.
void BaitController::NextBlock(const Quat&) {
  if (!levelController) return;
  currentBlock += 1;
  if (!levelController->HasBlock(currentBlock)) {
    isMoving = false;
    if (amimator) amimator->SetTrigger(Names::FINISH_TRIGGER);
    if (GameController::instance) GameController::instance->baitFinished = true;
    return;
  }
  const std::vector<Vec3>& graph = levelController->graph;
  // Block 0 has no graph point before it, so the distance between the first two points stands in
  // for its length. The value is used for the progress figure alone.
  if (currentBlock == 0)
    distanceBetweenBlocks = graph.size() > 1 ? glm::length(graph[0] - graph[1]) : 0.0f;
  else
    distanceBetweenBlocks = glm::length(graph[size_t(currentBlock)] - graph[size_t(currentBlock - 1)]);
  // Distances to the old point mean nothing for the new one; infinity keeps the first step from
  // looking like an overshoot.
  lastDistanceToPointSqr = std::numeric_limits<float>::infinity();
  lastBlockEndPoint = currentBlockEndPoint;
  currentBlockEndPoint = graph[size_t(currentBlock)];
  switch (levelController->GetBlockType(currentBlock)) {
    case BlockType::TURN_RIGHT: needToRotateY = 90; break;
    case BlockType::TURN_LEFT: needToRotateY = -90; break;
    default: needToRotateY = 0; break;
  }
}

void BaitController::FixedUpdate() {
  if (!isMoving) return;
  // The animator's start flag is dropped on the first moving step, once per StartGame.
  if (gameStartAnimationValue) {
    gameStartAnimationValue = false;
    if (amimator) amimator->SetBool(gameStartAnimation, false);
  }
  Vec3 position;
  Quat rotation;
  Move(1.0f, object()->position(), object()->rotation(), position, rotation);
  object()->SetPosition(position);
  object()->SetRotation(rotation);
}

// Returns the new pose through position and rotation and leaves the root alone, but it also
// reports progress, may start a dodge and may advance the block. Without a game, a level or a
// graph the pose comes back unchanged.
void BaitController::Move(float distancePersentage, const Vec3& currentPos, const Quat& currentRot, Vec3& position,
                          Quat& rotation) {
  position = currentPos;
  rotation = currentRot;
  GameController* game = GameController::instance;
  if (!game || !levelController || levelController->graph.empty()) return;
  const float y0 = currentPos.y;
  const float dt = time().fixedDeltaTime;

  const float d2 = glm::distance2(position, currentBlockEndPoint);
  const float d = std::sqrt(d2);
  const float c = 1.0f / float(levelController->graph.size());
  const float along = distanceBetweenBlocks > 0.0f ? d / distanceBetweenBlocks : 0.0f;
  // Each block is worth an equal share c whatever its length. With ten points, halfway through
  // block 3, this is 0.1 + 0.3 - 0.05 = 0.35.
  game->UpdateBaitPosition(c + c * float(currentBlock) - c * along);

  if (!evading) {
    SceneObject* wall = levelController->GetObstacleObject(currentBlock, 0);
    if (wall && glm::distance(wall->position(), position) < DODGE_DISTANCE) {
      // Set here and cleared by the routine when it ends, so a second dodge cannot start over a
      // running one.
      evading = true;
      Vec3 point(0.0f);
      if (const Obstacle* o = levelController->GetObstacle(currentBlock)) point = BaitPointOffset(o->baitPoint.x, o->baitPoint.y);
      StartRoutine(EvadeObstacle(point, levelController->GetObstaclesCount(currentBlock)));
    }
  }

  // The bait is farther from the end point than a step ago, so it has passed the point without
  // landing on it. It goes on to the next block, taking a full step from the point it missed.
  if (d2 > lastDistanceToPointSqr) {
    log().Info("position = " + Text(position));
    log().Info("currentBlockEndPoint = " + Text(currentBlockEndPoint));
    log().Info("currentBlock = " + std::to_string(currentBlock));
    log().Info("lastDistanceToPointSqr = " + std::to_string(lastDistanceToPointSqr));
    log().Info("distanceToPointSqr = " + std::to_string(d2));
    NextBlock(rotation);
    if (!isMoving) return;
    Vec3 p = lastBlockEndPoint;
    Quat q = rotation;
    Move(1.0f, p, q, position, rotation);
    return;
  }

  const Vec3 step(0.0f, 0.0f, dt * float(speed) * distancePersentage);
  const float s2 = glm::length2(step);
  const float s = std::sqrt(s2);

  // The end point is out of reach this step: turn by the ground covered, then advance along the
  // new heading.
  if (s2 < d2) {
    if (needToRotateY != 0)
      rotation = YawRotation(Yaw(rotation) + float(needToRotateY) / PlayerController::TURN_ARC * s * distancePersentage);
    position += rotation * step;
    const BlockType type = levelController->GetBlockType(currentBlock);
    if ((type == BlockType::ASCENDING_RAILS || type == BlockType::DESCENDING_RAILS) && y0 != currentBlockEndPoint.y) {
      // Sloped rails rise or fall by one unit over the block, linearly with the ground covered.
      float span = HorizontalDistance(lastBlockEndPoint, currentBlockEndPoint);
      float ratio = span > 0.0f ? HorizontalDistance(lastBlockEndPoint, position) / span : 1.0f;
      // ratio serves directly as a height, which works because the rise is exactly one unit:
      // halfway from 2 up to 3 gives 2.5.
      position.y = currentBlockEndPoint.y > lastBlockEndPoint.y ? lastBlockEndPoint.y + ratio : lastBlockEndPoint.y - ratio;
    }
    lastDistanceToPointSqr = d2;
    return;
  }

  // Once the player has finished, the bait stops short of its next point.
  if (game->gameStage == GameStage::FINISH) return;
  float yaw = Yaw(rotation);
  if (needToRotateY != 0) yaw += float(needToRotateY) / PlayerController::TURN_ARC * d * distancePersentage;
  // Landing exactly on the graph point keeps drift within one block from reaching the next.
  position = currentBlockEndPoint;
  rotation = YawRotation(PlayerController::SnapYaw(yaw));
  NextBlock(rotation);
  if (!isMoving || s <= 0.0f) return;
  // Copies, because Move takes its inputs by reference and would otherwise read the same variables
  // it writes.
  Vec3 p = position;
  Quat q = rotation;
  // For a full step of 0.24 with 0.06 left to the point, 0.75 of a step is spent in the next
  // block.
  Move(1.0f - d / s, p, q, position, rotation);
}

// The point is taken by value since the routine lives on after the call that started it.
Routine BaitController::EvadeObstacle(Vec3 point, int obstaclesCount) {
  SceneObject* holder = Holder();
  const Ease ease = Ease::SINE_IN_OUT;
  float t = 0.0f;
  // One wall gives 0.5 s, easing out and straight back; two give 0.75 s with a 0.25 s hold
  // between.
  const float overAllTime = float(3 * obstaclesCount + 3) / 12.0f;
  for (;;) {
    // Ends on exactly zero, so no remainder of the easing stays in the holder's offset.
    if (t >= overAllTime) {
      if (holder) holder->SetLocalPosition(Vec3(0.0f));
      evading = false;
      co_return;
    }
    t += time().fixedDeltaTime;
    float e = 1.0f;
    if (t < EASE_TIME)
      e = Easing::Evaluate(ease, 4.0f * t);
    else if (t >= overAllTime - EASE_TIME)
      e = Easing::Evaluate(ease, 4.0f * (overAllTime - t));
    if (holder) holder->SetLocalPosition(Vec3(e * point.x, e * point.y, 0.0f));
    co_await NextPhysicsStep{};
  }
}
