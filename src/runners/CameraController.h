#pragma once
// The follow camera: a fixed side view of the character on the start screen, a one-second glide
// into the chase view when the run starts, a chase view that pulls back as the turbo rises, and a
// slow orbit around the character after the finish. Field-of-view jumps (FovJump) widen or narrow
// the view in two timed legs; they queue behind each other and always end on the exact sum.
// A shake (a wall hit) moves only the picture, through the camera's viewShake: the placement above
// never sees it, so nothing the game does depends on it.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"

class Camera;
class SceneObject;

class CameraController : public Component {
 public:
  static constexpr float START_FOV = 60.0f;
  // Orbit speed after the finish, degrees per second.
  static constexpr float FINISH_ORBIT_SPEED = 10.0f;

  // Wired by the scene; the offsets may be overridden there.
  SceneObject* player = nullptr;
  Vec3 cameraPositionOffsetStart{7.0f, 2.0f, -7.0f};   // world axes
  Vec3 cameraPositionOffsetGame{2.0f, 2.5f, -9.0f};    // the character's axes
  Vec3 cameraRotationOffsetStart{15.0f, -50.0f, 0.0f};  // Euler degrees after the character's rotation
  Vec3 cameraRotationOffsetGame{3.0f, -10.0f, 0.0f};

  Vec3 cameraPositionOffsetStartTransition{0.0f};
  Vec3 cameraRotationOffsetStartTransition{0.0f};
  Camera* mainCamera = nullptr;
  float cameraStartTransition = 0.0f;
  float cameraOffset = 0.0f;
  float finishRotation = 0.0f;
  bool changing = false;

  // How long a shake lasts, and the most it moves the picture (world units).
  static constexpr float SHAKE_DURATION = 0.32f;
  static constexpr float SHAKE_MAX = 0.35f;

  void Awake() override;
  void Start() override;
  void Init();
  void LateUpdate() override;

  // Places the camera for the current stage after a frame of dt seconds.
  void Place(float dt);

  // The jump as a routine for the caller to run: waits for a running jump to end, then moves the
  // field of view by offset1 over duration1 seconds and by offset2 over duration2, and ends on
  // the view it started from plus both offsets exactly.
  Routine FovJump(float offset1, float duration1, float offset2, float duration2);

  // Starts a shake of that strength (world units at its start), unless a stronger one is still
  // running; nothing when the player asked for reduced motion.
  void Shake(float strength);
  // The picture's offset after t seconds of a shake of that strength: a quick wobble that dies
  // away to exactly nothing at SHAKE_DURATION.
  static Vec3 ShakeOffset(float strength, float t);
  float shakeTime() const { return shakeTime_; }

 private:
  void UpdateShake(float dt);
  // How much of its strength a shake has left after t seconds: falls off quadratically to 0.
  static float ShakeOffsetScale(float t);
  float shakeStrength_ = 0.0f;
  float shakeTime_ = SHAKE_DURATION;
};
