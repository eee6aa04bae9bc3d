#include "runners/HitEffects.h"

#include <algorithm>
#include <cmath>

#include "game/GameController.h"
#include "level/SharedNumbers.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "runners/BaitController.h"
#include "runners/CameraController.h"
#include "runners/PlayerController.h"
#include "screens/GemPop.h"

namespace {

constexpr float PI = 3.14159265358979f;
// The effects' own generators: fixed seeds, so they never draw from the game's.
constexpr uint64_t SPARKS_SEED = 0x5eed'0001'c0ffeeull;
constexpr uint64_t GLOW_SEED = 0x5eed'0002'c0ffeeull;

const Color WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const Color WARM_LIGHT(1.0f, 0.96f, 0.78f, 0.95f);
const Color TURBO_ORANGE(1.0f, 0.62f, 0.18f, 1.0f);
const Color TURBO_YELLOW(1.0f, 0.9f, 0.35f, 0.95f);

ParticleSystem* System(World& world, SceneObject* parent, const char* name, uint64_t seed, int maxParticles,
                       float gravity, float endSize) {
  SceneObject* o = world.CreateObject(name, parent);
  auto* ps = o->AddComponent<ParticleSystem>();
  ps->SetRandomSeed(seed);  // before it wakes: it then takes nothing from the world's generator
  ps->main.looping = false;
  ps->main.playOnAwake = false;
  ps->main.simulationSpace = ParticleSpace::WORLD;
  ps->main.maxParticles = maxParticles;
  ps->main.gravityModifier = gravity;
  ps->emission.enabled = false;
  ps->emission.rateOverTime = 0.0f;
  ps->shape.type = ParticleShape::SPHERE;
  ps->overLifetime.endColor = Color(1.0f, 1.0f, 1.0f, 0.0f);
  ps->overLifetime.endSize = endSize;
  return ps;
}

}  // namespace

HitEffects* HitEffects::Build(World& world, PlayerController* player, CameraController* camera,
                              BaitController* bait) {
  SceneObject* root = world.CreateObject("Hit Effects");
  auto* fx = root->AddComponent<HitEffects>();
  fx->player = player;
  fx->cameraController = camera;
  fx->bait = bait;
  fx->sparks = System(world, root, "Sparks", SPARKS_SEED, 320, 0.9f, 0.35f);
  fx->glow = System(world, root, "Glow", GLOW_SEED, 320, 0.0f, 1.6f);
  if (player) player->hitEffects = fx;
  return fx;
}

bool HitEffects::ReducedMotion() {
  const GameController* game = GameController::instance;
  return game && game->reducedMotion;
}

void HitEffects::Awake() {
  // With nothing drawn no cube ever shows white and no burst is made: the frame pass that ends
  // flashes and notices turbo and catches has nothing to do.
  if (services().nothingDrawn) PauseFrameCallbacks(true);
  flashMaterial_ = Material::Create("Hit Flash", "Unlit", Shading::UNLIT);
  flashMaterial_->SetColor(Material::MAIN_COLOR, Color(1.0f, 0.98f, 0.94f, 1.0f));
  // A cube taken away for good while it shows white is forgotten.
  destroyObserver_ = world().AddDestroyObserver([this](SceneObject* gone) {
    for (Flash& f : flashes_)
      if (f.cell == gone) f = Flash{};
  });
}

void HitEffects::OnDestroy() {
  if (destroyObserver_) world().RemoveDestroyObserver(destroyObserver_);
  destroyObserver_ = 0;
}

int HitEffects::flashingCount() const {
  int n = 0;
  for (const Flash& f : flashes_) n += f.renderer ? 1 : 0;
  return n;
}

Vec3 HitEffects::PlayerMiddle() const {
  if (!player) return Vec3(0.0f);
  const SceneObject* body = player->object();
  return Vec3(body->DrawnLocalToWorld() * Vec4(0.0f, 0.5f, 0.0f, 1.0f));
}

// ---- the moments ---------------------------------------------------------------------------

void HitEffects::WallHit(SceneObject* cell, bool bounce) {
  if (!cell) return;
  if (services().nothingDrawn) {
    // The shake is kept (its clock is the camera controller's); flashes and chips are not made.
    if (bounce && cameraController) cameraController->Shake(HIT_SHAKE);
    return;
  }
  FlashCell(cell);
  const Vec3 at = cell->position();
  Sparks(at, 5, WHITE, 3.5f, 0.2f, 0.4f);
  if (!bounce) return;
  if (cameraController) cameraController->Shake(HIT_SHAKE);
  // The blow: a quick ring from the character's face where it meets the wall, and a spray of chips.
  const Quat facing = player ? player->object()->rotation() : QuatIdentity();
  const Vec3 face = PlayerMiddle() + facing * Vec3(0.0f, 0.0f, 0.55f);
  Ring(face, facing, 22, WHITE, 0.45f, 6.0f, 0.3f, 0.22f);
  Sparks(face, 10, WARM_LIGHT, 4.5f, 0.3f, 0.4f);
}

void HitEffects::WallSmashed(SceneObject* wall) {
  if (!wall) return;
  if (cameraController) cameraController->Shake(SMASH_SHAKE);
  if (services().nothingDrawn) return;
  // Its cubes, which fly: not the other parts a wall may have.
  for (SceneObject* cell : wall->children())
    if (cell->activeSelf() && cell->GetComponent<Rigidbody>()) FlashCell(cell);
  const Vec3 at = PlayerMiddle();
  Sparks(at, 26, TURBO_YELLOW, 7.0f, 0.3f, 0.5f);
  Ring(at, wall->rotation(), 28, WHITE, 0.6f, 9.0f, 0.34f, 0.32f);
}

void HitEffects::WallPassed(SceneObject* wall) {
  if (!wall || services().nothingDrawn) return;
  // The character is in the opening as it passes: the ring opens around it, just on the near side
  // of the wall so the wall does not hide it, and a puff of light pops where it went through.
  const Quat facing = wall->rotation();
  const Vec3 at = PlayerMiddle() - facing * Vec3(0.0f, 0.0f, 0.45f);
  Puff(at, Color(1.0f, 1.0f, 0.95f, 0.55f), 1.1f);
  const Vec3 scale = player ? player->object()->localScale() : Vec3(1.0f);
  const float reach = 0.5f * std::max(scale.x, scale.y);
  Ring(at, facing, 22, WARM_LIGHT, reach, 5.5f, 0.26f, 0.3f);
  Sparks(at, 12, WHITE, 3.5f, 0.18f, 0.35f);
}

void HitEffects::GemCaught(SceneObject* gem) {
  if (!gem || services().nothingDrawn) return;
  if (gemPop) gemPop->Pop(gem->position());
  Sparks(gem->position(), 6, Color(0.75f, 0.95f, 1.0f, 1.0f), 2.0f, 0.16f, 0.3f);
}

void HitEffects::BaitCaught() {
  if (!bait || services().nothingDrawn) return;
  const Vec3 at = bait->object()->position() + Vec3(0.0f, 0.8f, 0.0f);
  Ring(at, bait->object()->rotation(), 30, Color(1.0f, 0.85f, 0.35f, 1.0f), 0.5f, 6.0f, 0.34f, 0.38f);
  Puff(at, Color(1.0f, 0.95f, 0.7f, 0.6f), 1.4f);
  Sparks(at, 24, Color(1.0f, 0.55f, 0.8f, 1.0f), 5.5f, 0.26f, 0.6f);
  Sparks(at, 14, WHITE, 3.5f, 0.2f, 0.5f);
}

void HitEffects::TurboStarted() {
  if (!player || services().nothingDrawn) return;
  const Vec3 at = PlayerMiddle();
  Ring(at, player->object()->rotation(), 30, TURBO_YELLOW.WithAlpha(0.8f), 0.7f, 6.5f, 0.34f, 0.32f);
  Sparks(at, 20, TURBO_ORANGE, 6.0f, 0.3f, 0.5f);
}

// ---- the pieces ----------------------------------------------------------------------------

void HitEffects::FlashCell(SceneObject* cell) {
  if (ReducedMotion() || !flashMaterial_) return;
  for (const auto& c : cell->components()) {
    auto* renderer = SceneObject::As<MeshRenderer>(c.get());
    if (!renderer) continue;
    Flash* slot = nullptr;
    for (Flash& f : flashes_) {
      if (f.renderer == renderer) {
        slot = &f;  // struck again while white: it stays white a little longer
        break;
      }
      if (!slot && !f.renderer) slot = &f;
    }
    if (!slot) return;  // the table is full: the rest of this hit shows no flash
    if (slot->renderer != renderer) {
      slot->cell = cell;
      slot->renderer = renderer;
      slot->original = renderer->sharedMaterial();
      renderer->SetSharedMaterial(flashMaterial_);
    }
    slot->left = FLASH_SECONDS;
  }
}

void HitEffects::EndFlash(Flash& f) {
  // Only its own white is taken back: whatever else changed the cube's look meanwhile stays.
  if (f.renderer && f.renderer->sharedMaterial() == flashMaterial_) f.renderer->SetSharedMaterial(f.original);
  f = Flash{};
}

void HitEffects::Sparks(const Vec3& at, int count, const Color& colour, float speed, float size, float lifetime) {
  if (!sparks) return;
  if (ReducedMotion()) {
    // A few motes that drift and fade where it happened.
    count = std::max(1, count / 4);
    speed *= 0.2f;
    lifetime *= 1.6f;
  }
  SceneObject* o = sparks->object();
  o->SetPosition(at);
  sparks->shape.enabled = true;
  sparks->shape.type = ParticleShape::SPHERE;
  sparks->shape.radius = 0.15f;
  sparks->shape.position = Vec3(0.0f);
  sparks->main.startColor = colour;
  sparks->main.startSpeed = ParticleRange(0.45f * speed, speed);
  sparks->main.startSize = ParticleRange(0.6f * size, size);
  sparks->main.startLifetime = ParticleRange(0.7f * lifetime, lifetime);
  sparks->Emit(count);
}

void HitEffects::Puff(const Vec3& at, const Color& colour, float size) {
  if (!glow) return;
  // A short soft glow that swells and is gone: under reduced motion a slower, fainter one.
  const bool reduced = ReducedMotion();
  glow->shape.enabled = true;
  glow->shape.type = ParticleShape::SPHERE;
  glow->shape.radius = 0.05f;
  glow->shape.position = Vec3(0.0f);
  glow->main.startColor = reduced ? colour.WithAlpha(0.5f * colour.a) : colour;
  glow->main.startSpeed = ParticleRange(0.0f);
  glow->main.startSize = ParticleRange(0.8f * size, size);
  glow->main.startLifetime = ParticleRange(reduced ? 0.4f : 0.16f);
  glow->object()->SetPosition(at);
  glow->Emit(2);
}

void HitEffects::Ring(const Vec3& at, const Quat& facing, int count, const Color& colour, float radius, float speed,
                      float size, float lifetime) {
  if (!glow) return;
  SceneObject* o = glow->object();
  glow->main.startColor = colour;
  glow->main.startLifetime = ParticleRange(lifetime);
  if (ReducedMotion()) {
    // No ring racing outwards: a soft glow that swells a little and fades in place.
    glow->shape.enabled = true;
    glow->shape.type = ParticleShape::SPHERE;
    glow->shape.radius = radius;
    glow->shape.position = Vec3(0.0f);
    glow->main.startSpeed = ParticleRange(0.0f, 0.3f);
    glow->main.startSize = ParticleRange(0.8f * size, size);
    glow->main.startLifetime = ParticleRange(1.5f * lifetime, 2.0f * lifetime);
    o->SetPosition(at);
    glow->Emit(std::max(1, count / 6));
    return;
  }
  // Each mote starts on the circle and flies straight out along its radius: the shape is off, so
  // a mote starts at shape.position and flies along the object's +z, turned to its angle.
  glow->shape.enabled = false;
  glow->shape.position = Vec3(0.0f, 0.0f, radius);
  glow->main.startSpeed = ParticleRange(speed);
  glow->main.startSize = ParticleRange(size);
  o->SetPosition(at);
  const Quat outwards = EulerToQuat(Vec3(0.0f, 90.0f, 0.0f));  // +z to +x
  for (int i = 0; i < count; ++i) {
    const float angle = 360.0f * float(i) / float(count);
    o->SetRotation(facing * EulerToQuat(Vec3(0.0f, 0.0f, angle)) * outwards);
    glow->Emit(1);
  }
}

void HitEffects::LateUpdate() {
  const float dt = time().deltaTime;
  const bool reduced = ReducedMotion();
  for (Flash& f : flashes_) {
    if (!f.renderer) continue;
    f.left -= dt;
    if (f.left <= 0.0f || reduced) EndFlash(f);
  }
  const GameController* game = GameController::instance;
  if (!game) return;
  const bool fullTurbo = game->gameStage == GameStage::GAME && game->turboLevel == FULL_TURBO;
  if (fullTurbo && !wasFullTurbo_) TurboStarted();
  wasFullTurbo_ = fullTurbo;
  if (game->catchedBait && !wasCaught_) BaitCaught();
  wasCaught_ = game->catchedBait;
}
