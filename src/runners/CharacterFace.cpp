#include "runners/CharacterFace.h"

#include <algorithm>
#include <cmath>

#include "game/GameController.h"
#include "platform/core/Hash.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "runners/PlayerController.h"

namespace {

constexpr float PI = 3.14159265f;

}  // namespace

FaceState::FaceState(uint32_t seed) : seed_(seed) {
  // The first blink comes soon, so a preview is seen to be alive.
  nextBlink_ = 0.6 + 2.0 * double(Hash::Unit(seed_, 0xFFFFu));
}

float FaceState::BlinkGap(uint32_t k) const {
  if (Hash::Unit(seed_, k) < 0.18f) return 0.12f;  // a quick second blink
  return 1.8f + 3.2f * Hash::Unit(seed_, k + 0x10000u);
}

void FaceState::Step(float dt, float aspect, bool hit, bool caught) {
  time_ += double(dt);
  sinceHit_ = hit ? 0.0f : sinceHit_ + dt;
  sinceCatch_ = caught ? 0.0f : sinceCatch_ + dt;
  while (time_ >= nextBlink_) {
    blinkStart_ = nextBlink_;
    nextBlink_ = blinkStart_ + double(BLINK_TIME) + double(BlinkGap(++blinks_));
  }
  const float target = std::clamp((aspect - SQUINT_FROM) / (SQUINT_FULL - SQUINT_FROM), 0.0f, 1.0f);
  squint_ += (target - squint_) * std::min(1.0f, dt * 12.0f);
  // Shut at once, held, then eased open again.
  const float held = 0.6f * WINCE_TIME;
  wince_ = sinceHit_ >= WINCE_TIME ? 0.0f
           : sinceHit_ <= held     ? 1.0f
                                   : 1.0f - (sinceHit_ - held) / (WINCE_TIME - held);
}

float FaceState::eyeOpen() const {
  float open = 1.0f;
  const double inBlink = time_ - blinkStart_;
  if (blinkStart_ >= 0.0 && inBlink < double(BLINK_TIME))
    open = 1.0f - std::sin(PI * float(inBlink) / BLINK_TIME);
  open = std::min(open, 1.0f - 0.6f * squint_);
  open = std::min(open, 1.0f - 0.85f * wince_);
  return std::max(open, 0.08f);  // a shut eye is still a line
}

float FaceState::eyeSize() const {
  if (sinceCatch_ >= WIDE_TIME || wince_ > 0.0f) return 1.0f;
  const float u = sinceCatch_ / WIDE_TIME;
  return 1.0f + 0.35f * (u < 0.15f ? u / 0.15f : (1.0f - u) / 0.85f);
}

FaceState::Mouth FaceState::mouth() const {
  if (wince_ > 0.0f) return Mouth::WINCE;
  if (sinceCatch_ < WIDE_TIME) return Mouth::OPEN;
  return Mouth::SMILE;
}

Vec3 FaceState::squash() const {
  if (sinceHit_ >= SQUASH_TIME) return Vec3(1.0f);
  // A damped jelly bounce: flattened against the wall first, then a smaller stretch back.
  const float s = std::exp(-7.0f * sinceHit_) * std::cos(2.0f * PI * sinceHit_ / 0.32f);
  return Vec3(1.0f + 0.2f * s, 1.0f - 0.22f * s, 1.0f - 0.25f * s);
}

// ---- the component --------------------------------------------------------------------------

void CharacterFace::Awake() {
  state_ = FaceState(seed);
  // Nothing drawn: the face reads the run and writes only the model, so it need not step at all.
  if (services().nothingDrawn) PauseFrameCallbacks(true);
}

void CharacterFace::LateUpdate() {
  GameController* game = GameController::instance;
  if (!lookedForPlayer_) {
    // A model in the run is held under the player; a preview in the shop has none above it.
    lookedForPlayer_ = true;
    for (SceneObject* o = object()->parent(); o && !player_; o = o->parent()) player_ = o->GetComponent<PlayerController>();
    wasHit_ = player_ && player_->hittingObstacle;
    wasCaught_ = player_ && game && game->catchedBait;
  }
  float aspect = 1.0f;
  bool hit = false, caught = false;
  if (player_) {
    const Vec3& scale = player_->object()->localScale();
    aspect = scale.y / std::max(scale.x, 1e-3f);
    hit = player_->hittingObstacle && !wasHit_;
    wasHit_ = player_->hittingObstacle;
    const bool nowCaught = game && game->catchedBait;
    caught = nowCaught && !wasCaught_;
    wasCaught_ = nowCaught;
  }
  state_.Step(world().time().deltaTime, aspect, hit, caught);
  Show();
}

void CharacterFace::Show() {
  if (squashed) squashed->SetLocalScale(state_.squash());
  // The squeeze stretches the face with the body; the eyes give back most of that stretch, so
  // they still read as eyes on a character squeezed thin or flat (all of it, and they would run
  // into each other and the mouth).
  Vec2 keep(1.0f);
  if (player_) {
    const Vec3& s = player_->object()->localScale();
    const float mean = std::sqrt(std::max(s.x * s.y, 1e-6f));
    keep = Vec2(std::pow(mean / std::max(s.x, 1e-3f), 0.7f), std::pow(mean / std::max(s.y, 1e-3f), 0.7f));
  }
  const float size = state_.eyeSize(), open = state_.eyeOpen(), wince = state_.wince();
  for (size_t i = 0; i < eyes.size(); ++i) {
    if (!eyes[i]) continue;
    eyes[i]->SetLocalScale(eyeScale * Vec3(size * keep.x, size * open * keep.y, 1.0f));
    // Screwed up, the two eyes tilt towards each other: > <.
    const float side = i % 2 == 0 ? 1.0f : -1.0f;
    eyes[i]->SetLocalEulerAngles({0.0f, 0.0f, side * 25.0f * wince});
  }
  const FaceState::Mouth m = state_.mouth();
  auto show = [](SceneObject* o, bool on) {
    if (o && o->activeSelf() != on) o->SetActive(on);
  };
  show(smile, m == FaceState::Mouth::SMILE);
  show(openMouth, m == FaceState::Mouth::OPEN);
  show(winceMouth, m == FaceState::Mouth::WINCE);
}
