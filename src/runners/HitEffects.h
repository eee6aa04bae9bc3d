#pragma once
// What a run's moments look like beyond the physics: a bounce off a wall shakes the picture and
// flashes the struck cubes white, a wall passed pops with a ring of light in its opening, a smash
// shakes harder, a gem flies to the counter, a caught bait and the start of full turbo burst.
//
// Drawn only. Every effect is made at start-up and reused (two shared particle systems, a fixed
// table of flashing cubes), takes its numbers from a hash of its own, never from the world's
// generator, and changes nothing the simulation or the sound reads. Under reduced motion there is
// no shake and no flash, and the bursts are a few slow, fading motes.
//
// When nothing is drawn (Services::nothingDrawn) only the shake's clock goes on: no flash, no
// burst, no gem pop is made, and the frame pass sleeps.
#include <array>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"

class BaitController;
class CameraController;
class GemPop;
class MeshRenderer;
class ParticleSystem;
class PlayerController;
class SceneObject;
class World;

class HitEffects : public Component {
 public:
  // How long a struck cube shows white.
  static constexpr float FLASH_SECONDS = 0.09f;
  // Shake strengths (world units) of a bounce and of a smash.
  static constexpr float HIT_SHAKE = 0.16f;
  static constexpr float SMASH_SHAKE = 0.3f;
  // Cubes that can show white at once: a bounce strikes a few, a smash a whole wall.
  static constexpr size_t MAX_FLASHING = 512;

  // Wired by the scene (see Build).
  PlayerController* player = nullptr;
  CameraController* cameraController = nullptr;
  BaitController* bait = nullptr;
  GemPop* gemPop = nullptr;
  ParticleSystem* sparks = nullptr;  // falling chips and motes
  ParticleSystem* glow = nullptr;    // rings and puffs of light, weightless

  // Makes the effects' object and its two particle systems, seeded from constants.
  static HitEffects* Build(World& world, PlayerController* player, CameraController* camera, BaitController* bait);

  // A wall's cell struck and knocked loose; bounce: the first of a bounce, which shakes.
  void WallHit(SceneObject* cell, bool bounce);
  // A wall smashed at full turbo, before its cells are flung.
  void WallSmashed(SceneObject* wall);
  // A wall passed through its opening.
  void WallPassed(SceneObject* wall);
  // A gem caught, while it is still where it was.
  void GemCaught(SceneObject* gem);
  void BaitCaught();
  void TurboStarted();

  // Whether the player asked for reduced motion (held by the game controller).
  static bool ReducedMotion();
  int flashingCount() const;

  void Awake() override;
  void OnDestroy() override;
  void LateUpdate() override;
  uint8_t FrameCallbacks() const override { return LATE_UPDATE; }

 private:
  struct Flash {
    // The cube's object is what the world says is gone (its renderers are deleted before it says so).
    const SceneObject* cell = nullptr;
    MeshRenderer* renderer = nullptr;
    MaterialPtr original;
    float left = 0.0f;
  };
  void FlashCell(SceneObject* cell);
  void EndFlash(Flash& f);
  // A burst of count particles from a ball of that radius at a point, speeds and sizes given.
  void Sparks(const Vec3& at, int count, const Color& colour, float speed, float size, float lifetime);
  // A ring of count motes flying out in the plane facing `facing` from around a point.
  void Ring(const Vec3& at, const Quat& facing, int count, const Color& colour, float radius, float speed,
            float size, float lifetime);
  // A soft glow of light that swells and fades where it is.
  void Puff(const Vec3& at, const Color& colour, float size);
  // The character's middle, as drawn.
  Vec3 PlayerMiddle() const;

  std::array<Flash, MAX_FLASHING> flashes_{};
  MaterialPtr flashMaterial_;
  int destroyObserver_ = 0;
  bool wasFullTurbo_ = false;
  bool wasCaught_ = false;
};
