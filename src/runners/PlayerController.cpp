#include "runners/PlayerController.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtx/norm.hpp>

#include "game/GameController.h"
#include "level/ContactTags.h"
#include "level/LevelController.h"
#include "level/SharedNames.h"
#include "platform/audio/AudioService.h"
#include "platform/audio/AudioSettings.h"
#include "platform/core/Random.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Services.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Animator.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/services/VibrationService.h"
#include "runners/CameraController.h"
#include "runners/HitEffects.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

Quat YawRotation(float yaw) { return EulerToQuat(Vec3(0.0f, yaw, 0.0f)); }
float Yaw(const Quat& q) { return QuatToEuler(q).y; }

const AudioSettings& DefaultAudio() {
  static const AudioSettings settings;
  return settings;
}

}  // namespace

float PlayerController::SnapYaw(float yaw) {
  // Headings are taken in [0, 360), so a left turn's -89.7 snaps to 270 rather than to 0.
  yaw = WrapDegrees(yaw);
  float r = std::fmod(yaw, 90.0f);
  return yaw - r + (r > 10.0f ? 90.0f : 0.0f);
}

// ---- life ----------------------------------------------------------------------------------

void PlayerController::Awake() {
  destroyObserver_ = world().AddDestroyObserver([this](SceneObject* gone) {
    for (SceneObject*& o : watched_)
      if (o == gone) o = nullptr;
  });
}

void PlayerController::OnDestroy() {
  if (destroyObserver_) world().RemoveDestroyObserver(destroyObserver_);
  destroyObserver_ = 0;
}

int PlayerController::Watch(SceneObject* object) {
  if (watched_.capacity() == 0) {
    // Room for every knock of a smash and the bounces around it, made once.
    watched_.reserve(64);
    freeWatch_.reserve(64);
  }
  if (!freeWatch_.empty()) {
    int slot = freeWatch_.back();
    freeWatch_.pop_back();
    watched_[size_t(slot)] = object;
    return slot;
  }
  watched_.push_back(object);
  return int(watched_.size()) - 1;
}

SceneObject* PlayerController::Watched(int slot) const {
  return slot >= 0 && slot < int(watched_.size()) ? watched_[size_t(slot)] : nullptr;
}

void PlayerController::Unwatch(int slot) {
  if (slot < 0 || slot >= int(watched_.size())) return;
  watched_[size_t(slot)] = nullptr;
  freeWatch_.push_back(slot);
}

void PlayerController::Init() {
  rb = object()->GetComponent<Rigidbody>();
  object()->SetPosition(START_POSITION);
  object()->SetLocalScale(CHARACTER_START_SCALE);
  object()->SetRotation(QuatIdentity());
  // A level starts at rest: a fall in the last run must not carry into this one.
  if (rb) {
    rb->SetVelocity(Vec3(0.0f));
    rb->SetAngularVelocity(Vec3(0.0f));
  }
  tramplin = false;
  finishOnResume_ = false;
  currentBlock = -1;
  NextBlock(object()->rotation());
  turboTime = 0.0f;
  currentSpeed = 0.0f;
  hittingObstacle = false;
  catchedGems = 0;
  InitProjection();
  if (turboTrailParticleSystem) turboTrailParticleSystem->emission.rateOverTime = 0.0f;
  start = true;
}

bool PlayerController::PathFinished() const {
  return levelController && currentBlock >= int(levelController->graph.size());
}

void PlayerController::FinishPath() {
  if (GameController* game = GameController::instance) game->Finish();
  UpdateParitcle();
  if (finishParticleSystem) finishParticleSystem->Play();
}

void PlayerController::NextBlock(const Quat&) {
  if (!levelController) return;
  const std::vector<Vec3>& graph = levelController->graph;
  const int points = int(graph.size());
  if (points == 0 || currentBlock >= points) return;
  ++currentBlock;
  levelController->DrawBlocksNear(currentBlock);
  if (currentBlock == points) {
    FinishPath();
    return;
  }
  if (currentBlock == 0)
    distanceBetweenBlocks = points > 1 ? glm::length(graph[0] - graph[1]) : 0.0f;
  else
    distanceBetweenBlocks = glm::length(graph[size_t(currentBlock)] - graph[size_t(currentBlock - 1)]);
  if (projection) projection->SetActive(levelController->IsOnlyStraitBetween(currentBlock));
  lastDistanceToPointSqr = INF;
  currentBlockEndPoint = graph[size_t(currentBlock)];
  switch (levelController->GetBlockType(currentBlock)) {
    case BlockType::TURN_RIGHT:
      PlaySound("turn1", 1.0f, 1.0f);
      PlaySound("turn2", 1.0f, 1.0f);
      needToRotateY = 90;
      break;
    case BlockType::TURN_LEFT:
      PlaySound("turn1", 1.0f, 1.0f);
      PlaySound("turn2", 1.0f, 1.0f);
      needToRotateY = -90;
      break;
    default:
      needToRotateY = 0;
      break;
  }
}

// ---- movement ------------------------------------------------------------------------------

void PlayerController::FixedUpdate() {
  GameController* game = GameController::instance;
  if (game && game->gameStage == GameStage::GAME && rb && levelController) {
    if (finishOnResume_) {
      // Revived in the path's last block: there is no further end point to resume towards.
      finishOnResume_ = false;
      currentBlock = int(levelController->graph.size());
      FinishPath();
    } else {
      if (start) {
        if (playerAnimator) playerAnimator->SetTrigger(Names::START_TRIGGER);
        start = false;
      }
      if (game->turboLevel == FULL_TURBO) {
        turboTime -= time().fixedDeltaTime;
        if (turboTime < 0.0f) {
          turboTime = 0.0f;
          game->turboLevel = 0;
          game->ChangeTurbo();
          StartFovJump(-5.0f, 1.0f, 0.0f, 0.0f);
          UpdateParitcle();
        }
      }
      Vec3 position;
      Quat rotation;
      Move(1.0f, rb->position(), rb->rotation(), position, rotation);
      rb->MovePosition(position);
      rb->SetRotation(rotation);
      if (projection && projection->activeSelf())
        projection->SetLocalScale(
            Vec3(1.0f, 1.0f, glm::distance(rb->position(), levelController->nextObstaclePosition)));
    }
  }
  vibrating = false;
}

void PlayerController::Move(float distancePersentage, const Vec3& currentPos, const Quat& currentRot, Vec3& position,
                            Quat& rotation) {
  position = currentPos;
  rotation = currentRot;
  GameController* game = GameController::instance;
  if (!game || !levelController || PathFinished()) return;
  const float dt = time().fixedDeltaTime;
  // The point counts as passed: head for the next one from here, unless the path has ended.
  auto passPoint = [&] {
    NextBlock(rotation);
    if (PathFinished()) return;
    const Vec3 p = position;
    const Quat q = rotation;
    Move(1.0f, p, q, position, rotation);
  };

  if (tramplin) {
    // The jump carries the character over the rest of the block.
    tramplin = false;
    passPoint();
    return;
  }

  const float d2 = glm::distance2(position, currentBlockEndPoint);
  const float d = std::sqrt(d2);
  const float c = 1.0f / float(levelController->graph.size());
  const float along = distanceBetweenBlocks > 0.0f ? d / distanceBetweenBlocks : 0.0f;
  game->UpdatePlayerPosition(c + c * float(currentBlock) - c * along);

  if (d2 >= lastDistanceToPointSqr && !hittingObstacle) {
    if (MovedOn(position)) {
      // Moving away from the point without having reached it: it was passed beside or above.
      log().Info(std::string("NextBlock ") + (hittingObstacle ? "True" : "False"));
      passPoint();
      return;
    }
    // Held back: a body that did not get on has no speed to carry.
    currentSpeed = 0.0f;
  }

  float target = TargetSpeed(game->turboLevel, standartSpeed);
  if (currentSpeed != target) {
    // A lower target applies at once; a higher one is approached, faster the nearer it is.
    currentSpeed += (currentSpeed / target + 0.1f) * 50.0f * dt;
    if (currentSpeed >= target) currentSpeed = target;
  }

  const Vec3 step(0.0f, 0.0f, dt * currentSpeed * distancePersentage);
  const float s2 = glm::length2(step);
  const float s = std::sqrt(s2);

  if (s2 < d2) {
    if (needToRotateY != 0)
      rotation = YawRotation(Yaw(rotation) + float(needToRotateY) / TURN_ARC * s * distancePersentage);
    const Vec3 from = position;
    position += rotation * step;
    // The rest of a step carried on from a point measures from the point, not from where the body
    // is: the next step would compare the body's true distance with it and could take the next
    // point as passed at once (straight on past a turn when the step ended exactly on the point).
    if (!carrying_) {
      lastDistanceToPointSqr = d2;
      lastStepFrom_ = from;
      lastStep_ = position - from;
    }
    return;
  }

  if (game->gameStage == GameStage::FINISH) return;
  float yaw = Yaw(rotation);
  if (needToRotateY != 0) yaw += float(needToRotateY) / TURN_ARC * d * distancePersentage;
  position = Vec3(currentBlockEndPoint.x, position.y, currentBlockEndPoint.z);
  rotation = YawRotation(SnapYaw(yaw));
  NextBlock(rotation);
  if (PathFinished() || s <= 0.0f) return;
  Vec3 p = position;
  Quat q = rotation;
  const bool wasCarrying = carrying_;
  carrying_ = true;
  Move(1.0f - d / s, p, q, position, rotation);
  carrying_ = wasCarrying;
}

bool PlayerController::MovedOn(const Vec3& position) const {
  // A body held back (jammed between rail bars, or still thrown back after a bounce) gets no
  // nearer to the point either, but it has not gone past it: only one that covered at least half
  // of the last step forward has.
  const float length2 = glm::length2(lastStep_);
  if (length2 <= 0.0f) return false;
  return glm::dot(position - lastStepFrom_, lastStep_) >= 0.5f * length2;
}

void PlayerController::Rescale(float delta) {
  GameController* game = GameController::instance;
  if (!game || game->gameStage != GameStage::GAME) return;
  float k = delta / scalingSpeed;
  const Vec3& scale = object()->localScale();
  float height = std::clamp(scale.y + k, minScaleY, maxScaleY);
  float width = std::clamp(scale.x - k, minScaleX, maxScaleX);
  object()->SetLocalScale(Vec3(width, height, 1.0f));
  if (turboTrailParticleSystem) turboTrailParticleSystem->shape.scale = Vec3(width, height, 0.4f);
}

void PlayerController::InitProjection() {
  GameController* game = GameController::instance;
  if (!projection || !game) return;
  const Color& c = game->skin.color;
  auto paint = [&](const char* child, float alpha) {
    if (SceneObject* part = projection->Find(child))
      if (auto* renderer = part->GetComponent<MeshRenderer>())
        if (const MaterialPtr& m = renderer->material()) m->SetColor(Names::MAIN_COLOR, Color(c.r, c.g, c.b, alpha));
  };
  paint(Names::PROJECTION_BACK, 0.7f);
  paint(Names::PROJECTION_BODY, 0.3f);
}

void PlayerController::UpdateParitcle() {
  GameController* game = GameController::instance;
  if (turboTrailParticleSystem && game) turboTrailParticleSystem->emission.rateOverTime = float(game->turboLevel);
}

void PlayerController::PlayParticle() {
  if (rombParticleSystem) rombParticleSystem->Play();
}

// ---- contacts ------------------------------------------------------------------------------

void PlayerController::OnTriggerEnter(const Contact& contact) {
  if (!contact.otherObject) return;
  StartRoutine(HandleContact(Watch(contact.otherObject)));
}

void PlayerController::OnCollisionEnter(const Contact&) {
  if (hittingObstacle) StartRoutine(WaitForNull());
}

Routine PlayerController::WaitForNull() {
  co_await Seconds{0.2f};
  hittingObstacle = false;
}

Routine PlayerController::HandleContact(int slot) {
  // Acting a step later lets every contact of one step be reported before any is handled.
  co_await NextPhysicsStep{};
  SceneObject* other = Watched(slot);
  Unwatch(slot);
  if (!other) co_return;
  const std::string& tag = other->tag;
  if (tag == Tags::GAME_OVER) {
    // A fall can pass through more than one volume; the run ends at the first.
    GameController* game = GameController::instance;
    if (game && game->gameStage != GameStage::GAME_OVER) {
      log().Info("GameOver");
      game->GameOver();
    }
  } else if (tag == Tags::RAIL_PART) {
    ShortVibration();
    if (levelController) levelController->GrowRailPart(other);
  } else if (tag == Tags::OBSTACLE) {
    OnWall(other);
  } else if (tag == Tags::OBSTACLE_PART) {
    OnCell(other);
  } else if (tag == Tags::BAIT) {
    OnBait(other);
  } else if (tag == Tags::TRAMPLIN) {
    OnTramplin();
  } else if (tag == Tags::GEM) {
    OnGem(other);
  }
}

void PlayerController::OnTramplin() {
  GameController* game = GameController::instance;
  tramplin = true;
  int turbo = game ? game->turboLevel : 0;
  if (rb) rb->AddForce(Vec3(0.0f, 125.0f - 10.0f * float(turbo), 0.0f), ForceMode::FORCE);
}

void PlayerController::OnWall(SceneObject* wall) {
  GameController* game = GameController::instance;
  // Bouncing off this wall's cells: it is not passed. A wall counts once, as the next wall ahead;
  // one behind the player has counted already.
  if (hittingObstacle || !game || !levelController || !levelController->IsNextObstacle(wall)) return;
  PlayParticle();
  LongVibration();
  const bool gemRush = game->GetCurrentLevelType() == LevelType::GEM_RUSH;
  if (game->turboLevel == FULL_TURBO && !gemRush) {
    PlaySound("explosion", 1.0f, 0.8f);
    for (ParticleSystem* burst : {turboBurstParticleSystem, turboBurstParticleSystem1, turboBurstParticleSystem2,
                                  turboBurstParticleSystem3})
      if (burst) burst->Play();
    if (hitEffects) hitEffects->WallSmashed(wall);
    ExplodeObstacle(wall);
    levelController->SwapObstacle(currentBlock);
  } else {
    PlaySound("obstacle", 0.8f, 0.7f + 0.05f * float(game->turboLevel));
    if (hitEffects) hitEffects->WallPassed(wall);
    if (levelController->IsObstacleLastInBlock(currentBlock)) {
      // A block's walls all passed: the turbo charges by one.
      StartFovJump(2.0f, 0.5f, -1.0f, 0.25f);
      if (!gemRush) {
        game->turboLevel += 1;
        if (game->turboLevel == FULL_TURBO) turboTime = TURBO_DURATION;
        UpdateParitcle();
        game->ChangeTurbo();
      } else if (game->turboLevel != FULL_TURBO - 1) {
        // A gem rush never reaches full turbo.
        game->turboLevel += 1;
      }
    }
    levelController->GrowObstacle(currentBlock);
  }
  if (projection) projection->SetActive(levelController->IsOnlyStraitBetween(currentBlock));
}

namespace {

// Knocked-loose cubes are put to rest as soon as the camera cannot see them (behind it or under
// the lower edge of its view, which it only leaves further behind as it runs on), once they have
// fallen this far below where they were knocked, or this long after the knock at the latest, so a
// level's debris does not stay in the simulation falling for ever.
constexpr float DEBRIS_RETIRE_DROP = 8.0f;
constexpr float DEBRIS_RETIRE_TIME = 3.0f;
constexpr float DEBRIS_RETIRE_CHECK = 0.25f;
// How far past the edge of the view a cube's centre must be: a cube's size, and some more.
constexpr float DEBRIS_OUT_OF_VIEW = 0.5f;

// What the follow camera sees, for telling when a cube is out of its view; none without a camera.
struct Sight {
  bool valid = false;
  Vec3 eye{0.0f}, forward{0.0f, 0.0f, 1.0f}, up{0.0f, 1.0f, 0.0f};
  float tanHalfFov = 0.0f;

  explicit Sight(const CameraController* follow) {
    const Camera* camera = follow ? follow->mainCamera : nullptr;
    if (!camera || !camera->object()) return;
    valid = true;
    eye = camera->object()->position();
    forward = camera->object()->forward();
    up = camera->object()->up();
    tanHalfFov = std::tan(glm::radians(0.5f * camera->fieldOfView));
  }

  bool Hides(const Vec3& p) const {
    if (!valid) return false;
    Vec3 d = p - eye;
    float ahead = glm::dot(d, forward);
    if (ahead < -DEBRIS_OUT_OF_VIEW) return true;
    return glm::dot(d, up) < -tanHalfFov * std::max(ahead, 0.0f) - DEBRIS_OUT_OF_VIEW;
  }
};

// A knocked cube out of view: frozen again, with no gravity, it drops out of the simulation's work.
// A cube the level has since put back into a wall is on another layer and is left alone.
// parentToWorld places the cell (its parent's world matrix, or identity for a cube of its own).
bool RetireIfFallen(SceneObject* cell, const Mat4& parentToWorld, float floorY, bool late, const Sight& sight) {
  if (cell->layer() != PlayerController::DEBRIS_LAYER) return false;
  auto* body = cell->GetComponent<Rigidbody>();
  if (!body || body->constraints() != RigidbodyConstraints::NONE) return false;
  if (!late) {
    Vec3 p(parentToWorld * Vec4(cell->localPosition(), 1.0f));
    if (p.y > floorY - DEBRIS_RETIRE_DROP && !sight.Hides(p)) return true;
  }
  body->SetVelocity(Vec3(0.0f));
  body->SetAngularVelocity(Vec3(0.0f));
  body->SetUseGravity(false);
  body->SetConstraints(RigidbodyConstraints::FREEZE_ALL);
  return false;
}

}  // namespace

void PlayerController::RetireDebris(SceneObject* knocked, bool cells) {
  // One routine per knock (a hit cube, or a smashed wall's cubes together), not per cube.
  auto retire = [](PlayerController* self, int slot, float floorY, bool children) -> Routine {
    for (float elapsed = 0.0f;;) {
      co_await Seconds{DEBRIS_RETIRE_CHECK};
      elapsed += DEBRIS_RETIRE_CHECK;
      SceneObject* o = self->Watched(slot);
      if (!o) break;
      bool late = elapsed >= DEBRIS_RETIRE_TIME;
      bool falling = false;
      const Sight sight(self->cameraController);
      if (children) {
        const Mat4 wall = o->localToWorld();  // once for all its cubes
        for (SceneObject* cell : o->children()) falling |= RetireIfFallen(cell, wall, floorY, late, sight);
      } else {
        falling = RetireIfFallen(o, o->parent() ? o->parent()->localToWorld() : Mat4(1.0f), floorY, late, sight);
      }
      if (!falling) break;
    }
    self->Unwatch(slot);
  };
  StartRoutine(retire(this, Watch(knocked), knocked->position().y, cells));
}

void PlayerController::Knock(SceneObject* cell) {
  // Loose, it fades out of the view's way on its own, no longer with the wall it flies from.
  for (const auto& c : cell->components())
    if (auto* r = SceneObject::As<MeshRenderer>(c.get())) r->fadeGroup = nullptr;
  if (auto* collider = cell->GetComponent<BoxCollider>()) collider->SetTrigger(false);
  if (auto* body = cell->GetComponent<Rigidbody>()) {
    body->SetConstraints(RigidbodyConstraints::NONE);
    body->SetUseGravity(true);
  }
}

namespace {

// A touched cell's throw (m/s, and rad/s for its spin), each part up to half as much again at
// random. It bursts out of the face it was struck on, where the camera sees it (thrown on, it
// would fly behind its own wall), up and out past the wall's side within half a second.
constexpr float CELL_THROW_SIDE = 2.2f;
constexpr float CELL_THROW_UP = 4.0f;
constexpr float CELL_THROW_BACK = 0.8f;
constexpr float CELL_THROW_SPIN = 16.0f;
// A cell this close to the character's middle line is thrown to either side at random.
constexpr float CELL_THROW_MIDDLE = 0.05f;

}  // namespace

void PlayerController::OnCell(SceneObject* cell) {
  GameController* game = GameController::instance;
  if (!game || game->turboLevel == FULL_TURBO) return;
  auto* body = cell->GetComponent<Rigidbody>();
  // Already knocked loose by an earlier touch.
  if (!body || body->constraints() == RigidbodyConstraints::NONE) return;
  Knock(cell);
  Random& rnd = random();
  const float r1 = rnd.Value(), r2 = rnd.Value(), r3 = rnd.Value();
  const float r4 = rnd.Value(), r5 = rnd.Value(), r6 = rnd.Value();
  const Quat facing = rb ? rb->rotation() : QuatIdentity();
  // Thrown up and out to its own side of the character's middle, tumbling: seen to fly off the
  // track in an arc rather than to drop through it (debris touches nothing).
  const float side = glm::dot(cell->position() - object()->position(), facing * Vec3(1.0f, 0.0f, 0.0f));
  const float out = std::abs(side) > CELL_THROW_MIDDLE ? std::copysign(1.0f, side) : (r1 < 0.5f ? -1.0f : 1.0f);
  body->AddForce(facing * Vec3(out * CELL_THROW_SIDE * (1.0f + 0.5f * r1), CELL_THROW_UP * (1.0f + 0.5f * r2),
                               -CELL_THROW_BACK * (1.0f + 0.5f * r3)),
                 ForceMode::VELOCITY_CHANGE);
  body->AddTorque(CELL_THROW_SPIN * Vec3(r4 - 0.5f, r5 - 0.5f, r6 - 0.5f), ForceMode::VELOCITY_CHANGE);
  cell->SetLayer(DEBRIS_LAYER);
  RetireDebris(cell, false);
  if (hitEffects) hitEffects->WallHit(cell, !hittingObstacle);
  // A bounce is under way: further cells only fall.
  if (hittingObstacle) return;
  currentSpeed = 0.0f;
  hittingObstacle = true;
  StartFovJump(-float(game->turboLevel), 0.5f, 0.0f, 0.0f);
  game->turboLevel = 0;
  UpdateParitcle();
  game->ChangeTurbo();
  if (rb) rb->AddForce(facing * Vec3(0.0f, 50.0f, -300.0f), ForceMode::FORCE);
}

void PlayerController::ExplodeObstacle(SceneObject* parent) {
  if (!parent) return;
  Random& rnd = random();
  for (SceneObject* cell : parent->children()) {
    auto* body = cell->GetComponent<Rigidbody>();
    if (!body) continue;  // only the cells fly
    Knock(cell);
    const Vec3 local = cell->localPosition();
    const float r1 = rnd.Value(), r2 = rnd.Value(), r3 = rnd.Value(), r4 = rnd.Value(), r5 = rnd.Value();
    // Apart from the centre line and upwards, never less than 200 or more than 400 up.
    Vec3 force((r1 + 1.0f) * 50.0f * local.x, std::clamp((r2 + 1.0f) * 400.0f * local.y, 200.0f, 400.0f), 0.0f);
    body->AddForce(force, ForceMode::FORCE);
    body->AddTorque(Vec3((r3 - 0.5f) * 5.0f, (r4 - 0.5f) * 5.0f, (r5 - 0.5f) * 5.0f), ForceMode::FORCE);
    cell->SetLayer(DEBRIS_LAYER);
  }
  RetireDebris(parent, true);
}

void PlayerController::OnBait(SceneObject* bait) {
  GameController* game = GameController::instance;
  if (!game || currentBlock == 0 || game->baitFinished || game->catchedBait) return;
  game->catchedBait = true;
  game->PlayBaitParticles();
  PlaySound("bait", 1.0f, 1.0f);
  SceneObject* holder = bait->GetChild(0);
  SceneObject* modelHolder = holder ? holder->GetChild(0) : nullptr;
  if (modelHolder && modelHolder->childCount() > 0) {
    SceneObject* model = modelHolder->GetChild(0);
    model->SetActive(false);
    world().Destroy(model);
  }
}

void PlayerController::OnGem(SceneObject* gem) {
  auto* renderer = gem->GetComponent<MeshRenderer>();
  // A gem already caught stays behind invisible; touching it again (after a bounce) is no catch.
  if (renderer && !renderer->enabled()) return;
  PlaySound("gem", 0.8f, 1.2f);
  ShortVibration();
  if (hitEffects) hitEffects->GemCaught(gem);
  if (renderer) renderer->SetEnabled(false);
  if (SceneObject* effect = gem->GetChild(0))
    if (auto* particles = effect->GetComponent<ParticleSystem>()) particles->Play();
  catchedGems += 1;
  if (GameController* game = GameController::instance) game->AddGems(1);
  StartRoutine(HideGemExtra(Watch(gem)));
}

Routine PlayerController::HideGemExtra(int slot) {
  co_await Seconds{2.0f};
  SceneObject* gem = Watched(slot);
  Unwatch(slot);
  if (gem)
    if (SceneObject* extra = gem->GetChild(1)) extra->SetActive(false);
}

void PlayerController::Revive() {
  if (!levelController || !rb) return;
  const Vec3 p = currentBlockEndPoint;
  // In the last block the advance would pass the path's end while the run resumes in GAME, and
  // the character would stand there for good: that revive finishes the level instead.
  const bool last = currentBlock >= int(levelController->graph.size()) - 1;
  if (!last) NextBlock(rb->rotation());
  rb->SetPosition(p + rb->rotation() * Vec3(0.0f, 0.0f, 1.0f));
  // Back at rest: the speed of the fall (and a bounce's push still waiting) would otherwise carry
  // the character past the point it heads for and off the track at the next turn.
  rb->SetVelocity(Vec3(0.0f));
  rb->SetAngularVelocity(Vec3(0.0f));
  rb->state().ClearPushes();
  currentSpeed = 0.0f;
  hittingObstacle = false;
  turboTime = 0.0f;
  UpdateParitcle();
  finishOnResume_ = last;
}

// ---- sounds, vibrations, camera --------------------------------------------------------------

void PlayerController::PlaySound(const char* slot, float volume, float pitch) {
  GameController* game = GameController::instance;
  if (game && game->isSound && services().audio) services().audio->Play(slot, volume, pitch);
}

void PlayerController::Vibrate(bool longOne) {
  GameController* game = GameController::instance;
  if (vibrating || !game || !game->isHaptic || !services().vibration) return;
  const AudioSettings& a = audioSettings ? *audioSettings : DefaultAudio();
  services().vibration->Vibrate(longOne ? a.longVibration : a.shortVibration);
  vibrating = true;
}

void PlayerController::ShortVibration() { Vibrate(false); }
void PlayerController::LongVibration() { Vibrate(true); }

void PlayerController::StartFovJump(float offset1, float duration1, float offset2, float duration2) {
  if (cameraController) StartRoutine(cameraController->FovJump(offset1, duration1, offset2, duration2));
}
