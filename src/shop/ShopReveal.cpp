#include "shop/ShopReveal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/core/Hash.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace {

constexpr float GRAVITY = -2600.0f;  // canvas units per second squared
constexpr float POP_TIME = 0.35f;
constexpr float POP_SCALE = 0.14f;
constexpr float GLOW_TIME = 0.8f;
constexpr float FADE_TIME = 0.45f;  // the confetti's last moments, fading out
constexpr float PI = 3.14159265f;

float EaseOutBack(float t) {
  const float c = 1.4f;
  const float u = t - 1.0f;
  return 1.0f + (c + 1.0f) * u * u * u + c * u * u;
}

}  // namespace

void ShopReveal::Play(SceneObject* slot, SceneObject* cameraSlot) {
  Stop();
  slot_ = slot;
  cameraSlot_ = cameraSlot;
  holder_ = cameraSlot && cameraSlot->childCount() > 0 ? cameraSlot->GetChild(0) : nullptr;
  if (holder_) holderAngles_ = holder_->localEulerAngles();
  // The slot's place on the canvas: its page and the reveal both hang under the shop's canvas.
  origin_ = Vec2(0.0f);
  if (slot) {
    origin_ = Vec2(slot->localPosition());
    if (SceneObject* page = slot->parent()) origin_ += Vec2(page->localPosition());
  }
  pieces_.assign(confetti.size(), Piece{});
  for (size_t i = 0; i < pieces_.size(); ++i) {
    // Upwards in a fan of about 140 degrees, the fast ones in the middle.
    const float spread = Hash::Unit(uint32_t(i), 1) * 2.0f - 1.0f;
    const float angle = PI * 0.5f + spread * 1.2f;
    const float speed = 900.0f + 700.0f * Hash::Unit(uint32_t(i), 2) * (1.0f - 0.4f * std::abs(spread));
    pieces_[i].velocity = Vec2(std::cos(angle), std::sin(angle)) * speed;
    pieces_[i].spin = (Hash::Unit(uint32_t(i), 3) * 2.0f - 1.0f) * 720.0f;
  }
  for (Image* piece : confetti)
    if (piece) piece->object()->SetActive(true);
  if (glow) glow->object()->SetActive(true);
  playing_ = true;
  time_ = 0.0f;
  Place(0.0f);
}

void ShopReveal::Stop() {
  if (!playing_) return;
  playing_ = false;
  for (Image* piece : confetti)
    if (piece) piece->object()->SetActive(false);
  if (glow) glow->object()->SetActive(false);
  if (slot_) slot_->SetLocalScale(Vec3(1.0f));
  if (holder_ && cameraSlot_ && cameraSlot_->childCount() > 0 && cameraSlot_->GetChild(0) == holder_)
    holder_->SetLocalEulerAngles(holderAngles_);
  slot_ = holder_ = cameraSlot_ = nullptr;
}

void ShopReveal::OnDisable() {
  // The shop closing ends the reveal; while the world tears down, the object stays active and the
  // pieces may already be gone: nothing to do.
  if (!object()->activeInHierarchy()) Stop();
}

void ShopReveal::Update() {
  if (!playing_) return;
  time_ += time().deltaTime;
  if (time_ >= DURATION) {
    Stop();
    return;
  }
  Place(time_);
}

void ShopReveal::Place(float t) {
  if (slot_) {
    const float pop = t < POP_TIME ? std::sin(PI * t / POP_TIME) : 0.0f;
    slot_->SetLocalScale(Vec3(1.0f + POP_SCALE * pop, 1.0f + POP_SCALE * pop, 1.0f));
  }
  if (glow) {
    const float k = std::min(t / GLOW_TIME, 1.0f);
    glow->object()->SetLocalPosition(Vec3(origin_, 0.0f));
    glow->object()->SetLocalScale(Vec3(1.0f + 0.45f * k, 1.0f + 0.45f * k, 1.0f));
    glow->color.a = 0.85f * (1.0f - k) * (1.0f - k);
  }
  // The character starts with its back turned and swings round past the player, then settles.
  if (holder_ && cameraSlot_ && cameraSlot_->childCount() > 0 && cameraSlot_->GetChild(0) == holder_) {
    const float k = EaseOutBack(std::min(t / TURN_TIME, 1.0f));
    Vec3 angles = holderAngles_;
    angles.y += TURN_DEGREES * (1.0f - k);
    holder_->SetLocalEulerAngles(angles);
  }
  const float fade = std::clamp((DURATION - t) / FADE_TIME, 0.0f, 1.0f);
  for (size_t i = 0; i < confetti.size() && i < pieces_.size(); ++i) {
    Image* piece = confetti[i];
    if (!piece) continue;
    const Piece& p = pieces_[i];
    const Vec2 at = origin_ + p.velocity * t + Vec2(0.0f, 0.5f * GRAVITY * t * t);
    piece->object()->SetLocalPosition(Vec3(at, 0.0f));
    piece->object()->SetLocalEulerAngles({0.0f, 0.0f, p.spin * t});
    piece->color.a = fade;
  }
}
