/*
 * Applies a handle's settings by looking the tween up by id on every call, because the service's
 * vectors move their tweens. The handle keeps a plain pointer to the service and must not outlive
 * it.
 */
#include "platform/services/TweenHandle.h"

#include <cmath>

#include "platform/services/TweenService.h"

TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (Tween* t = service_ ? service_->Find(id_) : nullptr) t->ease = ease;
  return *this;
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
  // Negative, infinite and NaN delays become 0.
  if (Tween* t = service_ ? service_->Find(id_) : nullptr)
    if (!t->begun) t->delay = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0;
  return *this;
}

TweenHandle& TweenHandle::SetUnscaledTime(bool unscaled) {
  if (Tween* t = service_ ? service_->Find(id_) : nullptr) t->unscaled = unscaled;
  return *this;
}

TweenHandle& TweenHandle::OnComplete(TweenFunction<void()> fn) {
  if (Tween* t = service_ ? service_->Find(id_) : nullptr) t->onComplete = std::move(fn);
  return *this;
}
