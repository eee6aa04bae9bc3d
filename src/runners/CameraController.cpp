#include "runners/CameraController.h"

#include <algorithm>
#include <cmath>

#include "game/GameController.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"

void CameraController::Awake() {
  // Level set-up may reach Init before this component's Start.
  mainCamera = object()->GetComponent<Camera>();
}

void CameraController::Start() {
  cameraPositionOffsetStartTransition = cameraPositionOffsetGame - cameraPositionOffsetStart;
  cameraRotationOffsetStartTransition = cameraRotationOffsetGame - cameraRotationOffsetStart;
  if (!mainCamera) mainCamera = object()->GetComponent<Camera>();
}

void CameraController::Init() {
  cameraStartTransition = 0.0f;
  cameraOffset = 0.0f;
  finishRotation = 0.0f;
  if (!mainCamera) mainCamera = object()->GetComponent<Camera>();
  if (mainCamera) mainCamera->fieldOfView = START_FOV;
  shakeStrength_ = 0.0f;
  shakeTime_ = SHAKE_DURATION;
  if (mainCamera) mainCamera->viewShake = Vec3(0.0f);
}

void CameraController::LateUpdate() {
  Place(time().deltaTime);
  UpdateShake(time().deltaTime);
}

void CameraController::Shake(float strength) {
  const GameController* game = GameController::instance;
  if (game && game->reducedMotion) return;
  strength = std::min(strength, SHAKE_MAX);
  // A weaker hit during a stronger shake would cut it short.
  if (shakeTime_ < SHAKE_DURATION && ShakeOffsetScale(shakeTime_) * shakeStrength_ > strength) return;
  shakeStrength_ = strength;
  shakeTime_ = 0.0f;
}

Vec3 CameraController::ShakeOffset(float strength, float t) {
  if (!(t >= 0.0f) || t >= SHAKE_DURATION) return Vec3(0.0f);
  // Two frequencies that never line up, so it reads as a jolt rather than a sway; mostly sideways
  // and up, a little along the view.
  constexpr float TAU = 6.2831853f;
  const float k = ShakeOffsetScale(t) * strength;
  return k * Vec3(std::sin(TAU * 19.0f * t + 0.4f), 0.8f * std::sin(TAU * 27.0f * t + 1.9f),
                  0.2f * std::sin(TAU * 11.0f * t));
}

float CameraController::ShakeOffsetScale(float t) {
  const float left = std::clamp(1.0f - t / SHAKE_DURATION, 0.0f, 1.0f);
  return left * left;
}

void CameraController::UpdateShake(float dt) {
  if (!mainCamera) return;
  const GameController* game = GameController::instance;
  if (game && game->reducedMotion) {
    // Turned on mid-shake (the page's preference changed): it stops at once.
    shakeTime_ = SHAKE_DURATION;
  } else if (shakeTime_ < SHAKE_DURATION) {
    shakeTime_ = std::min(shakeTime_ + std::max(dt, 0.0f), SHAKE_DURATION);
  }
  mainCamera->viewShake = ShakeOffset(shakeStrength_, shakeTime_);
}

void CameraController::Place(float dt) {
  GameController* game = GameController::instance;
  if (!game || !player) return;
  const Vec3 p = player->position();
  const Quat r = player->rotation();
  SceneObject* cam = object();
  // Placed from the character's simulated pose, drawn from its drawn one.
  if (mainCamera) mainCamera->placedRelativeTo = player;
  switch (game->gameStage) {
    case GameStage::START:
      cam->SetPosition(p + cameraPositionOffsetStart);
      cam->SetRotation(r * EulerToQuat(cameraRotationOffsetStart));
      break;
    case GameStage::GAME:
      if (cameraStartTransition < 1.0f) {
        // The glide: linear in time; its last frame may pass 1 by up to one frame.
        cameraStartTransition += dt;
        cam->SetPosition(p + cameraPositionOffsetStart + cameraStartTransition * cameraPositionOffsetStartTransition);
        cam->SetRotation(r * EulerToQuat(cameraRotationOffsetStart +
                                         cameraStartTransition * cameraRotationOffsetStartTransition));
      } else {
        // Pulls back fast as the turbo rises (5 units/s) and comes in slowly after it drops (1 unit/s).
        float target = 0.5f * float(game->turboLevel);
        float diff = cameraOffset - target;
        if (diff > 0.0f) {
          cameraOffset -= dt;
          if (cameraOffset < target) cameraOffset = target;
        } else if (diff < 0.0f) {
          cameraOffset += 5.0f * dt;
          if (cameraOffset > target) cameraOffset = target;
        }
        cam->SetPosition(p + r * (cameraPositionOffsetGame + Vec3(0.0f, 0.0f, -cameraOffset)));
        cam->SetRotation(r * EulerToQuat(cameraRotationOffsetGame));
      }
      break;
    case GameStage::FINISH: {
      if (cameraOffset > 0.1f) {
        cameraOffset -= dt;
        if (cameraOffset < 0.0f) cameraOffset = 0.0f;
      }
      Quat orbit = EulerToQuat(Vec3(0.0f, -finishRotation, 0.0f)) * r;
      cam->SetPosition(p + orbit * (cameraPositionOffsetGame + Vec3(0.0f, 0.0f, -cameraOffset)));
      cam->SetRotation(r * EulerToQuat(cameraRotationOffsetGame + Vec3(0.0f, -finishRotation, 0.0f)));
      finishRotation += FINISH_ORBIT_SPEED * dt;
      break;
    }
    case GameStage::PAUSE:
    case GameStage::GAME_OVER:
      break;
  }
}

Routine CameraController::FovJump(float offset1, float duration1, float offset2, float duration2) {
  // Jumps queue: each starts from the view the previous one left.
  while (changing) co_await NextPhysicsStep{};
  changing = true;
  bool isFov = true;
  float t = 0.0f;
  float oldFov = mainCamera ? mainCamera->fieldOfView : START_FOV;
  for (;;) {
    if (!isFov) {
      changing = false;
      co_return;
    }
    float dt = time().fixedDeltaTime;
    t += dt;
    if (mainCamera) {
      if (t < duration1) {
        mainCamera->fieldOfView += offset1 * dt / duration1;
      } else if (t < duration1 + duration2) {
        mainCamera->fieldOfView += offset2 * dt / duration2;
      } else {
        // Exactly the sum, so rounding in the legs never accumulates over many jumps.
        mainCamera->fieldOfView = oldFov + offset1 + offset2;
        isFov = false;
      }
    } else if (t >= duration1 + duration2) {
      isFov = false;
    }
    co_await NextPhysicsStep{};
  }
}
