#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/ui/CanvasGroup.h"

bool Button::IsInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::CombinedInteractable(object());
}

void Button::Click() {
  if (IsInteractable()) onClick.Invoke();
}

void Button::Awake() { PauseFrameCallbacks(!looking_); }

float Button::SpringScale(float t) {
  if (!(t > 0.0f) || t >= SPRING_SECONDS) return 1.0f;
  // Half a swell out and a smaller one back, dying away: a spring let go.
  constexpr float PI = 3.14159265358979f;
  const float u = t / SPRING_SECONDS;
  return 1.0f + SPRING_OVERSHOOT * std::sin(2.0f * PI * u) * (1.0f - u) * (1.0f - u) * 1.6f;
}

void Button::OnPointerPress(bool down) {
  if (down) {
    if (!IsInteractable()) return;
    if (!looking_) restScale_ = object()->localScale();
    looking_ = true;
    pressed_ = true;
    lookTime_ = 0.0f;
    PauseFrameCallbacks(false);
    return;
  }
  if (!pressed_) return;
  pressed_ = false;
  // Its own size at once, so the release is judged on the button as it stands unpressed.
  object()->SetLocalScale(restScale_);
  lookTime_ = 0.0f;
}

void Button::Update() {
  if (!looking_) {
    PauseFrameCallbacks(true);
    return;
  }
  // Real time: a press reads the same on a screen that holds the game's time.
  lookTime_ += world().time().unscaledDeltaTime;
  if (pressed_) {
    const float u = std::min(lookTime_ / PRESS_SECONDS, 1.0f);
    const float k = 1.0f - (1.0f - PRESSED_SCALE) * (1.0f - (1.0f - u) * (1.0f - u));
    object()->SetLocalScale(restScale_ * Vec3(k, k, 1.0f));
    return;
  }
  const float k = SpringScale(lookTime_);
  object()->SetLocalScale(restScale_ * Vec3(k, k, 1.0f));
  if (lookTime_ >= SPRING_SECONDS) StopLook();
}

void Button::StopLook() {
  if (looking_) object()->SetLocalScale(restScale_);
  looking_ = false;
  pressed_ = false;
  lookTime_ = 0.0f;
  PauseFrameCallbacks(true);
}

void Button::OnDisable() { StopLook(); }
